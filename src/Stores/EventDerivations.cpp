#include "Stores/EventDerivations.h"

#include "Models/AppSnapshot.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/DecimalText.h"
#include "Support/HashSupport.h"
#include "Support/TextFolding.h"
#include "Support/UuidText.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using EventRef = const CalendarEvent *;

// ---------------------------------------------------------------------------------------------
// Ordering and folding

// What folding reads of one event. The facts are gathered in one pass in the caller's order and
// then put into start order, so the fold walks a compact array instead of jumping between large
// event records scattered over a big store.
struct FoldFact {
    QUuid groupID;
    QUuid calendarID;
    Date start;
    Date end;
    // The external id when the event has a duplicate key (present and not empty), else empty.
    QStringView uid;
    size_t uidHash = 0;
    uint32_t index = 0; // position in the caller's list
    bool busyBlock = false;
    bool hidesDetails = false;
};

std::vector<FoldFact> factsOf(const std::vector<EventRef> &events)
{
    const size_t seed = QHashSeed::globalSeed();
    std::vector<FoldFact> facts(events.size());
    constexpr size_t textAhead = 8;
    for (size_t i = 0; i < events.size(); ++i) {
        // The external ids' characters live in their own allocations; ask for them early.
        if (i + textAhead < events.size() && events[i + textAhead]->externalUID)
            __builtin_prefetch(events[i + textAhead]->externalUID->constData());
        const CalendarEvent &e = *events[i];
        FoldFact &f = facts[i];
        f.groupID = e.groupID;
        f.calendarID = e.calendarID;
        f.start = e.start;
        f.end = e.end;
        if (e.externalUID && !e.externalUID->isEmpty()) {
            f.uid = *e.externalUID;
            f.uidHash = qHash(f.uid, seed);
        }
        f.index = static_cast<uint32_t>(i);
        f.busyBlock = e.isGeneratedBusyBlock;
        f.hidesDetails = e.isGeneratedBusyBlock || e.visibility == EventVisibility::privateDetails;
    }
    return facts;
}

// Doubles as unsigned integers in the same order (both zeros alike).
uint64_t orderedBits(Date date)
{
    const double value = date.timeIntervalSinceReferenceDate();
    const auto bits = std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Positions of the facts ordered by start, equal starts in their given order: a least-significant-
// digit radix sort, which is stable by construction and skips the digits all starts share (the
// high bits of dates from a few years). Lists already in order cost one pass.
template <typename StartOf> std::vector<uint32_t> startOrder(size_t n, StartOf startOf)
{
    struct Keyed {
        uint64_t key;
        uint32_t position;
    };
    std::vector<Keyed> keyed(n);
    bool sorted = true;
    for (size_t i = 0; i < n; ++i) {
        keyed[i] = {orderedBits(startOf(i)), static_cast<uint32_t>(i)};
        sorted = sorted && (i == 0 || keyed[i - 1].key <= keyed[i].key);
    }
    std::vector<uint32_t> order(n);
    if (!sorted && n < 256) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    } else if (!sorted) {
        constexpr int digitBits = 11;
        constexpr int passes = 6;
        constexpr size_t radix = size_t(1) << digitBits;
        std::vector<uint32_t> counts(passes * radix, 0);
        for (const Keyed &k : keyed)
            for (int p = 0; p < passes; ++p)
                ++counts[p * radix + ((k.key >> (p * digitBits)) & (radix - 1))];
        std::vector<Keyed> buffer(n);
        for (int p = 0; p < passes; ++p) {
            uint32_t *count = &counts[p * radix];
            if (count[(keyed[0].key >> (p * digitBits)) & (radix - 1)] == n)
                continue;
            uint32_t offset = 0;
            for (size_t d = 0; d < radix; ++d)
                offset += std::exchange(count[d], offset);
            for (const Keyed &k : keyed)
                buffer[count[(k.key >> (p * digitBits)) & (radix - 1)]++] = k;
            keyed.swap(buffer);
        }
    }
    for (size_t i = 0; i < n; ++i)
        order[i] = keyed[i].position;
    return order;
}

// The same external event seen in several calendars: equal externalUID (exact text), start and end.
struct DuplicateKey {
    const FoldFact *fact;

    bool operator==(const DuplicateKey &other) const
    {
        return fact->start == other.fact->start && fact->end == other.fact->end && fact->uid == other.fact->uid;
    }
};

size_t qHash(const DuplicateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.fact->uidHash, key.fact->start, key.fact->end);
}

struct Item {
    uint32_t primary; // position of the primary in the caller's list
    QList<QUuid> calendarIDs;
    // The primary's times, so that counting can reject most items without touching the event.
    Date start;
    Date end;
};

enum class Calendars { collect, skip };

