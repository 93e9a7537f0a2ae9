/*
 * Builds, rewrites and removes event groups over a snapshot's event list. create() and update()
 * normalise the draft, keep only destinations the snapshot knows, and throw on a validation error.
 * They then build one source copy per destination, tagged by the draft or by AutoTagger, and
 * follow it with busy blocks in the calendars busyBlockCalendarIDs() selects. Each block points at
 * the first copy's id. update() reuses stored ids and Google values per calendar and splices the
 * rebuilt group in where the group's first stored event stood. Every new identifier comes from
 * m_makeIdentifier.
 */
#include "Stores/EventMutationEngine.h"

#include "Models/AppSnapshot.h"
#include "Models/EventDraft.h"
#include "Support/CalendarContext.h"
#include "Support/TextFolding.h"

#include <QHash>

#include <algorithm>

namespace {

// Each destination once, in the given order, and only calendars the snapshot holds.
QList<QUuid> uniqueCalendarIDs(const QList<QUuid> &calendarIDs, const AppSnapshot &snapshot)
{
    // Unknown ids are dropped without error; if none remain, create() and update() throw
    // noCalendars after building no copies.
    QSet<QUuid> known;
    known.reserve(snapshot.calendars.size());
    for (const CalendarSource &calendar : snapshot.calendars)
        known.insert(calendar.id);
    QList<QUuid> unique;
    QSet<QUuid> seen;
    for (const QUuid &id : calendarIDs) {
        if (known.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    return unique;
}

void validate(const EventDraft &normalized, const QList<QUuid> &calendarIDs)
{
    // The draft's error is thrown by value, so the caller catches EventValidationError.
    if (const auto error = normalized.validationError(calendarIDs))
        throw *error;
}

// Tags by ascending sortOrder; equal values keep their stored order.
QList<const Tag *> stableSortedTags(const QList<Tag> &tags)
{
    // The pointers point into the given list, so they are valid only while that list lives;
    // AutoTagger is built from snapshot.tags and lives only for one create() or update() call.
    QList<const Tag *> sorted;
    sorted.reserve(tags.size());
    for (const Tag &tag : tags)
        sorted.append(&tag);
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const Tag *a, const Tag *b) { return a->sortOrder < b->sortOrder; });
    return sorted;
}

// The first rule that matches a copy, tags in tag order and rules in stored order. Title rules
// ignore case and diacritics only: no locale, no width folding.
class AutoTagger {
public:
    // The title is folded once here, while each rule's text is folded on every match test.
    AutoTagger(const QString &title, const QList<Tag> &tags)
        : m_folder(TextFolder::caseInsensitive | TextFolder::diacriticInsensitive)
        , m_foldedTitle(m_folder.fold(title))
        , m_tags(stableSortedTags(tags))
    { }

    std::optional<QUuid> tagFor(const QUuid &calendarID) const
    {
        // Tags come first and rules second, so the first matching rule of the lowest sortOrder
        // wins. Example: tag B (sortOrder 0) with a calendar rule for X beats tag A (sortOrder 1)
        // with a matching title rule when tagging the copy in X.
        for (const Tag *tag : m_tags)
            for (const TagRule &rule : tag->rules)
                if (matches(rule.condition, calendarID))
                    return tag->id;
        return std::nullopt;
    }

private:
    bool matches(const TagRuleCondition &condition, const QUuid &calendarID) const
    {
        if (const auto *calendar = condition.asCalendarEquals())
            return calendar->calendarID == calendarID;
        // A condition that is not calendar-equals is handled as title-contains.
        const auto *title = condition.asTitleContains();
        const QStringView text = QStringView(title->text).trimmed();
        // Empty or whitespace-only rule text never matches; without this check it would match
        // every title.
        if (text.isEmpty())
            return false;
        const QString foldedText = m_folder.fold(text);
        return !foldedText.isEmpty() && QStringView(m_foldedTitle).contains(foldedText);
    }

