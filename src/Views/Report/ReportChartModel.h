#pragma once

#include "Models/Tag.h"
#include "Stores/EventDerivations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct CalendarContext;

// The data of the weekday chart of the time report: minutes per weekday (Sunday first) and tag,
// dates of the same weekday added up. Pure functions; the chart widget draws what they return.
namespace ReportChartModel {

// One bar segment. id(): the weekday, "-", then the tag id's upper-case text or "untagged".
struct WeekdayTagTotal {
    // 1 = Sunday ... 7 = Saturday.
    qint64 weekday = 1;
    std::optional<Tag> tag;
    qint64 minutes = 0;

    QString id() const;
    // The legend entry: the tag's name, or "タグなし".
    QString seriesName() const;
    bool operator==(const WeekdayTagTotal &) const = default;
};

// "日" ... "土", also the order of the x axis whatever the locale's first weekday.
const QStringList &weekdayNames();

// One segment per weekday and tag id (rows without a tag, or whose tag the report did not know,
// share the untagged one), by weekday and then the tag's sortOrder, untagged last; equal orders
// keep the order in which the totals first named them. A later row's tag replaces an earlier
// one of the same id.
QList<WeekdayTagTotal> chartData(const QList<DailyTagTotal> &totals, const CalendarContext &calendar);

// A stacked series: segments of equal series name share one colour and legend entry.
struct Series {
    QString name;
    // Seven values, Sunday first.
    QList<qint64> minutes;
    bool operator==(const Series &) const = default;
};

// The series by the smallest sortOrder of their tags, untagged time last, then in the order their
// names first appear in the chart data.
QList<Series> series(const QList<WeekdayTagTotal> &data);

// Tick positions of the y axis in minutes, from 0 past the tallest bar, in whole hours so that no
// two labels read alike.
QList<qint64> yAxisTicks(qint64 tallestBarMinutes);

// The tick's whole hours, truncated: "2h" for 150 minutes, "0h" for 30.
QString yAxisLabel(qint64 minutes);

} // namespace ReportChartModel
