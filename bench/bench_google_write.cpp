// Writing an event group to Google through the app store, as the user does.
//
// BM_{Create,Update,Delete}GroupOnThreeGoogleCalendars/<stored events>: an AppStore over the
// Google calendar service over a local store holding <stored events>, with one account of three
// calendars on the loopback fake Calendar API. Each iteration creates a group on the three
// calendars (the editor's save of a new event), moves it to another title and time (the editor's
// save of the group) and deletes it; the benchmark's own step is measured:
//   floor  the same three requests sent through the REST client directly, for events of their own
//          (inserts; patches of the title and times; deletes)
//   save   one save through a local service of its own of a snapshot holding the same events,
//          with those three events added, changed or removed
//   goal   the store's call, from the call until it answers: its change shown, the three requests,
//          the answers taken in and stored
// and reports the medians: floor_ms, save_ms, goal_ms, ratio = goal / floor, ratio_with_save =
// goal / (floor + save), and the longest UI-thread steps during the goal (ui_ms, ui_max_ms,
// ui_cpu_ms, ui_cpu_max_ms; see StallProbe.h).

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarMapper.h"
#include "Models/EventDraft.h"
#include "Platform/QtHTTPTransport.h"
#include "Services/GoogleCalendarService.h"
#include "Services/LocalCalendarService.h"
#include "Stores/AppStore.h"
#include "Support/CalendarContext.h"

#include "FakeGoogleCalendarServer.h"
#include "GoogleBenchSupport.h"
#include "StallProbe.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using namespace GoogleBenchSupport;
using namespace BenchStalls;
using TestSupport::run;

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

