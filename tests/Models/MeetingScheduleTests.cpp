/*
 * Tests for MeetingSchedule, which decides which calendar meetings are due to be offered for
 * joining at a given moment. The helpers build a default World, meeting events relative to a fixed
 * kNow, and dueIDs, which runs MeetingSchedule::due and keeps only the ids in order. The tests
 * check four things. safeURL accepts only certain links. key builds an occurrence key. due filters
 * events by time window and eligibility. due also sorts events, keeps one per key and skips keys
 * already presented.
 */
#include "Models/Account.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Models/MeetingSchedule.h"

#include <gtest/gtest.h>

namespace {

// Builds a fixed UUID whose last group is n in decimal, zero-padded to 12 digits, so uuid(900)
// gives 00000000-0000-4000-8000-000000000900 and distinct n give distinct ids.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

const QUuid kWorkCalendar = uuid(900);
const QUuid kWorkAccount = uuid(901);
// The OccurrenceKeys test shows this Date becomes 1678307200 seconds since 1970, so Date counts
// seconds from a later epoch.
const Date kNow(700000000);

// A default World is one in which an unchanged meeting() event is due: the first case of
// DueWindowAndEligibility shows it. Each eligibility case flips one thing in it. It also holds the
// built-in calendar CalendarSource::sorvel().
struct World {
    QList<Account> accounts {Account {kWorkAccount, QStringLiteral("仕事"), QStringLiteral("Me@Example.com"),
        AccountKind::work, QStringLiteral("#112233"), true, {}, {}}};
    QList<CalendarSource> calendars {CalendarSource {kWorkCalendar, kWorkAccount, QStringLiteral("仕事"),
                                         QStringLiteral("#112233"), true, false, {}, {}},
        CalendarSource::sorvel()};
};

// The event sits on the work calendar with an https link. It starts startOffset seconds from kNow
// (10 s ago by default) and lasts length seconds (30 minutes by default). Its group id is
// uuid(1000 + n), and it has no externalUID.
CalendarEvent meeting(int n, double startOffset = -10, double length = 1800)
{
    CalendarEvent e;
    e.id = uuid(n);
    e.groupID = uuid(1000 + n);
    e.title = QStringLiteral("会議 %1").arg(n);
    e.start = kNow.addingTimeInterval(startOffset);
    e.end = e.start.addingTimeInterval(length);
    e.calendarID = kWorkCalendar;
    e.meetURL = QUrl(QStringLiteral("https://meet.example.com/%1").arg(n));
    return e;
}

// Keeps the order due returns, so tests can check both sorting and the one-event-per-key rule.
QList<QUuid> dueIDs(const QList<CalendarEvent> &events, const World &world = {}, const QSet<QString> &presented = {})
{
    QList<QUuid> ids;
    for (const CalendarEvent &event : MeetingSchedule::due(events, world.calendars, world.accounts, kNow, presented))
        ids.append(event.id);
    return ids;
}

} // namespace

TEST(MeetingSchedule, SafeURL)
{
    struct Case {
        const char *link;
        bool accepted;
    };
    // Only https links with a host and no user info of any kind pass, not even an empty user with
    // a password. Ports, queries, fragments and an upper-case scheme or host are fine. Plain http,
    // missing hosts, scheme-relative links and other schemes fail.
    const Case cases[] = {
        {"https://meet.example.com/abc", true},
        {"HTTPS://Meet.Example.com/abc?x=1#f", true},
        {"https://meet.example.com:8443/abc", true},
        {"http://meet.example.com/abc", false},
        {"https://user@meet.example.com/abc", false},
        {"https://user:pw@meet.example.com/abc", false},
        {"https://:pw@meet.example.com/abc", false},
        {"https:///abc", false},
        {"https:abc", false},
        {"//meet.example.com/abc", false},
        {"sorvel://meet/pending", false},
        {"javascript:alert(1)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const QUrl url(QString::fromLatin1(c.link));
        const auto safe = MeetingSchedule::safeURL(url);
        EXPECT_EQ(safe.has_value(), c.accepted);
        if (safe) {
            EXPECT_EQ(safe->toString(), url.toString()); // unchanged, letter case included
        }
    }
    // An absent URL yields no value rather than a failure.
    EXPECT_FALSE(MeetingSchedule::safeURL(std::nullopt));
}

// A key is "<uid>|<start>". The uid is externalUID, or groupID when that is empty. The start is in
// seconds since 1970, written with at least one decimal and never in exponent form.
TEST(MeetingSchedule, OccurrenceKeys)
{
    CalendarEvent e = meeting(1);
    e.start = Date(700000000);
    // meeting(1) has no externalUID, so group id uuid(1001) is used, and 700000000 + 978307200 =
    // 1678307200 gives the start part.
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("00000000-0000-4000-8000-000000001001|1678307200.0"));
    // An empty externalUID counts the same as an unset one.
    e.externalUID = QString();
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("00000000-0000-4000-8000-000000001001|1678307200.0"));
    e.externalUID = QStringLiteral("abc@google.com");
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("abc@google.com|1678307200.0"));
    e.start = Date(700000000.25);
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("abc@google.com|1678307200.25"));
    // -978307200 + 978307200 = 0, written as "0.0".
    e.start = Date(-978307200); // the 1970 epoch itself
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("abc@google.com|0.0"));
    e.start = Date(1e17); // far away, still plain notation
    EXPECT_EQ(MeetingSchedule::key(e).section(u'|', 1), QStringLiteral("100000000978307200.0"));

    // Events on the built-in calendar get only their upper-case id as key, with no start time.
    e.id = QUuid(QStringLiteral("abcdef01-2345-4678-89ab-cdef01234567"));
    e.calendarID = CalendarSource::sorvel().id;
    EXPECT_EQ(MeetingSchedule::key(e), QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567"));
}