// Folds events into items in start order. The per-item calendar list doubles as its set (an item
// holds at most one entry per calendar of the snapshot). Counting minutes needs only the
// primaries, so it skips the calendar lists.
std::vector<Item> foldInStartOrder(
    const std::vector<EventRef> &events, bool mergeDuplicates, Calendars calendars = Calendars::collect)
{
    const std::vector<FoldFact> unordered = factsOf(events);
    const std::vector<uint32_t> order
        = startOrder(unordered.size(), [&unordered](size_t i) { return unordered[i].start; });
    std::vector<FoldFact> sequence(unordered.size());
    for (size_t i = 0; i < order.size(); ++i)
        sequence[i] = unordered[order[i]];

    const bool collect = calendars == Calendars::collect;
    const auto firstCalendars = [collect](const FoldFact &f) {
        return collect && !f.busyBlock ? QList<QUuid> {f.calendarID} : QList<QUuid>();
    };
    std::vector<Item> items;
    items.reserve(sequence.size());
    if (!mergeDuplicates) {
        for (const FoldFact &f : sequence)
            items.push_back({f.index, firstCalendars(f), f.start, f.end});
        return items;
    }

    // Positions are stored plus one, so a default-constructed entry means "no item" and each event
    // costs a single probe per index. primaries[] mirrors items[].primary as facts.
    QHash<QUuid, qsizetype> groupIndex;
    QHash<DuplicateKey, qsizetype> duplicateIndex;
    groupIndex.reserve(static_cast<qsizetype>(sequence.size()));
    std::vector<const FoldFact *> primaries;
    primaries.reserve(sequence.size());
    for (const FoldFact &f : sequence) {
        const bool hasKey = !f.uid.isEmpty();
        qsizetype &byGroup = groupIndex[f.groupID];
        qsizetype *byKey = hasKey ? &duplicateIndex[DuplicateKey {&f}] : nullptr;

        if (byGroup == 0 && (!byKey || *byKey == 0)) {
            items.push_back({f.index, firstCalendars(f), f.start, f.end});
            primaries.push_back(&f);
            byGroup = static_cast<qsizetype>(items.size());
            if (byKey)
                *byKey = byGroup;
            continue;
        }

        // Joining the earlier item when group and key disagree; items are never merged together.
        const qsizetype keyed = byKey ? *byKey : 0;
        const qsizetype target = byGroup == 0 ? keyed : (keyed == 0 ? byGroup : std::min(byGroup, keyed));
        Item &item = items[static_cast<size_t>(target - 1)];
        if (collect && !f.busyBlock && !item.calendarIDs.contains(f.calendarID))
            item.calendarIDs.append(f.calendarID);

        const FoldFact *&primary = primaries[static_cast<size_t>(target - 1)];
        if (f.hidesDetails || !primary->hidesDetails)
            continue;
        // The first copy that shows its details takes over; the hidden primary's entries go.
        if (const auto found = groupIndex.find(primary->groupID); found != groupIndex.end() && *found == target)
            *found = 0;
        if (!primary->uid.isEmpty()) {
            if (const auto found = duplicateIndex.find(DuplicateKey {primary});
                found != duplicateIndex.end() && *found == target)
                *found = 0;
        }
        primary = &f;
        item.primary = f.index;
        item.start = f.start;
        item.end = f.end;
        groupIndex[f.groupID] = target;
        if (hasKey)
            duplicateIndex[DuplicateKey {&f}] = target;
    }
    return items;
}

QList<DisplayedEvent> mergedDisplay(const std::vector<EventRef> &events, bool mergeDuplicates)
{
    std::vector<Item> items = foldInStartOrder(events, mergeDuplicates);
    QList<DisplayedEvent> displayed;
    displayed.reserve(static_cast<qsizetype>(items.size()));
    for (Item &item : items)
        displayed.append(DisplayedEvent {*events[item.primary], std::move(item.calendarIDs)});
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

struct Primary {
    EventRef event;
    Date start;
    Date end;
};

std::vector<EventDuration> includedDurations(const std::vector<Primary> &primaries, const DateInterval &interval)
{
    std::vector<EventDuration> durations;
    for (const Primary &primary : primaries) {
        // The overlap test reads the cached times; only overlapping events are looked at.
        if (!(primary.start < interval.end && primary.end > interval.start) || !counts(*primary.event))
            continue;
        const EventRef event = primary.event;
        const Date start = std::max(event->start, interval.start);
        const Date end = std::min(event->end, interval.end);
        const qint64 minutes = wholeMinutes(start, end);
        if (minutes >= 1)
            durations.push_back({event, start, end, minutes});
    }
    return durations;
}

std::vector<Primary> primariesOf(const QList<CalendarEvent> &events)
{
    const std::vector<EventRef> refs = refsOf(events);
    const std::vector<Item> items = foldInStartOrder(refs, true, Calendars::skip);
    std::vector<Primary> primaries;
    primaries.reserve(items.size());
    for (const Item &item : items)
        primaries.push_back({refs[item.primary], item.start, item.end});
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
            const auto start = CalendarMath::startOfDay(day, calendar);
            if (!start) {
                m_starts.clear();
                return;
            }
            m_starts.push_back(*start);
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
    return DecimalText::shortestPlain(day.timeIntervalSinceReferenceDate()) + u'-' + tagPart(tag);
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
    QList<CalendarEvent> events;
    events.reserve(static_cast<qsizetype>(kept.size()));
    for (uint32_t position : startOrder(kept.size(), [&kept](size_t i) { return kept[i]->start; }))
        events.append(*kept[position]);
    return events;
}

QList<DisplayedEvent> mergedEvents(const QList<CalendarEvent> &events, bool mergeDuplicates)
{
    return mergedDisplay(refsOf(events), mergeDuplicates);
}

QList<DisplayedEvent> mergedEvents(const AppSnapshot &snapshot, const DateInterval &interval)
{
    const QSet<QUuid> visible = visibleCalendarIDs(snapshot);
    std::vector<EventRef> kept;
    // The time test first: it is two comparisons and rejects nearly every event of a large store.
    for (const CalendarEvent &event : snapshot.events)
        if (overlaps(event, interval) && visible.contains(event.calendarID))
            kept.push_back(&event);
    return mergedDisplay(kept, snapshot.preferences.mergeDuplicates);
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
    const std::vector<Primary> primaries = primariesOf(events);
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
    return mergedDisplay(selected, snapshot.preferences.mergeDuplicates);
}

} // namespace EventDerivations
