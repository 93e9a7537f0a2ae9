#include "Stores/EventDerivations.h"

#include "Models/AppSnapshot.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/HashSupport.h"
#include "Support/TextFolding.h"
#include "Support/UuidText.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using EventRef = const CalendarEvent *;

// ---------------------------------------------------------------------------------------------
// Ordering and folding

// Orders by start; equal starts keep their input position. Sorting (start, position) pairs keeps
// the comparisons on contiguous memory instead of chasing event pointers.
void stableStartSort(std::vector<EventRef> &events)
{
    const auto byStart = [](EventRef a, EventRef b) { return a->start < b->start; };
    if (std::is_sorted(events.begin(), events.end(), byStart))
        return;
    std::vector<std::pair<double, uint32_t>> keys;
    keys.reserve(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        keys.emplace_back(events[i]->start.timeIntervalSinceReferenceDate(), static_cast<uint32_t>(i));
    std::sort(keys.begin(), keys.end());
    std::vector<EventRef> sorted;
    sorted.reserve(events.size());
    for (const auto &key : keys)
        sorted.push_back(events[key.second]);
    events.swap(sorted);
}

// The same external event seen in several calendars: equal externalUID (exact text), start and end.
struct DuplicateKey {
    QStringView uid;
    Date start;
    Date end;

    bool operator==(const DuplicateKey &) const = default;
};

size_t qHash(const DuplicateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.uid, key.start, key.end);
}

std::optional<DuplicateKey> duplicateKey(EventRef event)
{
    if (!event->externalUID || event->externalUID->isEmpty())
        return std::nullopt;
    return DuplicateKey {*event->externalUID, event->start, event->end};
}

bool hidesDetails(EventRef event)
{
    return event->isGeneratedBusyBlock || event->visibility == EventVisibility::privateDetails;
}

struct Item {
    EventRef primary;
    QList<QUuid> calendarIDs;
};

// Folds start-ordered events into items. Items hold pointers into the caller's events; the per-item
// calendar list doubles as its set (an item has at most one entry per calendar of the snapshot).
std::vector<Item> fold(const std::vector<EventRef> &sequence, bool mergeDuplicates)
{
    std::vector<Item> items;
    items.reserve(sequence.size());
    if (!mergeDuplicates) {
        for (EventRef event : sequence)
            items.push_back({event, event->isGeneratedBusyBlock ? QList<QUuid>() : QList<QUuid> {event->calendarID}});
        return items;
    }

    QHash<QUuid, qsizetype> groupIndex;
    QHash<DuplicateKey, qsizetype> duplicateIndex;
    groupIndex.reserve(static_cast<qsizetype>(sequence.size()));
    for (EventRef event : sequence) {
        const auto key = duplicateKey(event);
        const qsizetype byGroup = groupIndex.value(event->groupID, -1);
        const qsizetype byKey = key ? duplicateIndex.value(*key, -1) : -1;

        if (byGroup < 0 && byKey < 0) {
            const auto position = static_cast<qsizetype>(items.size());
            items.push_back({event, event->isGeneratedBusyBlock ? QList<QUuid>() : QList<QUuid> {event->calendarID}});
            groupIndex.insert(event->groupID, position);
            if (key)
                duplicateIndex.insert(*key, position);
            continue;
        }

        // Joining the earlier item when group and key disagree; items are never merged together.
        const qsizetype target = byGroup < 0 ? byKey : (byKey < 0 ? byGroup : std::min(byGroup, byKey));
        Item &item = items[static_cast<size_t>(target)];
        if (!event->isGeneratedBusyBlock && !item.calendarIDs.contains(event->calendarID))
            item.calendarIDs.append(event->calendarID);

        const EventRef primary = item.primary;
        if (hidesDetails(event) || !hidesDetails(primary))
            continue;
        // The first copy that shows its details takes over; the hidden primary's entries go.
        if (const auto found = groupIndex.constFind(primary->groupID);
            found != groupIndex.constEnd() && *found == target)
            groupIndex.erase(found);
        if (const auto primaryKey = duplicateKey(primary)) {
            if (const auto found = duplicateIndex.constFind(*primaryKey);
                found != duplicateIndex.constEnd() && *found == target)
                duplicateIndex.erase(found);
        }
        item.primary = event;
        groupIndex.insert(event->groupID, target);
        if (key)
            duplicateIndex.insert(*key, target);
    }
    return items;
}

