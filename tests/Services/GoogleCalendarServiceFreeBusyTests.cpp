/*
 * Tests the service's free/busy query, which joins busy intervals from stored local events with
 * the busy periods Google reports per calendar over a window, and can leave out one edited group.
 * Google events that cover part of a reported period come back as their own intervals. Any part
 * left uncovered comes back as a period with a derived id. Calendars are asked for in POST batches
 * of at most fifty. A failing account, calendar or answer fails the whole query.
 */
#include "GoogleServiceFixture.h"

#include "Google/StableUUID.h"
#include "Services/GoogleBusyReconciliation.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace GoogleServiceTesting;
using namespace GoogleSyncTestData;
using Fixtures::id;
using TestSupport::run;
using Kind = GoogleCalendarServiceError::Kind;

namespace {

// 2024-05-01 10:00 to 12:00 in Tokyo.
const DateInterval kWindow{Date::fromSecondsSince1970(1714525200), Date::fromSecondsSince1970(1714532400)};

// Offsets from the first second of 2024-05-01 in Tokyo, since kWindow starts 36000 seconds after
// that base. For example, tokyo(9, 30) is the base plus 34200, half an hour before the window.
Date tokyo(int hour, int minute = 0)
{
    return Date::fromSecondsSince1970(1714489200 + hour * 3600 + minute * 60);
}

QJsonObject timed(const QString &eventID, int fromHour, int fromMinute, int toHour, int toMinute,
                  const QString &transparency = QStringLiteral("opaque"))
{
    // Pads both fields to two digits, so at(9, 5) gives 2024-05-01T09:05:00+09:00, the same
    // instant tokyo(9, 5) builds.
    const auto at = [](int h, int m) {
        return QStringLiteral("2024-05-01T%1:%2:00+09:00").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    };
    // Defaults to opaque; the first test passes transparent for event c, which then leaves a
    // Google period uncovered.
    return QJsonObject{{"id", eventID},
                       {"transparency", transparency},
                       {"start", QJsonObject{{"dateTime", at(fromHour, fromMinute)}}},
                       {"end", QJsonObject{{"dateTime", at(toHour, toMinute)}}}};
}

} // namespace

class GoogleCalendarServiceFreeBusy : public GoogleServiceFixture {
protected:
    // Local events: busy 09:30-10:30, free 10:00-11:00, ending at the window's start, and one of the
    // edited group.
    void addLocalEvents()
    {
        AppSnapshot snapshot = stored();
        CalendarEvent busy = storedEvent(id(700), CalendarSource::sorvel().id, std::nullopt);
        busy.start = tokyo(9, 30);
        busy.end = tokyo(10, 30);
        // Overlaps the window but is marked free, and neither query reports it.
        CalendarEvent free = busy;
        free.id = id(701);
        free.availability = Availability::free;
        // Ends exactly where the window starts and is reported by neither query, so touching the
        // start is not overlap.
        CalendarEvent before = busy;
        before.id = id(702);
        before.start = tokyo(9);
        before.end = tokyo(10);
        // Belongs to group 999, which the first query leaves out; the query without an excluded
        // group counts it, giving two intervals.
        CalendarEvent edited = busy;
        edited.id = id(703);
        edited.groupID = id(999);
        // Starts after it ends, and neither query reports it.
        CalendarEvent backwards = busy;
        backwards.id = id(704);
        backwards.start = tokyo(11);
        backwards.end = tokyo(10);
        snapshot.events.append({busy, free, before, edited, backwards});
        run(local->save(snapshot));
    }
};

TEST_F(GoogleCalendarServiceFreeBusy, LocalEventsAndGooglePeriodsAreJoined)
{
    addLocalEvents();
    FakeGoogleCalendarServer &google = addAccount(id(1), QStringLiteral("sub-1"), {listEntry("primary", "P"), listEntry("team", "T")});
    // primary: 10:00-11:00 covered by two listed events (one of the edited group); 11:30-12:30 not covered.
    google.putEvent(QStringLiteral("primary"), timed("a", 9, 30, 10, 30));
    google.putEvent(QStringLiteral("primary"), timed("b", 10, 30, 11, 0));
    google.putEvent(QStringLiteral("primary"), timed("c", 11, 30, 11, 45, QStringLiteral("transparent")));
    // Periods are given in UTC. 01:00Z–02:00Z is 10:00–11:00 in Tokyo, covered by the opaque
    // events a and b. 02:30Z–03:30Z is 11:30–12:30, where only the transparent c lies. The
    // fractional-seconds form of the second start is read like the plain form.
    google.setBusy(QStringLiteral("primary"), {{"2024-05-01T01:00:00Z", "2024-05-01T02:00:00Z"},
                                               {"2024-05-01T02:30:00.000Z", "2024-05-01T03:30:00Z"}});
    run(service->syncGoogleAccount(id(1)));
    const QUuid primary = calendarNamed(QStringLiteral("primary"))->id;
    const QUuid team = calendarNamed(QStringLiteral("team"))->id;
    // Event "b" belongs to the group being edited.
    AppSnapshot snapshot = stored();
    // After this, b sits in the excluded group. It is left out of the result, yet 10:30–11:00 does
    // not come back as an uncovered period, so an excluded event still accounts for the part it
    // covers.
    for (CalendarEvent &event : snapshot.events)
        if (event.googleEventID == QStringLiteral("b"))
            event.groupID = id(999);
    run(local->save(snapshot));

    // id(555) matches no calendar and adds nothing without failing. team has no busy periods.
    const QList<CalendarBusyInterval> busy
        = run(service->freeBusy({CalendarSource::sorvel().id, primary, team, id(555)}, kWindow, id(999)));
    const QUuid eventA = stableUUID(primary, QStringLiteral("a"));
    const DateInterval uncovered{tokyo(11, 30), tokyo(12)};
    // Local intervals come first, then Google events, then uncovered periods. Event intervals keep
    // their own bounds, so 700 and a both start at 9:30. The uncovered 11:30–12:30 period is cut
    // to 12:00, the window's end.
    EXPECT_EQ(busy, (QList<CalendarBusyInterval>{
                        {id(700), CalendarSource::sorvel().id, {tokyo(9, 30), tokyo(10, 30)}},
                        {eventA, primary, {tokyo(9, 30), tokyo(10, 30)}},
                        {GoogleBusyReconciliation::busyPeriodID(primary, uncovered), primary, uncovered},
                    }));

    // Without an excluded group every group counts.
    const QList<CalendarBusyInterval> all = run(service->freeBusy({CalendarSource::sorvel().id}, kWindow, std::nullopt));
    EXPECT_EQ(all.size(), 2);
    // An empty calendar set yields no intervals.
    EXPECT_TRUE(run(service->freeBusy({}, kWindow, std::nullopt)).isEmpty());
}

