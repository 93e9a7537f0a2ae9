/*
 * Builds test values for the calendar stores. Each builder fills one model struct with fixed
 * filler text and colours plus the arguments it is given, so a test spells out only what its case
 * depends on. Times are read through a CalendarContext, so the same wall-clock arguments give
 * different instants in the two zones offered. The PrintTo overloads at the end are what gtest
 * uses to show identifiers, dates and events readably when an assertion fails.
 */
#pragma once

#include "Models/AppSnapshot.h"
#include "Support/CalendarContext.h"
#include "Support/UuidText.h"

#include <QString>
#include <QUuid>

#include <ostream>

// Small builders for calendar data in tests: readable fixed identifiers and local times.
namespace Fixtures {

// A fixed identifier whose text ends in the given number, e.g. id(7) = 00000000-...-000000000007.
inline QUuid id(int n)
{
    // The number is written as twelve zero-padded decimal digits, so n must be non-negative and at
    // most twelve digits for the text to parse, because the parse result is dereferenced
    // unchecked. The digits are read as hex text, so id(10) and id(16) are still different
    // identifiers.
    return *UuidText::parse(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline CalendarContext tokyo()
{
    return CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
}
inline CalendarContext newYork()
{
    return CalendarContext::make("America/New_York", QStringLiteral("en_US"));
}

inline Date at(const CalendarContext &calendar, int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    // Hour, minute and second default to zero, so at(c, 2025, 3, 10) is local midnight of that day
    // in the calendar's own zone.
    return calendar.date(QDate(y, m, d), QTime(h, min, s));
}

inline Account account(const QUuid &accountID, AccountKind kind, bool connected = true)
{
    Account a;
    a.id = accountID;
    a.name = QStringLiteral("account");
    a.email = QStringLiteral("me@example.com");
    a.kind = kind;
    a.colorHex = QStringLiteral("#336699");
    a.isConnected = connected;
    return a;
}

inline CalendarSource calendar(
    const QUuid &calendarID, std::optional<QUuid> accountID, bool receivesBusyBlocks = true, bool visible = true)
{
    CalendarSource c;
    c.id = calendarID;
    c.accountID = accountID;
    c.name = QStringLiteral("calendar");
    c.colorHex = QStringLiteral("#123456");
    c.isVisible = visible;
    c.receivesBusyBlocks = receivesBusyBlocks;
    // Only calendars tied to an account get a remote calendar identifier, built from the lowercase
    // identifier text; a calendar given std::nullopt keeps none.
    if (accountID)
        c.googleCalendarID = UuidText::lower(calendarID) + QStringLiteral("@group.calendar.google.com");
    return c;
}

inline CalendarEvent event(const QUuid &eventID, const QUuid &groupID, const QUuid &calendarID, Date start, Date end,
    const QString &title = QStringLiteral("予定"))
{
    CalendarEvent e;
    e.id = eventID;
    e.groupID = groupID;
    e.title = title;
    e.start = start;
    e.end = end;
    e.calendarID = calendarID;
    return e;
}

inline CalendarEvent busyBlockOf(const CalendarEvent &source, const QUuid &blockID, const QUuid &calendarID)
{
    // Starting from a full copy keeps the source's group, times, kind, all-day flag, recurrence
    // and availability; only the fields set below differ.
    CalendarEvent b = source;
    b.id = blockID;
    // Links the block back to the event it mirrors, which is how the mutation tests tell which
    // copy a block follows.
    b.sourceEventID = source.id;
    b.title = QStringLiteral("予定あり");
    b.calendarID = calendarID;
    // The block carries neither the source's tag nor its external UID.
    b.tagID.reset();
    b.visibility = EventVisibility::privateDetails;
    b.isGeneratedBusyBlock = true;
    b.externalUID.reset();
    return b;
}

inline Tag tag(const QUuid &tagID, const QString &name, int sortOrder, QList<TagRule> rules = {})
{
    Tag t;
    t.id = tagID;
    t.name = name;
    t.colorHex = QStringLiteral("#FF8800");
    t.sortOrder = sortOrder;
    t.rules = std::move(rules);
    return t;
}

inline TagRule titleRule(const QUuid &ruleID, const QString &text)
{
    return TagRule {ruleID, TagRuleCondition::titleContains(text)};
}

inline TagRule calendarRule(const QUuid &ruleID, const QUuid &calendarID)
{
    return TagRule {ruleID, TagRuleCondition::calendarEquals(calendarID)};
}

} // namespace Fixtures

// Readable failure output for the values the calendar tests compare.
inline void PrintTo(const QUuid &uuid, std::ostream *os)
{
    *os << UuidText::upper(uuid).toStdString();
}

// Prints the ISO text with milliseconds and then the raw seconds since the reference date, so two
// dates that look equal as text but differ below a millisecond still show apart.
inline void PrintTo(const Date &date, std::ostream *os)
{
    *os << date.toQDateTime().toString(Qt::ISODateWithMs).toStdString() << " (" << date.timeIntervalSinceReferenceDate()
        << ")";
}

inline void PrintTo(const CalendarEvent &e, std::ostream *os)
{
    *os << "{id " << UuidText::upper(e.id).toStdString() << ", group " << UuidText::upper(e.groupID).toStdString()
        << ", calendar " << UuidText::upper(e.calendarID).toStdString() << ", \"" << e.title.toStdString() << "\", ";
    // Reuses the Date overload so both ends show their local text and raw seconds.
    PrintTo(e.start, os);
    *os << " - ";
    PrintTo(e.end, os);
    *os << (e.isGeneratedBusyBlock ? ", busy block}" : "}");
}