    TextFolder m_folder;
    QString m_foldedTitle;
    QList<const Tag *> m_tags;
};

CalendarEvent sourceCopy(const EventDraft &draft, const QString &title, const QUuid &groupID, const QUuid &calendarID,
    const AutoTagger &tagger)
{
    CalendarEvent e;
    e.groupID = groupID;
    e.kind = draft.kind;
    e.title = title;
    e.start = draft.start;
    e.end = draft.end;
    e.isAllDay = draft.isAllDay;
    e.recurrence = draft.recurrence;
    e.calendarID = calendarID;
    // An explicit draft tag wins over every rule. The tagger is asked per calendar because
    // calendar-equals rules can differ between destinations.
    e.tagID = draft.tagID ? draft.tagID : tagger.tagFor(calendarID);
    e.location = draft.location;
    e.notes = draft.notes;
    e.guests = draft.guests;
    e.notifications = draft.notifications;
    e.meetURL = draft.meetURL;
    e.availability = draft.availability;
    e.visibility = draft.visibility;
    e.isCompleted = draft.isCompleted;
    e.isGeneratedBusyBlock = false;
    e.externalUID = draft.externalUID;
    return e;
}

CalendarEvent busyBlock(
    const EventDraft &draft, const QUuid &groupID, const QUuid &sourceEventID, const QUuid &calendarID)
{
    // The block takes only timing and recurrence from the draft. Its location, notes, guests and
    // tag stay default, and the busy and private settings hide the source's details.
    CalendarEvent e;
    e.groupID = groupID;
    e.sourceEventID = sourceEventID;
    e.kind = EventKind::event;
    e.title = EventMutationEngine::busyBlockTitle();
    e.start = draft.start;
    e.end = draft.end;
    e.isAllDay = draft.isAllDay;
    e.recurrence = draft.recurrence;
    e.calendarID = calendarID;
    e.availability = Availability::busy;
    e.visibility = EventVisibility::privateDetails;
    e.isCompleted = false;
    e.isGeneratedBusyBlock = true;
    return e;
}

void keepStoredIdentity(CalendarEvent &copy, const CalendarEvent &stored)
{
    // Only the id and the Google sync fields survive, so the copy stays the same remote event;
    // every other field comes from the draft.
    copy.id = stored.id;
    copy.googleEventID = stored.googleEventID;
    copy.googleETag = stored.googleETag;
    copy.googleUpdatedAt = stored.googleUpdatedAt;
}

// The first event of each calendar; later ones of the same calendar are ignored.
QHash<QUuid, const CalendarEvent *> eventsByCalendar(const QList<const CalendarEvent *> &events)
{
    // Extra stored copies in an already-seen calendar are not reused, and update() drops them
    // because the group is rebuilt only from destinations.
    QHash<QUuid, const CalendarEvent *> byCalendar;
    for (const CalendarEvent *event : events)
        if (!byCalendar.contains(event->calendarID))
            byCalendar.insert(event->calendarID, event);
    return byCalendar;
}

QSet<QUuid> toSet(const QList<QUuid> &ids)
{
    return QSet<QUuid>(ids.begin(), ids.end());
}

} // namespace

EventMutationEngine::EventMutationEngine()
    : m_makeIdentifier([] { return QUuid::createUuid(); })
{ }

EventMutationEngine::EventMutationEngine(IdentifierSource makeIdentifier)
    : m_makeIdentifier(std::move(makeIdentifier))
{ }

const QString &EventMutationEngine::busyBlockTitle()
{
    static const QString title = QStringLiteral("予定あり");
    return title;
}

QList<CalendarEvent> EventMutationEngine::create(const EventDraft &draft, const QList<QUuid> &calendarIDs,
    const AppSnapshot &snapshot, const CalendarContext &calendar) const
{
    const EventDraft normalized = draft.normalizedForMutation(calendar);
    const QList<QUuid> destinations = uniqueCalendarIDs(calendarIDs, snapshot);
    validate(normalized, destinations);

    // The group id is drawn first, then one id per copy, then one per block. A pinned source must
    // supply them in this order.
    const QUuid groupID = m_makeIdentifier();
    // Stored copies get the trimmed title, while the tagger matches against the untrimmed
    // normalised title.
    const QString title = normalized.title.trimmed();
    const AutoTagger tagger(normalized.title, snapshot.tags);
    QList<CalendarEvent> events;
    for (const QUuid &calendarID : destinations) {
        CalendarEvent copy = sourceCopy(normalized, title, groupID, calendarID, tagger);
        copy.id = m_makeIdentifier();
        events.append(std::move(copy));
    }
    if (events.isEmpty())
        throw EventValidationError(EventValidationError::Kind::noCalendars);

    const QUuid sourceEventID = events.front().id;
    // Destinations are excluded, so no calendar holds both a copy and a block of the group.
    for (const QUuid &calendarID : busyBlockCalendarIDs(normalized, toSet(destinations), snapshot)) {
        CalendarEvent block = busyBlock(normalized, groupID, sourceEventID, calendarID);
        block.id = m_makeIdentifier();
        events.append(std::move(block));
    }
    return events;
}