// What the move changes: the title and the times.
void moved(CalendarEvent &event, int serial)
{
    event.title = QStringLiteral("設計レビュー（変更） %1").arg(serial);
    event.start = event.start.addingTimeInterval(1800);
    event.end = event.end.addingTimeInterval(1800);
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

enum class Step { create, update, remove };

void runGroupWrite(benchmark::State &state, Step measured)
{
    ensureApplication();
    FakeGoogleCalendarServer server;
    for (const QString &googleID : kCalendars)
        server.addCalendar(QJsonObject{{"id", googleID}, {"summary", googleID}, {"selected", true}, {"timeZone", "Asia/Tokyo"}});
    const auto client = [&server] {
        return GoogleCalendarAPIClient(std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(), {},
                                       {}, server.apiRoot());
    };

    const int count = static_cast<int>(state.range(0));
    QList<QUuid> calendarIDs;
    const AppSnapshot initial = storedSnapshot(count, calendarIDs);
    QTemporaryDir folder;
    auto local = std::make_shared<LocalCalendarService>(folder.filePath(QStringLiteral("state.json")));
    run(local->save(initial));
    GoogleCalendarService::IdentityActions actions;
    actions.makeAPIClient = [client](QString) { return client(); };
    auto service = std::make_shared<GoogleCalendarService>(local, std::move(actions));
    const CalendarContext calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    AppStore store(service, service, QString(), calendar);
    run(store.load());
    if (store.events().size() != count) {
        state.SkipWithError("load failed");
        return;
    }

    QTemporaryDir otherFolder;
    LocalCalendarService other(otherFolder.filePath(QStringLiteral("state.json")));
    run(other.save(initial));
    AppSnapshot otherSnapshot = initial;

    const QTimeZone tokyo("Asia/Tokyo");
    StallProbe probe;
    UiSteps steps;
    std::vector<double> floors, saves, goals, ratios, ratiosWithSave;
    int serial = 0;
    // Runs one step of a chain; the measured one is timed (and, for the store, probed).
    const auto stepOf = [&](Step step, bool probed, const std::function<void()> &call) {
        const bool timed = step == measured;
        if (timed && probed)
            probe.start();
        const Clock::time_point start = Clock::now();
        call();
        const double elapsed = millisecondsSince(start);
        if (timed && probed)
            probe.stop();
        return timed ? elapsed : 0.0;
    };

    for (auto _ : state) {
        // Floor: the three requests of each step straight through the client.
        const GoogleCalendarAPIClient direct = client();
        const QUuid floorGroup = QUuid::createUuid();
        QList<CalendarEvent> floorEvents;
        for (int c = 0; c < 3; ++c)
            floorEvents.append(copyOf(floorGroup, calendarIDs[c], ++serial));
        QList<GoogleEventDTO> answers;
        double floorMs = stepOf(Step::create, false, [&] {
            for (int c = 0; c < 3; ++c)
                answers.append(run(direct.insertEvent(kCalendars[c],
                                                      GoogleCalendarMapper::insertRequest(floorEvents[c], tokyo, std::nullopt))));
        });
        floorMs += stepOf(Step::update, false, [&] {
            for (int c = 0; c < 3; ++c) {
                CalendarEvent changed = floorEvents[c];
                moved(changed, serial);
                changed.googleETag = answers[c].etag;
                answers[c] = run(direct.updateEvent(
                    kCalendars[c], *answers[c].id,
                    GoogleCalendarMapper::patch(changed, tokyo, {GoogleEventPatchField::summary, GoogleEventPatchField::timing},
                                                std::nullopt)));
            }
        });
        floorMs += stepOf(Step::remove, false, [&] {
            for (int c = 0; c < 3; ++c)
                run(direct.deleteEvent(kCalendars[c], *answers[c].id, answers[c].etag));
        });

        // Save: the same three events added, changed and removed in a local store of its own.
        const qsizetype held = otherSnapshot.events.size();
        double saveMs = stepOf(Step::create, false, [&] {
            otherSnapshot.events.append(floorEvents);
            run(other.save(otherSnapshot));
        });
        saveMs += stepOf(Step::update, false, [&] {
            for (qsizetype i = held; i < otherSnapshot.events.size(); ++i)
                moved(otherSnapshot.events[i], serial);
            run(other.save(otherSnapshot));
        });
        saveMs += stepOf(Step::remove, false, [&] {
            otherSnapshot.events.resize(held);
            run(other.save(otherSnapshot));
        });

        // Goal: the group created, moved and deleted through the store.
        EventDraft draft;
        draft.title = QStringLiteral("設計レビュー %1").arg(++serial);
        draft.start = Date::fromSecondsSince1970(1714525200 + 3600.0 * (serial % 200));
        draft.end = draft.start.addingTimeInterval(3600);
        draft.calendarIDs = calendarIDs;
        draft.location = QStringLiteral("会議室 A");
        draft.notes = QStringLiteral("議題: 進捗の確認と次の四半期の計画");
        draft.guests = {Guest{QUuid::createUuid(), QStringLiteral("佐藤"), QStringLiteral("sato@example.com"), GuestStatus::pending}};
        draft.notifications = {10};
        const qsizetype before = server.eventCount(kCalendars[0]);
        bool done = true;
        double goalMs = stepOf(Step::create, true, [&] { done = run(store.saveEvent(draft, std::nullopt)) && done; });
        if (!done || server.eventCount(kCalendars[0]) != before + 1 || store.events().size() != count + 3) {
            state.SkipWithError("the group did not reach Google");
            return;
        }
        const CalendarEvent target = store.events()[count];
        EventDraft edit(target, calendarIDs, calendar);
        edit.title = QStringLiteral("設計レビュー（変更） %1").arg(serial);
        edit.start = target.start.addingTimeInterval(1800);
        edit.end = target.end.addingTimeInterval(1800);
        goalMs += stepOf(Step::update, true, [&] { done = run(store.saveEvent(edit, target.id)) && done; });
        goalMs += stepOf(Step::remove, true, [&] { done = run(store.deleteEvent(target.id)) && done; });
        steps.add(probe);
        if (!done || server.eventCount(kCalendars[0]) != before || store.events().size() != count) {
            state.SkipWithError("the group was not changed or deleted at Google");
            return;
        }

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
    steps.report(state);
}

void BM_CreateGroupOnThreeGoogleCalendars(benchmark::State &state)
{
    runGroupWrite(state, Step::create);
}

void BM_UpdateGroupOnThreeGoogleCalendars(benchmark::State &state)
{
    runGroupWrite(state, Step::update);
}

void BM_DeleteGroupOnThreeGoogleCalendars(benchmark::State &state)
{
    runGroupWrite(state, Step::remove);
}

} // namespace

BENCHMARK(BM_CreateGroupOnThreeGoogleCalendars)->Arg(2'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateGroupOnThreeGoogleCalendars)->Arg(2'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DeleteGroupOnThreeGoogleCalendars)->Arg(2'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);