TEST_F(GoogleCalendarServiceFreeBusy, OneRequestPerFiftyCalendars)
{
    QList<GoogleCalendarListEntryDTO> entries;
    for (int i = 0; i < 120; ++i)
        entries.append(listEntry(QStringLiteral("c%1").arg(i), QStringLiteral("C%1").arg(i), false));
    FakeGoogleCalendarServer &google = addAccount(id(1), QStringLiteral("sub-1"), entries);
    run(service->syncGoogleAccount(id(1)));
    QSet<QUuid> calendars;
    for (const CalendarSource &calendar : stored().calendars)
        calendars.insert(calendar.id);
    // Drops the sync's requests so only the free/busy POSTs are counted.
    google.http().clearRequests();

    EXPECT_TRUE(run(service->freeBusy(calendars, kWindow, std::nullopt)).isEmpty());
    QList<qsizetype> batches;
    for (const FakeHttpServer::Request &request : google.http().requests("POST", "/calendar/v3/freeBusy"))
        batches.append(QJsonDocument::fromJson(request.body).object().value("items").toArray().size());
    // 120 Google calendars in batches of at most fifty give 50, 50 and the remaining 20.
    EXPECT_EQ(batches, (QList<qsizetype>{50, 50, 20}));
}

TEST_F(GoogleCalendarServiceFreeBusy, AFailingAccountFailsTheQuery)
{
    // Each case arranges one fault after a normal sync. kind is the expected error; status, when
    // set, is the sync status account 1 must end with.
    struct Case {
        const char *name;
        std::function<void(GoogleServiceFixture &, FakeGoogleCalendarServer &)> arrange;
        Kind kind;
        std::optional<GoogleSyncStatus> status;
    };
    const Case cases[] = {
        {"a period that ends where it starts",
         [](GoogleServiceFixture &, FakeGoogleCalendarServer &g) {
             // A zero-length period is a malformed answer and fails the query.
             g.setBusy(QStringLiteral("primary"), {{"2024-05-01T01:00:00Z", "2024-05-01T01:00:00Z"}});
         },
         Kind::syncFailed, std::nullopt},
        {"a calendar refused in the answer",
         [](GoogleServiceFixture &, FakeGoogleCalendarServer &g) { g.setFreeBusyError(QStringLiteral("primary"), "notFound"); },
         Kind::syncFailed, std::nullopt},
        {"authorization refused",
         [](GoogleServiceFixture &, FakeGoogleCalendarServer &g) { g.setAcceptedToken(QStringLiteral("another")); },
         Kind::reconnectRequired, GoogleSyncStatus::reconnectRequired},
        {"second account without a subject",
         [](GoogleServiceFixture &f, FakeGoogleCalendarServer &) {
             AppSnapshot snapshot = f.stored();
             // Account 2 exists only locally, with no subject behind its calendar.
             Account local = Fixtures::account(id(2), AccountKind::work);
             snapshot.accounts.append(local);
             snapshot.calendars.append(googleCalendar(id(20), id(2), QStringLiteral("orphan")));
             TestSupport::run(f.local->save(snapshot));
         },
         Kind::reconnectRequired, std::nullopt},
        {"a Google calendar without account",
         [](GoogleServiceFixture &f, FakeGoogleCalendarServer &) {
             AppSnapshot snapshot = f.stored();
             CalendarSource calendar = googleCalendar(id(20), id(2), QStringLiteral("lost"));
             // Clearing accountID leaves a Google calendar that no account owns.
             calendar.accountID.reset();
             snapshot.calendars.append(calendar);
             TestSupport::run(f.local->save(snapshot));
         },
         Kind::accountNotFound, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case a fresh fixture, so one case's fault cannot leak
        // into the next.
        TearDown();
        SetUp();
        FakeGoogleCalendarServer &google = addAccount(id(1), QStringLiteral("sub-1"), {listEntry("primary", "P")});
        run(service->syncGoogleAccount(id(1)));
        c.arrange(*this, google);
        QSet<QUuid> calendars;
        for (const CalendarSource &calendar : stored().calendars)
            calendars.insert(calendar.id);
        const auto error = failure<GoogleCalendarServiceError>(service->freeBusy(calendars, kWindow, std::nullopt));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        if (c.status) {
            EXPECT_EQ(status(id(1)), *c.status);
        }
        // Only the subject-less case expects reconnectRequired without a status. It checks that
        // the error names account 2 and that account 1 was still queried.
        if (c.kind == Kind::reconnectRequired && !c.status) {
            EXPECT_EQ(error->accountID(), id(2));
            EXPECT_FALSE(google.http().requests("POST", "/calendar/v3/freeBusy").isEmpty()); // the first account was asked
        }
    }
}