QList<CalendarEvent> EventMutationEngine::update(
    const QUuid &groupID, const EventDraft &draft, const AppSnapshot &snapshot, const CalendarContext &calendar) const
{
    const EventDraft normalized = draft.normalizedForMutation(calendar);
    QList<const CalendarEvent *> sources;
    QList<const CalendarEvent *> blocks;
    for (const CalendarEvent &event : snapshot.events)
        if (event.groupID == groupID)
            (event.isGeneratedBusyBlock ? blocks : sources).append(&event);

    // Destinations come from the draft's own calendarIDs; update() takes no separate list.
    const QList<QUuid> destinations = uniqueCalendarIDs(normalized.calendarIDs, snapshot);
    // Validation runs before the missing-group check, so an invalid draft throws even for a group
    // the snapshot lacks.
    validate(normalized, destinations);
    if (sources.isEmpty() && blocks.isEmpty())
        return snapshot.events;

    const auto storedSources = eventsByCalendar(sources);
    const auto storedBlocks = eventsByCalendar(blocks);
    const QString title = normalized.title.trimmed();
    const AutoTagger tagger(normalized.title, snapshot.tags);

    QList<CalendarEvent> group;
    for (const QUuid &calendarID : destinations) {
        CalendarEvent copy = sourceCopy(normalized, title, groupID, calendarID, tagger);
        // Example: a group stored in c1 and c2 edited to c2 and c3 keeps c2's id and
        // sourceEventID, gets a new id for c3, and drops c1.
        if (const CalendarEvent *stored = storedSources.value(calendarID)) {
            keepStoredIdentity(copy, *stored);
            copy.sourceEventID = stored->sourceEventID;
        } else {
            copy.id = m_makeIdentifier();
        }
        group.append(std::move(copy));
    }
    if (group.isEmpty())
        throw EventValidationError(EventValidationError::Kind::noCalendars);

    // This may be a kept id, so existing blocks keep pointing at an unchanged source when the
    // first destination stayed.
    const QUuid sourceEventID = group.front().id;
    for (const QUuid &calendarID : busyBlockCalendarIDs(normalized, toSet(destinations), snapshot)) {
        CalendarEvent block = busyBlock(normalized, groupID, sourceEventID, calendarID);
        if (const CalendarEvent *stored = storedBlocks.value(calendarID))
            keepStoredIdentity(block, *stored);
        else
            block.id = m_makeIdentifier();
        group.append(std::move(block));
    }

    QList<CalendarEvent> result;
    // The old size less the group's stored members plus the rebuilt group gives the final size.
    result.reserve(snapshot.events.size() - sources.size() - blocks.size() + group.size());
    bool inserted = false;
    // Example: [a, g1, b, g2] becomes [a, new group…, b]; the first group member triggers the
    // insertion and later members are skipped.
    for (const CalendarEvent &event : snapshot.events) {
        if (event.groupID != groupID) {
            result.append(event);
        } else if (!inserted) {
            result.append(group);
            inserted = true;
        }
    }
    return result;
}

QList<CalendarEvent> EventMutationEngine::delete_(const QUuid &groupID, const AppSnapshot &snapshot)
{
    QList<CalendarEvent> result;
    result.reserve(snapshot.events.size());
    // An unknown group id returns the events unchanged.
    for (const CalendarEvent &event : snapshot.events)
        if (event.groupID != groupID)
            result.append(event);
    return result;
}

QList<QUuid> EventMutationEngine::busyBlockCalendarIDs(
    const EventDraft &draft, const QSet<QUuid> &excluding, const AppSnapshot &snapshot)
{
    const AppPreferences &preferences = snapshot.preferences;
    // There are no blocks when the calendar returned by CalendarSource::sorvel() is a destination,
    // when the draft is free, or when automatic busy blocks are off.
    if (excluding.contains(CalendarSource::sorvel().id) || draft.availability == Availability::free
        || !preferences.automaticBusyBlocks)
        return {};

    // Account ids are unique in a snapshot; should one repeat, its first entry decides.
    QHash<QUuid, AccountKind> kinds;
    for (const Account &account : snapshot.accounts)
        if (!kinds.contains(account.id))
            kinds.insert(account.id, account.kind);

    QList<QUuid> targets;
    for (const CalendarSource &calendar : snapshot.calendars) {
        // A calendar must opt in through receivesBusyBlocks and must not already hold a copy.
        if (!calendar.receivesBusyBlocks || excluding.contains(calendar.id))
            continue;
        bool inScope = false;
        switch (preferences.busyBlockScope) {
        case BusyBlockScope::all:
            inScope = true;
            break;
        case BusyBlockScope::workOnly: {
            // A calendar without an account, or whose account is missing from the snapshot, is
            // never in work-only scope.
            const auto kind = calendar.accountID ? kinds.constFind(*calendar.accountID) : kinds.constEnd();
            inScope = kind != kinds.constEnd() && *kind == AccountKind::work;
            break;
        }
        case BusyBlockScope::custom:
            // Custom scope takes only the listed calendars, and they still need
            // receivesBusyBlocks.
            inScope = preferences.customBusyBlockCalendarIDs.contains(calendar.id);
            break;
        }
        if (inScope)
            targets.append(calendar.id);
    }
    return targets;
}