std::vector<Item> foldInStartOrder(std::vector<EventRef> events, bool mergeDuplicates)
{
    stableStartSort(events);
    return fold(events, mergeDuplicates);
}

QList<DisplayedEvent> toDisplayed(std::vector<Item> &&items)
{
    QList<DisplayedEvent> displayed;
    displayed.reserve(static_cast<qsizetype>(items.size()));
    for (Item &item : items)
        displayed.append(DisplayedEvent {*item.primary, std::move(item.calendarIDs)});
    return displayed;
}

std::vector<EventRef> refsOf(const QList<CalendarEvent> &events)
{
    std::vector<EventRef> refs;
    refs.reserve(static_cast<size_t>(events.size()));
    for (const CalendarEvent &event : events)
        refs.push_back(&event);
    return refs;
}

QSet<QUuid> visibleCalendarIDs(const AppSnapshot &snapshot)
{
    QSet<QUuid> visible;
    for (const CalendarSource &calendar : snapshot.calendars)
        if (calendar.isVisible)
            visible.insert(calendar.id);
    return visible;
}

bool overlaps(const CalendarEvent &event, const DateInterval &interval)
{
    return event.start < interval.end && event.end > interval.start;
}

// ---------------------------------------------------------------------------------------------
// Counted minutes

struct EventDuration {
    EventRef event;
    Date start;
    Date end;
    qint64 minutes;
};

qint64 wholeMinutes(Date start, Date end)
{
    return static_cast<qint64>(std::trunc(end.timeIntervalSince(start) / 60.0));
}

bool counts(const CalendarEvent &event)
{
    return event.availability == Availability::busy && !event.isAllDay && !event.isGeneratedBusyBlock
        && (event.kind == EventKind::event || event.isCompleted);
}

std::vector<EventDuration> includedDurations(const std::vector<EventRef> &events, const DateInterval &interval)
{
    std::vector<EventDuration> durations;
    for (EventRef event : events) {
        if (!counts(*event) || !overlaps(*event, interval))
            continue;
        const Date start = std::max(event->start, interval.start);
        const Date end = std::min(event->end, interval.end);
        const qint64 minutes = wholeMinutes(start, end);
        if (minutes >= 1)
            durations.push_back({event, start, end, minutes});
    }
    return durations;
}

std::vector<EventRef> primariesOf(const QList<CalendarEvent> &events)
{
    std::vector<Item> items = foldInStartOrder(refsOf(events), true);
    std::vector<EventRef> primaries;
    primaries.reserve(items.size());
    for (const Item &item : items)
        primaries.push_back(item.primary);
    return primaries;
}

// The starts of consecutive calendar days covering a span, found by binary search afterwards, so
// that the daily totals do not convert every segment through the time zone.
class DayStarts {
public:
    DayStarts(const CalendarContext &calendar, Date from, Date to)
    {
        const QDateTime local = calendar.localDateTime(from);
        if (!local.isValid())
            return;
        QDate day = local.date();
        for (;;) {
            const QDateTime start = day.startOfDay(calendar.timeZone);
            if (!start.isValid()) {
                m_starts.clear();
                return;
            }
            m_starts.push_back(Date::fromQDateTime(start));
            if (m_starts.back() > to || m_starts.size() > 1'000'000)
                break;
            day = day.addDays(1);
        }
    }

    // The day that contains the instant and the start of the next day, or nothing outside the span.
    std::optional<std::pair<Date, Date>> dayOf(Date instant) const
    {
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), instant);
        if (next == m_starts.begin() || next == m_starts.end())
            return std::nullopt;
        return std::pair {*(next - 1), *next};
    }

