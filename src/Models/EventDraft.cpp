/*
 * Validates and hashes event drafts, and checks guest addresses. A draft is built from one stored
 * copy and its destination list, put into stored all-day form by normalizedForMutation, then
 * checked by validationError, which reports the first of three failures. qHash feeds every field
 * through a small hasher. isValidGuestEmail splits at the single '@' and checks the local part and
 * the host apart.
 */
#include "Models/EventDraft.h"

#include "Models/CalendarSource.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

#include <QHashFunctions>

// One user-facing message for each kind.
QString EventValidationError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::blankTitle:
        return QStringLiteral("タイトルを入力してください");
    case Kind::invalidDateRange:
        return QStringLiteral("終了時刻は開始時刻より後にしてください");
    case Kind::noCalendars:
        return QStringLiteral("作成先カレンダーを選択してください");
    }
    // Reached only for a value outside the declared kinds; gives an empty string.
    return {};
}

// Hashes only the kind, the one thing equality compares.
size_t qHash(const EventValidationError &error, size_t seed)
{
    return qHash(static_cast<int>(error.kind()), seed);
}

// groupID becomes present, and copy-level fields (id, Google identifiers, busy-block flag) are
// left out. An all-day end goes back one day; if that day arithmetic fails, it goes back one
// second.
EventDraft::EventDraft(const CalendarEvent &event, QList<QUuid> calendarIDs, const CalendarContext &calendar)
    : groupID(event.groupID)
    , kind(event.kind)
    , title(event.title)
    , start(event.start)
    , end(event.end)
    , isAllDay(event.isAllDay)
    , recurrence(event.recurrence)
    , calendarIDs(std::move(calendarIDs))
    , tagID(event.tagID)
    , location(event.location)
    , notes(event.notes)
    , guests(event.guests)
    , notifications(event.notifications)
    , meetURL(event.meetURL)
    , availability(event.availability)
    , visibility(event.visibility)
    , isCompleted(event.isCompleted)
    , externalUID(event.externalUID)
{
    // Stored all-day items end at the start of the following day; the editor shows the last day.
    if (event.isAllDay && event.end > event.start)
        end = CalendarMath::addingDays(event.end, -1, calendar).value_or(event.end.addingTimeInterval(-1));
}

// For a draft from day 3 10:00 to day 5 09:00, the stored form runs from day 3 00:00 to day 6
// 00:00.
EventDraft EventDraft::normalizedForMutation(const CalendarContext &calendar) const
{
    if (!isAllDay)
        return *this;
    EventDraft normalized = *this;
    // If the start of day cannot be found, the draft's start is kept as is.
    if (const auto first = CalendarMath::startOfDay(start, calendar))
        normalized.start = *first;
    // If the next day's start cannot be found, the end falls back to the start of its own day; if
    // that fails too, it stays unchanged.
    if (const auto next = CalendarMath::startOfDay(end, 1, calendar))
        normalized.end = *next;
    else if (const auto last = CalendarMath::startOfDay(end, calendar))
        normalized.end = *last;
    return normalized;
}

std::optional<EventValidationError> EventDraft::validationError(const QList<QUuid> &destinationCalendarIDs) const
{
    // Exactly one destination that is the built-in calendar; [built-in, built-in] has two entries
    // and so still needs a title.
    const bool onlyBuiltIn
        = destinationCalendarIDs.size() == 1 && destinationCalendarIDs.front() == CalendarSource::sorvel().id;
    // A title of spaces or tabs only counts as blank.
    if (QStringView(title).trimmed().isEmpty() && !onlyBuiltIn)
        return EventValidationError(EventValidationError::Kind::blankTitle);
    // An end equal to the start fails as well.
    if (!(end > start))
        return EventValidationError(EventValidationError::Kind::invalidDateRange);
    if (destinationCalendarIDs.isEmpty())
        return EventValidationError(EventValidationError::Kind::noCalendars);
    return std::nullopt;
}

namespace {

// Optionals feed a presence marker before their value, lists their length before their elements
// and enumerations their stored text, so that equal drafts hash equally field by field.
struct DraftHasher {
    size_t seed;

    // Each value is folded into the running seed, so the order of calls changes the result.
    template <typename T> void add(const T &value) { seed = QtPrivate::QHashCombine()(seed, value); }
    template <typename E> void addEnum(E value)
    {
        // Hashing the case text makes the hash follow the stored name, not the enum's numeric
        // value.
        const std::string_view text = enumText(value);
        add(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    }
    template <typename T> void addOptional(const std::optional<T> &value)
    {
        // Without the marker, an absent value and one that hashes to nothing extra could not be
        // told apart.
        add(value ? 1 : 0);
        if (value)
            add(*value);
    }
    template <typename T> void addList(const QList<T> &values)
    {
        add(values.size());
        for (const T &value : values)
            add(value);
    }
};

} // namespace

size_t qHash(const EventDraft &d, size_t seed)
{
    DraftHasher h {seed};
    h.addOptional(d.groupID);
    h.addEnum(d.kind);
    h.add(d.title);
    h.add(d.start);
    h.add(d.end);
    h.add(d.isAllDay);
    // Written out by hand because the value must go through addEnum, which addOptional does not
    // call.
    h.add(d.recurrence ? 1 : 0);
    if (d.recurrence)
        h.addEnum(*d.recurrence);
    // The length first, so [a, b] + [] and [a] + [b] in adjacent lists give different hashes.
    h.addList(d.calendarIDs);
    h.addOptional(d.tagID);
    h.add(d.location);
    h.add(d.notes);
    h.addList(d.guests);
    h.addList(d.notifications);
    h.addOptional(d.meetURL);
    h.addEnum(d.availability);
    h.addEnum(d.visibility);
    h.add(d.isCompleted);
    h.addOptional(d.externalUID);
    return h.seed;
}

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool isLocalPartCharacter(QChar c)
{
    // The local-part symbols accepted besides ASCII letters and digits.
    static constexpr std::u16string_view specials = u".!#$%&'*+-/=?^_`{|}~";
    return isAsciiLetterOrDigit(c) || specials.find(c.unicode()) != std::u16string_view::npos;
}

bool isValidLocalPart(QStringView local)
{
    if (local.isEmpty() || local.size() > 64 || local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return false;
    return std::all_of(local.begin(), local.end(), isLocalPartCharacter);
}

bool isValidDomain(QStringView domain)
{
    // Up to 253 characters, at least one dot, and none at either end, so "localhost" fails.
    if (domain.isEmpty() || domain.size() > 253 || !domain.contains(u'.') || domain.startsWith(u'.')
        || domain.endsWith(u'.'))
        return false;
    for (const QStringView label : domain.tokenize(u'.')) {
        // Each label is 1 to 63 characters and does not begin or end with a hyphen.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        // Only ASCII letters, digits and hyphens, so a non-ASCII host name fails.
        if (!std::all_of(label.begin(), label.end(), [](QChar c) { return isAsciiLetterOrDigit(c) || c == u'-'; }))
            return false;
    }
    return true;
}

} // namespace

bool isValidGuestEmail(QStringView email)
{
    // Every accepted character is ASCII, so counting UTF-16 units counts characters.
    if (email.isEmpty() || std::any_of(email.begin(), email.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const qsizetype at = email.indexOf(u'@');
    if (at < 0 || email.indexOf(u'@', at + 1) >= 0)
        return false;
    return isValidLocalPart(email.first(at)) && isValidDomain(email.sliced(at + 1));
}
