#pragma once

#include "Models/Tag.h"
#include "Stores/EventDerivations.h"
#include "Support/Date.h"
#include "Support/EnumText.h"

#include <QList>
#include <QString>

#include <optional>

struct CalendarContext;
class QLocale;

// The period kind of the time report.
enum class ReportRange { week, month };

template <>
struct EnumStrings<ReportRange> {
    static constexpr std::string_view typeName = "ReportRange";
    static constexpr std::array<std::pair<ReportRange, std::string_view>, 2> cases = {{
        {ReportRange::week, "week"},
        {ReportRange::month, "month"},
    }};
};

// What the time report shows for a report: the period, its title, the four figures and the tag
// ranking. Pure functions; the report itself comes from EventDerivations::report.
namespace TimeReportModel {

// "週" or "月", the segments of the period control in this order.
QString rangeLabel(ReportRange range);

// The week (starting on the calendar's first weekday) or the calendar month that contains the
// date, half-open. When the calendar cannot form it: 7 or 30 days from the start of the date's day.
DateInterval reportInterval(Date date, ReportRange range, const CalendarContext &calendar);

// Month: "2025年6月". Week: its first and last day, "6月1日 – 6月7日".
QString intervalTitle(Date date, ReportRange range, const CalendarContext &calendar);

// The date moved by whole weeks or months, keeping its time of day; none when the calendar gives no date.
std::optional<Date> movedDate(Date date, ReportRange range, int periods, const CalendarContext &calendar);

// "45分", "2時間", "2時間 15分" (negative minutes under an hour read like "-5分").
QString durationText(qint64 minutes);

// The first ranking entry's tag name, "タグなし" for untagged time, "—" without entries.
QString topTagName(const TimeReport &report);

// "+25%", "-10%", "0%" in the locale's digits, or "比較データなし" without a previous total.
QString comparisonText(const TimeReport &report, const QLocale &locale);

// The tag's weekly target for a week, four times it for a month; none without a tag or target.
std::optional<qint64> targetMinutes(const std::optional<Tag> &tag, ReportRange range);

struct MetricCard {
    QString title;
    QString value;
    QString symbol;
    bool operator==(const MetricCard &) const = default;
};

// 合計時間, トップタグ, 集中時間, 前期間との比較, in this order.
QList<MetricCard> metricCards(const TimeReport &report, const QLocale &locale);

struct RankingRow {
    int rank = 0;
    // The entry's id; two entries without a tag (an unknown tag id and no tag) share "untagged".
    QString id;
    QString name;
    // None for an entry without a tag, which is drawn in the secondary colour.
    std::optional<QString> colorHex;
    QString duration;
    // Present when the entry has a target: the bar's value (0...1) and "目標 " and its duration.
    std::optional<double> progress;
    QString targetText;
    bool isOverTarget = false;
    bool operator==(const RankingRow &) const = default;
};

QList<RankingRow> ranking(const TimeReport &report, ReportRange range);

// How many columns of at least minimumWidth fit in the width with the spacing between them,
// never fewer than one nor more than the number of items.
int adaptiveColumnCount(int width, int minimumWidth, int spacing, int items);

} // namespace TimeReportModel
