/*
 * Turns daily per-tag totals into the weekday bar chart's data. chartData folds the rows into one
 * segment per weekday and tag id, using the calendar for each day's weekday, and then sorts them.
 * series regroups those segments by legend name into seven-value stacked series. yAxisTicks and
 * yAxisLabel pick whole-hour gridlines above the tallest stacked bar.
 */
#include "Views/Report/ReportChartModel.h"

#include "Support/CalendarContext.h"
#include "Support/UuidText.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <limits>

namespace ReportChartModel {

namespace {

// The grouping key. An absent tag id is a key distinct from every real id, which keeps untagged
// time in its own segment.
struct Key {
    qint64 weekday = 0;
    std::optional<QUuid> tagID;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    // has_value is hashed too, so an absent id and a null QUuid hash apart, in line with
    // operator==.
    return qHashMulti(seed, key.weekday, key.tagID.has_value(), key.tagID.value_or(QUuid()));
}

} // namespace

QString WeekdayTagTotal::id() const
{
    return QString::number(weekday) + u'-' + (tag ? UuidText::upper(tag->id) : QStringLiteral("untagged"));
}

QString WeekdayTagTotal::seriesName() const
{
    return tag ? tag->name : QStringLiteral("タグなし");
}

const QStringList &weekdayNames()
{
    static const QStringList names = {QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                                      QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                                      QStringLiteral("土")};
    return names;
}

QList<WeekdayTagTotal> chartData(const QList<DailyTagTotal> &totals, const CalendarContext &calendar)
{
    // Sums kept in the order their keys first appear, so that equal sort orders stay put.
    QHash<Key, qsizetype> index;
    QList<WeekdayTagTotal> segments;
    QList<std::optional<QUuid>> segmentTagIDs;
    QHash<QUuid, Tag> tags;
    for (const DailyTagTotal &row : totals) {
        const Key key{calendar.weekday(row.day), row.tag ? std::optional<QUuid>(row.tag->id) : std::nullopt};
        auto found = index.find(key);
        if (found == index.end()) {
            found = index.insert(key, segments.size());
            // Segments start without a tag. The loop below fills the tag in from tags, so the last
            // row's copy of a tag wins for every weekday.
            segments.append(WeekdayTagTotal{key.weekday, std::nullopt, 0});
            segmentTagIDs.append(key.tagID);
        }
        segments[*found].minutes += row.minutes;
        if (row.tag)
            tags.insert(row.tag->id, *row.tag);
    }
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segmentTagIDs[i])
            segments[i].tag = tags.value(*segmentTagIDs[i]);
    // Untagged segments get the largest value, which places them after every tag of their weekday.
    const auto order = [](const WeekdayTagTotal &s) {
        return s.tag ? static_cast<qint64>(s.tag->sortOrder) : std::numeric_limits<qint64>::max();
    };
    std::stable_sort(segments.begin(), segments.end(), [&](const WeekdayTagTotal &a, const WeekdayTagTotal &b) {
        if (a.weekday != b.weekday)
            return a.weekday < b.weekday;
        return order(a) < order(b);
    });
    return segments;
}

QList<Series> series(const QList<WeekdayTagTotal> &data)
{
    // Each series stacks at the same height in every bar: ordered by the smallest sortOrder of its
    // tags (untagged time last), then by first appearance.
    QList<Series> result;
    QList<qint64> orders;
    // Series are grouped by name, not by tag id. Two tags of the same name merge into one series,
    // and so does a tag named like the untagged label.
    QHash<QString, qsizetype> byName;
    for (const WeekdayTagTotal &segment : data) {
        const QString name = segment.seriesName();
        const qint64 order = segment.tag ? segment.tag->sortOrder : std::numeric_limits<qint64>::max();
        auto found = byName.find(name);
        if (found == byName.end()) {
            found = byName.insert(name, result.size());
            result.append(Series{name, QList<qint64>(7, 0)});
            orders.append(order);
        }
        orders[*found] = std::min(orders[*found], order);
        // Weekdays outside 1 to 7 are dropped instead of indexing past the seven values.
        if (segment.weekday >= 1 && segment.weekday <= 7)
            result[*found].minutes[segment.weekday - 1] += segment.minutes;
    }
    QList<qsizetype> positions(result.size());
    std::iota(positions.begin(), positions.end(), 0);
    // Sorting positions rather than the series themselves keeps orders aligned with result while
    // the comparison reads it.
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) { return orders[a] < orders[b]; });
    QList<Series> sorted;
    sorted.reserve(result.size());
    for (const qsizetype position : positions)
        sorted.append(result[position]);
    return sorted;
}

QList<qint64> yAxisTicks(qint64 tallestBarMinutes)
{
    // Roughly four steps of 1, 2 or 5 times a power of ten hours.
    const qint64 hours = std::max<qint64>(1, (std::max<qint64>(tallestBarMinutes, 0) + 59) / 60);
    qint64 step = 1;
    // Steps try 1, 2, 5, 10, 20, 50 hours and so on until four steps reach the total. For 9 hours,
    // 1 and 2 fall short (4 and 8), and 5 reaches 20, so the step is 5.
    for (qint64 scale = 1; step * 4 < hours; scale *= 10) {
        for (const qint64 factor : {1, 2, 5}) {
            step = factor * scale;
            if (step * 4 >= hours)
                break;
        }
    }
    QList<qint64> ticks;
    // Ticks run up to the first multiple of the step at or past the total: 9 hours with a step of
    // 5 gives 0, 300 and 600 minutes.
    const qint64 steps = (hours + step - 1) / step;
    for (qint64 i = 0; i <= steps; ++i)
        ticks.append(i * step * 60);
    return ticks;
}

QString yAxisLabel(qint64 minutes)
{
    return QString::number(minutes / 60) + u'h';
}

} // namespace ReportChartModel
