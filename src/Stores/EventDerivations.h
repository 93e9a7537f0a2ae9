#pragma once

#include "Models/CalendarEvent.h"
#include "Models/DisplayedEvent.h"
#include "Models/Tag.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

struct AppSnapshot;
struct CalendarContext;
class QLocale;

// Minutes of one tag in a report. The tag is absent for untagged events and for a tag id that
// names no tag of the report. id() is the tag id's upper-case text, or "untagged".
struct TagTotal {
    std::optional<Tag> tag;
    qint64 minutes = 0;

    QString id() const;
    bool operator==(const TagTotal &) const = default;
};

size_t qHash(const TagTotal &total, size_t seed = 0);

// Minutes of one tag on one calendar day (day = the start of the day in the report's calendar).
// id() is the day's seconds since 2001 as the shortest decimal ("763225200.0"), "-", then the tag
// part of TagTotal::id().
struct DailyTagTotal {
    Date day;
    std::optional<Tag> tag;
    qint64 minutes = 0;

    QString id() const;
    bool operator==(const DailyTagTotal &) const = default;
};

size_t qHash(const DailyTagTotal &total, size_t seed = 0);

struct TimeReport {
    qint64 totalMinutes = 0;
    // Minutes of events (not tasks) of at least an hour whose tag is not a meeting tag ("会議").
    qint64 focusMinutes = 0;
    // By day, then tag order (a tag's sortOrder; rows without a tag last).
    QList<DailyTagTotal> dailyTotals;
    // Most minutes first, then tag order.
    QList<TagTotal> tagTotals;
    // Change of the total against the previous period in percent; absent when that period is empty.
    std::optional<double> changePercent;

    bool operator==(const TimeReport &) const = default;
};

// Pure functions over calendar data for what the views show: visible events, copies folded into
// displayed items, counted minutes and reports, and search. Nothing is cached between calls.
//
// Intervals are half-open here: an event overlaps an interval when it starts before the
// interval's end and ends after its start.
namespace EventDerivations {

// The events of visible calendars, ordered by start; equal starts keep their stored order.
QList<CalendarEvent> visibleEvents(const AppSnapshot &snapshot);

// Folds copies into displayed items, in start order (equal starts in input order). With
// mergeDuplicates off every event is an item of its own. With it on, the copies of one group and
// the events that share a non-empty externalUID, start and end become one item; a primary that
// is a busy block or hides its details gives way to the first later copy that shows them.
QList<DisplayedEvent> mergedEvents(const QList<CalendarEvent> &events, bool mergeDuplicates);

// The folded events of visible calendars that overlap the interval, with the user's
// mergeDuplicates preference.
QList<DisplayedEvent> mergedEvents(const AppSnapshot &snapshot, const DateInterval &interval);

// Minutes of the tag in the Sunday-first week that contains the date. Copies and duplicates count
// once; free, all-day, busy-block and open-task events do not count.
qint64 weeklyMinutes(
    const QUuid &tagID, Date weekContaining, const QList<CalendarEvent> &events, const CalendarContext &calendar);

// The time report of the interval. The previous period (the month before when the interval is a
// calendar month, else the seven days before) is taken from the same events, so pass them too.
TimeReport report(const QList<CalendarEvent> &events, const DateInterval &interval, const QList<Tag> &tags,
    const CalendarContext &calendar);

// The comparison form of a text: case, diacritics and width folded in the locale, split at white
// space and joined with one space.
QString normalizedSearchText(QStringView text, const QLocale &locale);

// Events of visible calendars (of the account, when given) that have not ended at now unless past
// results are asked for, whose title, location, notes and guests contain the query as one phrase
// in comparison form; folded with the user's mergeDuplicates preference.
QList<DisplayedEvent> search(QStringView query, const std::optional<QUuid> &accountID, Date now,
    const AppSnapshot &snapshot, const QLocale &locale);

} // namespace EventDerivations