TEST(MeetingSchedule, DueWindowAndEligibility)
{
    struct Case {
        const char *name;
        std::function<void(CalendarEvent &, World &)> change;
        bool due;
    };
    // To be due, an event must meet all of these conditions. Its start must lie in [kNow - 120 s,
    // kNow], both ends inclusive. Its end must be strictly after kNow. It must not be a task,
    // all-day or a generated busy block. It needs a link that passes safeURL. Its calendar must be
    // known, visible and not the built-in one. That calendar's account must exist and be
    // connected, and the owner must not have declined.
    const Case cases[] = {
        {"started 10 s ago", [](CalendarEvent &, World &) {}, true},
        {"starts exactly now", [](CalendarEvent &e, World &) { e.start = kNow; }, true},
        {"started exactly 120 s ago", [](CalendarEvent &e, World &) { e.start = kNow.addingTimeInterval(-120); }, true},
        {"started 120.5 s ago", [](CalendarEvent &e, World &) { e.start = kNow.addingTimeInterval(-120.5); }, false},
        {"starts in a second", [](CalendarEvent &e, World &) { e.start = kNow.addingTimeInterval(1); }, false},
        {"ends exactly now", [](CalendarEvent &e, World &) { e.end = kNow; }, false},
        {"task", [](CalendarEvent &e, World &) { e.kind = EventKind::task; }, false},
        {"all day", [](CalendarEvent &e, World &) { e.isAllDay = true; }, false},
        {"busy block", [](CalendarEvent &e, World &) { e.isGeneratedBusyBlock = true; }, false},
        {"no link", [](CalendarEvent &e, World &) { e.meetURL.reset(); }, false},
        {"http link", [](CalendarEvent &e, World &) { e.meetURL = QUrl(QStringLiteral("http://meet.example.com")); },
            false},
        {"built-in calendar", [](CalendarEvent &e, World &) { e.calendarID = CalendarSource::sorvel().id; }, false},
        {"hidden calendar", [](CalendarEvent &, World &w) { w.calendars[0].isVisible = false; }, false},
        {"account not connected", [](CalendarEvent &, World &w) { w.accounts[0].isConnected = false; }, false},
        {"calendar of a missing account", [](CalendarEvent &, World &w) { w.accounts.clear(); }, false},
        {"unknown calendar", [](CalendarEvent &e, World &) { e.calendarID = uuid(555); }, false},
        {"declined by the owner in another letter case",
            [](CalendarEvent &e, World &) {
                e.guests
                    = {Guest {uuid(1), QStringLiteral("Me"), QStringLiteral("me@EXAMPLE.com"), GuestStatus::accepted},
                        Guest {uuid(2), QStringLiteral("Me"), QStringLiteral("me@example.COM"), GuestStatus::declined}};
            },
            false},
        {"declined by another guest",
            [](CalendarEvent &e, World &) {
                e.guests = {
                    Guest {uuid(1), QStringLiteral("Ann"), QStringLiteral("ann@example.com"), GuestStatus::declined}};
            },
            true},
        {"a repeated account id: the first wins",
            [](CalendarEvent &, World &w) {
                // The disconnected copy now comes first, and the event stops being due, so lookup
                // uses the first account with a matching id.
                Account copy = w.accounts[0];
                copy.isConnected = false;
                w.accounts.prepend(copy);
            },
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent event = meeting(1);
        World world;
        c.change(event, world);
        // Each case starts from a fresh event and World, so no change leaks into the next case.
        EXPECT_EQ(dueIDs({event}, world).size(), c.due ? 1 : 0);
    }
}

TEST(MeetingSchedule, DueOrderOneEventPerKeyAndPresentedKeys)
{
    // Two copies of one external meeting share the key: the copy whose id text sorts first wins.
    CalendarEvent copyB = meeting(0xB);
    // Both copies start 10 s before kNow. In upper case their ids read 0000000A… and 0000000B…, so
    // copyA sorts first and keeps the shared key.
    CalendarEvent copyA = meeting(0xA);
    copyA.id = QUuid(QStringLiteral("0000000a-0000-4000-8000-000000000000"));
    copyB.id = QUuid(QStringLiteral("0000000B-0000-4000-8000-000000000000"));
    copyA.externalUID = copyB.externalUID = QStringLiteral("shared@example.com");
    CalendarEvent later = meeting(3, -5);
    CalendarEvent earlier = meeting(4, -60);
    // Output runs by ascending start: earlier (-60 s), then the shared meeting (-10 s), then later
    // (-5 s). copyB is dropped as a duplicate key.
    EXPECT_EQ(dueIDs({later, copyB, earlier, copyA}), (QList<QUuid> {earlier.id, copyA.id, later.id}));

    // Equal starts order by upper-case id text.
    CalendarEvent x = meeting(20);
    CalendarEvent y = meeting(21);
    x.id = QUuid(QStringLiteral("f0000000-0000-4000-8000-000000000000"));
    y.id = QUuid(QStringLiteral("E0000000-0000-4000-8000-000000000000"));
    // Both start 10 s ago, and E… sorts before F…, so y comes first.
    EXPECT_EQ(dueIDs({x, y}), (QList<QUuid> {y.id, x.id}));

    // An event whose key is in the presented set is left out; the others still come back.
    EXPECT_EQ(dueIDs({later, earlier}, {}, {MeetingSchedule::key(earlier)}), QList<QUuid> {later.id});
}
