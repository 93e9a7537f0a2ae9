/*
 * Pure helpers that turn a TimeReport and the selected date into the report view's texts and
 * numbers. reportInterval, intervalTitle and movedDate find and step periods through
 * CalendarContext and CalendarMath. durationText formats minutes for the cards and the ranking.
 * metricCards and ranking assemble the rows the view draws, with tag targets scaled to the period.
 */
#include "Views/Report/TimeReportModel.h"

#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace TimeReportModel {

namespace {

// Fallback lengths of 7 and 30 days, used only when the calendar cannot form the period.
constexpr double kWeekSeconds = 604800;
constexpr double kMonthSeconds = 2592000;

std::optional<DateInterval> weekInterval(Date date, const CalendarContext &calendar)
{
    const QDate day = calendar.localDay(date);
    if (!day.isValid())
        return std::nullopt;
    const int weekday = CalendarContext::weekdayFromQt(day.dayOfWeek());
    // The number of days back to the week's start. With first weekday 2 and the date's weekday 5
    // the offset is 3; with weekday 1 it is (1 - 2 + 7) % 7 = 6.
    const int offset = (weekday - calendar.firstWeekday + 7) % 7;
    const auto start = CalendarMath::startOfDay(day.addDays(-offset), calendar);
    // The end is the start of the day seven days after the week's first day, taken as a start of
    // day of its own rather than the start plus a fixed length, which keeps the interval
    // half-open.
    const auto end = CalendarMath::startOfDay(day.addDays(7 - offset), calendar);
    if (!start || !end)
        return std::nullopt;
    return DateInterval{*start, *end};
}

qint64 saturatedTimesFour(qint64 minutes)
{
    // Values beyond a quarter of the range saturate instead of overflowing when multiplied.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 4;
    if (minutes > limit)
        return std::numeric_limits<qint64>::max();
    if (minutes < -limit)
        return std::numeric_limits<qint64>::min();
    return minutes * 4;
}

} // namespace

QString rangeLabel(ReportRange range)
{
    return range == ReportRange::week ? QStringLiteral("週") : QStringLiteral("月");
}

DateInterval reportInterval(Date date, ReportRange range, const CalendarContext &calendar)
{
    const auto interval
        = range == ReportRange::week ? weekInterval(date, calendar) : CalendarMath::monthInterval(date, calendar);
    if (interval)
        return *interval;
    // Without a start of day, the date itself serves as the start.
    const Date start = CalendarMath::startOfDay(date, calendar).value_or(date);
    return DateInterval{start, start.addingTimeInterval(range == ReportRange::week ? kWeekSeconds : kMonthSeconds)};
}

QString intervalTitle(Date date, ReportRange range, const CalendarContext &calendar)
{
    const DateInterval interval = reportInterval(date, range, calendar);
    if (range == ReportRange::month)
        return SorvelDateFormatting::formatTemplate(interval.start, u"yMMMM", calendar);
    // The last day shown is taken one second before the half-open end, so the end's own day is not
    // shown.
    return SorvelDateFormatting::formatTemplate(interval.start, u"MMMd", calendar) + QStringLiteral(" – ")
        + SorvelDateFormatting::formatTemplate(interval.end.addingTimeInterval(-1), u"MMMd", calendar);
}

std::optional<Date> movedDate(Date date, ReportRange range, int periods, const CalendarContext &calendar)
{
    if (range == ReportRange::week)
        return CalendarMath::addingDays(date, periods * 7, calendar);
    return CalendarMath::addingMonths(date, periods, calendar);
}

QString durationText(qint64 minutes)
{
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - 60 * hours;
    // 135 minutes gives 2 hours and a rest of 15. Anything within 59 of zero has hours 0 and shows
    // its minutes only.
    if (minutes >= -59 && minutes <= 59)
        return QString::number(rest) + QStringLiteral("分");
    if (rest == 0)
        return QString::number(hours) + QStringLiteral("時間");
    return QString::number(hours) + QStringLiteral("時間 ") + QString::number(rest) + QStringLiteral("分");
}

QString topTagName(const TimeReport &report)
{
    if (report.tagTotals.isEmpty())
        return QStringLiteral("—");
    const TagTotal &top = report.tagTotals.front();
    return top.tag ? top.tag->name : QStringLiteral("タグなし");
}

QString comparisonText(const TimeReport &report, const QLocale &locale)
{
    if (!report.changePercent)
        return QStringLiteral("比較データなし");
    const double value = *report.changePercent;
    // Rounded to no decimals: 24.6 reads "25". Only positive values get an explicit plus sign,
    // since negative ones already carry a minus.
    QString text = locale.toString(value, 'f', 0);
    if (value > 0)
        text.prepend(u'+');
    return text + u'%';
}

std::optional<qint64> targetMinutes(const std::optional<Tag> &tag, ReportRange range)
{
    if (!tag || !tag->weeklyTargetMinutes)
        return std::nullopt;
    const qint64 weekly = *tag->weeklyTargetMinutes;
    // A month counts as four weeks of target.
    return range == ReportRange::week ? weekly : saturatedTimesFour(weekly);
}

QList<MetricCard> metricCards(const TimeReport &report, const QLocale &locale)
{
    return {
        {QStringLiteral("合計時間"), durationText(report.totalMinutes), QStringLiteral("clock.fill")},
        {QStringLiteral("トップタグ"), topTagName(report), QStringLiteral("tag.fill")},
        {QStringLiteral("集中時間"), durationText(report.focusMinutes), QStringLiteral("scope")},
        {QStringLiteral("前期間との比較"), comparisonText(report, locale), QStringLiteral("arrow.left.arrow.right")},
    };
}

QList<RankingRow> ranking(const TimeReport &report, ReportRange range)
{
    QList<RankingRow> rows;
    rows.reserve(report.tagTotals.size());
    int rank = 0;
    for (const TagTotal &total : report.tagTotals) {
        RankingRow row;
        row.rank = ++rank;
        row.id = total.id();
        row.name = total.tag ? total.tag->name : QStringLiteral("タグなし");
        if (total.tag)
            row.colorHex = total.tag->colorHex;
        row.duration = durationText(total.minutes);
        if (const auto target = targetMinutes(total.tag, range)) {
            // A zero or negative target makes any time, even none, count as a full bar, because
            // infinity clamps to 1.
            const double share = *target > 0 ? static_cast<double>(total.minutes) / static_cast<double>(*target)
                                              : std::numeric_limits<double>::infinity();
            // 90 minutes against a 60-minute target shows a full bar at 1.0; the excess is carried
            // by isOverTarget instead.
            row.progress = std::clamp(share, 0.0, 1.0);
            row.targetText = QStringLiteral("目標 ") + durationText(*target);
            // The warning needs the tag to opt in and a strict excess; reaching the target exactly
            // does not warn.
            row.isOverTarget = total.tag->warnsWhenExceeded && total.minutes > *target;
        }
        rows.append(std::move(row));
    }
    return rows;
}

int adaptiveColumnCount(int width, int minimumWidth, int spacing, int items)
{
    // No items still gives one column, so callers can divide by the result.
    if (items <= 0)
        return 1;
    // Each column takes its minimum plus one spacing, and the last needs no trailing spacing,
    // hence width + spacing: 560 at 170 and 12 gives 572 / 182 = 3.
    const int fitting = (width + spacing) / std::max(1, minimumWidth + spacing);
    return std::clamp(fitting, 1, items);
}

} // namespace TimeReportModel