private:
    std::vector<Date> m_starts;
};

// Tag order of a report row: the tag's sortOrder, rows without a tag last. Ties fall back to the
// tag's place in the list and then its identifier, so the order is always fully determined.
struct TagRank {
    qint64 sortOrder = std::numeric_limits<qint64>::max();
    qsizetype position = std::numeric_limits<qsizetype>::max();
    bool hasID = false;
    QUuid id;

    bool operator<(const TagRank &other) const
    {
        if (sortOrder != other.sortOrder)
            return sortOrder < other.sortOrder;
        if (position != other.position)
            return position < other.position;
        if (hasID != other.hasID)
            return !hasID;
        return id < other.id;
    }
};

class TagLookup {
public:
    explicit TagLookup(const QList<Tag> &tags)
        : m_tags(tags)
    {
        for (qsizetype i = 0; i < tags.size(); ++i)
            if (!m_positions.contains(tags[i].id))
                m_positions.insert(tags[i].id, i);
    }

    std::optional<Tag> tag(const std::optional<QUuid> &tagID) const
    {
        if (!tagID)
            return std::nullopt;
        const qsizetype position = m_positions.value(*tagID, -1);
        return position < 0 ? std::nullopt : std::optional<Tag>(m_tags[position]);
    }

    TagRank rank(const std::optional<QUuid> &tagID) const
    {
        TagRank rank;
        if (!tagID)
            return rank;
        rank.hasID = true;
        rank.id = *tagID;
        const qsizetype position = m_positions.value(*tagID, -1);
        if (position >= 0) {
            rank.sortOrder = m_tags[position].sortOrder;
            rank.position = position;
        }
        return rank;
    }

private:
    const QList<Tag> &m_tags;
    QHash<QUuid, qsizetype> m_positions;
};

struct DayTagKey {
    Date day;
    std::optional<QUuid> tagID;

    bool operator==(const DayTagKey &) const = default;
};

size_t qHash(const DayTagKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.day, qHashOptional(key.tagID));
}

// An event's tag as a hash key; untagged is a key of its own.
struct TagKey {
    std::optional<QUuid> tagID;

    bool operator==(const TagKey &) const = default;
};

size_t qHash(const TagKey &key, size_t seed = 0)
{
    return qHashOptional(key.tagID, seed);
}

// The month before a calendar-month interval, else the seven days before the interval.
DateInterval previousReportInterval(const DateInterval &interval, const CalendarContext &calendar)
{
    const auto month = CalendarMath::monthInterval(interval.start, calendar);
    const bool isMonth = month && *month == interval;
    const auto start = isMonth ? CalendarMath::addingMonths(interval.start, -1, calendar)
                               : CalendarMath::addingDays(interval.start, -7, calendar);
    return DateInterval {start.value_or(interval.start), interval.start};
}

qint64 sumOfMinutes(const std::vector<EventDuration> &durations)
{
    qint64 sum = 0;
    for (const EventDuration &duration : durations)
        sum += duration.minutes;
    return sum;
}

QString tagPart(const std::optional<Tag> &tag)
{
    return tag ? UuidText::upper(tag->id) : QStringLiteral("untagged");
}

