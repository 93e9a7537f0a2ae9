// Writing an event group to Google.
//
// BM_CreateGroupOnThreeGoogleCalendars/<stored events>: one event saved to three Google calendars
// of one account on the loopback fake Calendar API, over a local store holding <stored events>.
// In each iteration, one after the other:
//   floor  the three inserts of the same kind of bodies sent through the REST client directly
//   save   one save through the local service of a snapshot with three more events
//   goal   GoogleCalendarService::createEvents of the group: the three inserts, the mapping of
//          their answers and one local save
// and reports the medians, "ratio" = goal / floor and "ratio_with_save" = goal / (floor + save).

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarMapper.h"
#include "Platform/QtHTTPTransport.h"
#include "Services/GoogleCalendarService.h"
#include "Services/LocalCalendarService.h"

#include "FakeGoogleCalendarServer.h"
#include "GoogleBenchSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace GoogleBenchSupport;

const QStringList kCalendars = {QStringLiteral("work"), QStringLiteral("team@group.calendar.google.com"),
                                QStringLiteral("family@group.calendar.google.com")};

CalendarEvent copyOf(const QUuid &groupID, const QUuid &calendarID, int serial)
{
    CalendarEvent event;
    event.id = QUuid::createUuid();
    event.groupID = groupID;
    event.title = QStringLiteral("設計レビュー %1").arg(serial);
    event.start = Date::fromSecondsSince1970(1714525200 + 3600.0 * (serial % 200));
    event.end = event.start.addingTimeInterval(3600);
    event.calendarID = calendarID;
    event.location = QStringLiteral("会議室 A");
    event.notes = QStringLiteral("議題: 進捗の確認と次の四半期の計画");
    event.guests = {Guest{QUuid::createUuid(), QStringLiteral("佐藤"), QStringLiteral("sato@example.com"), GuestStatus::pending}};
    event.notifications = {10};
    return event;
}

// The account, its three calendars and `count` stored events spread over them.
AppSnapshot storedSnapshot(int count, QList<QUuid> &calendarIDs)
{
    AppSnapshot snapshot = accountOnly();
    calendarIDs.clear();
    for (const QString &googleID : kCalendars) {
        CalendarSource calendar;
        calendar.id = QUuid::createUuidV5(kAccountID, googleID);
        calendar.accountID = kAccountID;
        calendar.name = googleID;
        calendar.colorHex = QStringLiteral("#4285F4");
        calendar.googleCalendarID = googleID;
        calendar.googleTimeZoneIdentifier = QStringLiteral("Asia/Tokyo");
        snapshot.calendars.append(calendar);
        calendarIDs.append(calendar.id);
    }
    for (int i = 0; i < count; ++i) {
        CalendarEvent event = copyOf(QUuid::createUuid(), calendarIDs[i % 3], i);
        event.googleEventID = QStringLiteral("stored%1").arg(i);
        event.googleETag = QStringLiteral("\"%1\"").arg(i);
        event.googleUpdatedAt = Date(736'000'000);
        snapshot.events.append(event);
    }
    return snapshot;
}

void BM_CreateGroupOnThreeGoogleCalendars(benchmark::State &state)
{
    ensureApplication();
    FakeGoogleCalendarServer server;
    for (const QString &googleID : kCalendars)
        server.addCalendar(QJsonObject{{"id", googleID}, {"summary", googleID}, {"selected", true}, {"timeZone", "Asia/Tokyo"}});
    const auto client = [&server] {
        return GoogleCalendarAPIClient(std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(), {},
                                       {}, server.apiRoot());
    };

    QList<QUuid> calendarIDs;
    const AppSnapshot initial = storedSnapshot(static_cast<int>(state.range(0)), calendarIDs);
    QTemporaryDir folder;
    auto local = std::make_shared<LocalCalendarService>(folder.filePath(QStringLiteral("state.json")));
    TestSupport::run(local->save(initial));
    GoogleCalendarService::IdentityActions actions;
    actions.makeAPIClient = [client](QString) { return client(); };
    GoogleCalendarService service(local, std::move(actions));

    QTemporaryDir otherFolder;
    LocalCalendarService other(otherFolder.filePath(QStringLiteral("state.json")));
    TestSupport::run(other.save(initial));
    AppSnapshot otherSnapshot = initial;

    const QTimeZone tokyo("Asia/Tokyo");
    std::vector<double> floors, saves, goals, ratios, ratiosWithSave;
    int serial = 0;
    for (auto _ : state) {
        // Floor: three inserts straight through the client.
        const QUuid floorGroup = QUuid::createUuid();
        auto start = Clock::now();
        const GoogleCalendarAPIClient direct = client();
        for (int c = 0; c < 3; ++c) {
            const CalendarEvent event = copyOf(floorGroup, calendarIDs[c], ++serial);
            TestSupport::run(direct.insertEvent(kCalendars[c], GoogleCalendarMapper::insertRequest(event, tokyo, std::nullopt)));
        }
        const double floorMs = millisecondsSince(start);

        // One local save of three more events.
        for (int c = 0; c < 3; ++c)
            otherSnapshot.events.append(copyOf(QUuid::createUuid(), calendarIDs[c], ++serial));
        start = Clock::now();
        TestSupport::run(other.save(otherSnapshot));
        const double saveMs = millisecondsSince(start);

        // Goal: the group written through the service.
        const QUuid group = QUuid::createUuid();
        QList<CalendarEvent> events;
        for (int c = 0; c < 3; ++c)
            events.append(copyOf(group, calendarIDs[c], ++serial));
        const qsizetype before = server.eventCount(kCalendars[0]);
        start = Clock::now();
        TestSupport::run(service.createEvents(events));
        const double goalMs = millisecondsSince(start);
        if (server.eventCount(kCalendars[0]) != before + 1)
            state.SkipWithError("the group did not reach Google");

        floors.push_back(floorMs);
        saves.push_back(saveMs);
        goals.push_back(goalMs);
        ratios.push_back(goalMs / floorMs);
        ratiosWithSave.push_back(goalMs / (floorMs + saveMs));
    }
    state.counters["floor_ms"] = median(floors);
    state.counters["save_ms"] = median(saves);
    state.counters["goal_ms"] = median(goals);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_with_save"] = median(ratiosWithSave);
}
BENCHMARK(BM_CreateGroupOnThreeGoogleCalendars)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