// A double as its shortest round-trip text, whole values keeping ".0" ("763225200.0").
QString shortestDecimal(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString TagTotal::id() const
{
    return tagPart(tag);
}

size_t qHash(const TagTotal &total, size_t seed)
{
    return qHashMulti(seed, qHashOptional(total.tag), total.minutes);
}

QString DailyTagTotal::id() const
{
    return shortestDecimal(day.timeIntervalSinceReferenceDate()) + u'-' + tagPart(tag);
}

size_t qHash(const DailyTagTotal &total, size_t seed)
{
    return qHashMulti(seed, total.day, qHashOptional(total.tag), total.minutes);
}

namespace EventDerivations {

QList<CalendarEvent> visibleEvents(const AppSnapshot &snapshot)
{
    const QSet<QUuid> visible = visibleCalendarIDs(snapshot);
    std::vector<EventRef> kept;
    kept.reserve(static_cast<size_t>(snapshot.events.size()));
    for (const CalendarEvent &event : snapshot.events)
        if (visible.contains(event.calendarID))
            kept.push_back(&event);
    stableStartSort(kept);
    QList<CalendarEvent> events;
    events.reserve(static_cast<qsizetype>(kept.size()));
    for (EventRef event : kept)
        events.append(*event);
    return events;
}

QList<DisplayedEvent> mergedEvents(const QList<CalendarEvent> &events, bool mergeDuplicates)
{
    return toDisplayed(foldInStartOrder(refsOf(events), mergeDuplicates));
}

QList<DisplayedEvent> mergedEvents(const AppSnapshot &snapshot, const DateInterval &interval)
{
    const QSet<QUuid> visible = visibleCalendarIDs(snapshot);
    std::vector<EventRef> kept;
    // The time test first: it is two comparisons and rejects nearly every event of a large store.
    for (const CalendarEvent &event : snapshot.events)
        if (overlaps(event, interval) && visible.contains(event.calendarID))
            kept.push_back(&event);
    return toDisplayed(foldInStartOrder(std::move(kept), snapshot.preferences.mergeDuplicates));
}

qint64 weeklyMinutes(
    const QUuid &tagID, Date weekContaining, const QList<CalendarEvent> &events, const CalendarContext &calendar)
{
    const QList<Date> days = CalendarMath::daysInWeek(weekContaining, calendar);
    if (days.isEmpty())
        return 0;
    const auto end = CalendarMath::addingDays(days.front(), 7, calendar);
    if (!end)
        return 0;
    qint64 minutes = 0;
    for (const EventDuration &duration : includedDurations(primariesOf(events), DateInterval {days.front(), *end}))
        if (duration.event->tagID == tagID)
            minutes += duration.minutes;
    return minutes;
}

TimeReport report(const QList<CalendarEvent> &events, const DateInterval &interval, const QList<Tag> &tags,
    const CalendarContext &calendar)
{
    TimeReport report;
    const std::vector<EventRef> primaries = primariesOf(events);
    const std::vector<EventDuration> durations = includedDurations(primaries, interval);
    report.totalMinutes = sumOfMinutes(durations);

    const QString meetingName = normalizedSearchText(u"会議", calendar.locale);
    QSet<QUuid> meetingTags;
    for (const Tag &tag : tags)
        if (normalizedSearchText(tag.name, calendar.locale) == meetingName)
            meetingTags.insert(tag.id);

    QHash<TagKey, qint64> minutesByTag;
    QHash<DayTagKey, qint64> minutesByDay;
    Date spanStart = interval.end;
    Date spanEnd = interval.start;
    for (const EventDuration &d : durations) {
        const CalendarEvent &event = *d.event;
        const bool isMeeting = event.tagID && meetingTags.contains(*event.tagID);
        if (event.kind == EventKind::event && !isMeeting && event.end.timeIntervalSince(event.start) >= 3600)
            report.focusMinutes += d.minutes;
        minutesByTag[TagKey {event.tagID}] += d.minutes;
        spanStart = std::min(spanStart, d.start);
        spanEnd = std::max(spanEnd, d.end);
    }

    // Each duration split at midnight; segments are truncated to whole minutes one by one.
    if (!durations.empty()) {
        const DayStarts dayStarts(calendar, spanStart, spanEnd);
        for (const EventDuration &d : durations) {
            Date cursor = d.start;
            while (cursor < d.end) {
                const auto day = dayStarts.dayOf(cursor);
                if (!day)
                    break;
                const Date segmentEnd = std::min(d.end, day->second);
                const qint64 minutes = wholeMinutes(cursor, segmentEnd);
                if (minutes >= 1)
                    minutesByDay[DayTagKey {day->first, d.event->tagID}] += minutes;
                cursor = segmentEnd;
            }
        }
    }

    const TagLookup lookup(tags);
    std::vector<std::pair<TagRank, TagTotal>> tagRows;
    for (auto it = minutesByTag.cbegin(); it != minutesByTag.cend(); ++it)
        tagRows.push_back({lookup.rank(it.key().tagID), TagTotal {lookup.tag(it.key().tagID), it.value()}});
    std::sort(tagRows.begin(), tagRows.end(), [](const auto &a, const auto &b) {
        if (a.second.minutes != b.second.minutes)
            return a.second.minutes > b.second.minutes;
        return a.first < b.first;
    });
    for (auto &row : tagRows)
        report.tagTotals.append(std::move(row.second));

    std::vector<std::pair<TagRank, DailyTagTotal>> dayRows;
    for (auto it = minutesByDay.cbegin(); it != minutesByDay.cend(); ++it)
        dayRows.push_back(
            {lookup.rank(it.key().tagID), DailyTagTotal {it.key().day, lookup.tag(it.key().tagID), it.value()}});
    std::sort(dayRows.begin(), dayRows.end(), [](const auto &a, const auto &b) {
        if (a.second.day != b.second.day)
            return a.second.day < b.second.day;
        return a.first < b.first;
    });
    for (auto &row : dayRows)
        report.dailyTotals.append(std::move(row.second));

    const qint64 previousTotal = sumOfMinutes(includedDurations(primaries, previousReportInterval(interval, calendar)));
    if (previousTotal != 0)
        report.changePercent
            = static_cast<double>(report.totalMinutes - previousTotal) / static_cast<double>(previousTotal) * 100.0;
    return report;
}

QString normalizedSearchText(QStringView text, const QLocale &locale)
{
    const TextFolder folder(
        TextFolder::caseInsensitive | TextFolder::diacriticInsensitive | TextFolder::widthInsensitive, locale);
    return folder.searchForm(text);
}

QList<DisplayedEvent> search(QStringView query, const std::optional<QUuid> &accountID, Date now,
    const AppSnapshot &snapshot, const QLocale &locale)
{
    QHash<QUuid, const CalendarSource *> calendarsByID;
    QSet<QUuid> visible;
    for (const CalendarSource &calendar : snapshot.calendars) {
        if (!calendarsByID.contains(calendar.id))
            calendarsByID.insert(calendar.id, &calendar);
        if (calendar.isVisible)
            visible.insert(calendar.id);
    }

    const TextFolder folder(
        TextFolder::caseInsensitive | TextFolder::diacriticInsensitive | TextFolder::widthInsensitive, locale);
    const QString phrase = folder.searchForm(query);
    const bool includePast = snapshot.preferences.includePastSearchResults;

    std::vector<EventRef> selected;
    QString searched;
    for (const CalendarEvent &event : snapshot.events) {
        if (!visible.contains(event.calendarID))
            continue;
        if (accountID) {
            const CalendarSource *calendar = calendarsByID.value(event.calendarID);
            if (!calendar || calendar->accountID != accountID)
                continue;
        }
        if (!includePast && !(event.end > now))
            continue;
        if (!phrase.isEmpty()) {
            // One folded text per event, built in a reused buffer as if the fields were joined by spaces.
            searched.clear();
            folder.appendSearchForm(searched, event.title);
            folder.appendSearchForm(searched, event.location);
            folder.appendSearchForm(searched, event.notes);
            for (const Guest &guest : event.guests) {
                folder.appendSearchForm(searched, guest.name);
                folder.appendSearchForm(searched, guest.email);
            }
            if (!QStringView(searched).contains(phrase))
                continue;
        }
        selected.push_back(&event);
    }
    return toDisplayed(foldInStartOrder(std::move(selected), snapshot.preferences.mergeDuplicates));
}

} // namespace EventDerivations
