// Synchronising Google accounts.
//
// BM_SyncTwentyCalendars: one account with 20 selected calendars of 2,500 events each on the
// loopback fake Calendar API (pages of 250), synchronised for the first time into an empty local
// store. In each iteration, one after the other:
//   floor  fetch, decode and map the same 200 pages through the REST client, without merging
//   save   one save of the synchronised snapshot (50,000 events) into an empty store
//   goal   the whole synchronisation through GoogleCalendarService, its one save included
// and reports the medians and the median of goal / (floor + save) ("ratio").
//
// BM_MergeEventPages/<stored>/<delivered>: the event merge of one calendar's listing (half of it
// changes to stored events, half new events, in pages of 250) into a snapshot of <stored> events
// spread over 10 calendars. The snapshot is the working copy a synchronisation owns alone (after
// its first merge, which pays for copying the stored list once). The floor is the least such a
// merge must do: hash the snapshot's event ids and look up the delivered ones ("lookup_ms"), and
// move the new events into the list's room, which no one has touched yet ("room_ms", measured on a
// list made the same way with as many ready events). The merge also maps every delivered event,
// which the sync benchmark already counts in its floor; "map_ms" is that mapping alone,
// "ratio" = (merge - mapping) / floor, "ratio_with_mapping" = merge / floor and
// "ratio_to_lookup" = (merge - mapping) / lookup, against the lookup alone.

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/StableUUID.h"
#include "Platform/QtHTTPTransport.h"
#include "Services/GoogleCalendarService.h"
#include "Services/GoogleSyncEngine.h"
#include "Services/LocalCalendarService.h"
#include "Support/Json.h"

#include "BenchSupport.h"
#include "FakeGoogleCalendarServer.h"
#include "GoogleBenchSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

using namespace GoogleBenchSupport;

// An event shaped like the API's own: Tokyo times, a tenth all-day, guests, reminders, Meet links
// on some, the app's private properties, Japanese and Latin text.
QJsonObject wireEvent(const QString &eventID, int index, std::mt19937_64 &random)
{
    static const QStringList words = {QStringLiteral("設計"), QStringLiteral("レビュー"), QStringLiteral("定例"),
                                      QStringLiteral("Weekly"), QStringLiteral("Sync"), QStringLiteral("顧客")};
    const auto word = [&] { return words[static_cast<qsizetype>(random() % static_cast<quint64>(words.size()))]; };
    const int day = 1 + index % 28;
    QJsonObject event{{"id", eventID},
                      {"status", "confirmed"},
                      {"updated", QStringLiteral("2024-04-%1T09:30:00.123Z").arg(day, 2, 10, QLatin1Char('0'))},
                      {"summary", word() + QLatin1Char(' ') + word()},
                      {"description", QString(word() + QLatin1Char(' ')).repeated(12)},
                      {"location", QStringLiteral("会議室 %1").arg(index % 12)},
                      {"iCalUID", eventID + QStringLiteral("@google.com")}};
    if (index % 10 == 0) {
        event.insert("start", QJsonObject{{"date", QStringLiteral("2024-05-%1").arg(day, 2, 10, QLatin1Char('0'))}});
        event.insert("end", QJsonObject{{"date", QStringLiteral("2024-05-%1").arg(day + 1, 2, 10, QLatin1Char('0'))}});
    } else {
        const QString at = QStringLiteral("2024-05-%1T%2:%3:00+09:00").arg(day, 2, 10, QLatin1Char('0')).arg(8 + index % 10, 2, 10, QLatin1Char('0'));
        event.insert("start", QJsonObject{{"dateTime", at.arg(QStringLiteral("00"))}, {"timeZone", "Asia/Tokyo"}});
        event.insert("end", QJsonObject{{"dateTime", at.arg(QStringLiteral("45"))}, {"timeZone", "Asia/Tokyo"}});
    }
    QJsonArray attendees;
    for (int g = 0; g < static_cast<int>(random() % 4); ++g)
        attendees.append(QJsonObject{{"email", QStringLiteral("person%1@example.com").arg(g)},
                                     {"displayName", QStringLiteral("Person %1").arg(g)},
                                     {"responseStatus", g % 2 ? "accepted" : "needsAction"}});
    if (!attendees.isEmpty())
        event.insert("attendees", attendees);
    event.insert("reminders", QJsonObject{{"useDefault", false},
                                          {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}}});
    if (index % 4 == 0)
        event.insert("hangoutLink", "https://meet.google.com/abc-defg-hij");
    event.insert("extendedProperties",
                 QJsonObject{{"private", QJsonObject{{"sorvelGroupID", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}}}});
    return event;
}

constexpr int kCalendars = 20;
constexpr int kEventsPerCalendar = 2500;

QString calendarName(int index)
{
    return QStringLiteral("c%1@group.calendar.google.com").arg(index, 2, 10, QLatin1Char('0'));
}

FakeGoogleCalendarServer &twentyCalendars()
{
    ensureApplication();
    static FakeGoogleCalendarServer *server = [] {
        auto *fake = new FakeGoogleCalendarServer;
        std::mt19937_64 random(20u);
        for (int c = 0; c < kCalendars; ++c) {
            fake->addCalendar(QJsonObject{{"id", calendarName(c)}, {"summary", QStringLiteral("カレンダー %1").arg(c)},
                                          {"selected", true}, {"timeZone", "Asia/Tokyo"}});
            for (int i = 0; i < kEventsPerCalendar; ++i)
                fake->putEvent(calendarName(c), wireEvent(QStringLiteral("ev%1x%2").arg(c).arg(i), i, random));
        }
        return fake;
    }();
    return *server;
}

GoogleCalendarAPIClient clientFor(FakeGoogleCalendarServer &server)
{
    return GoogleCalendarAPIClient(std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(), {}, {},
                                   server.apiRoot());
}


void BM_SyncTwentyCalendars(benchmark::State &state)
{
    FakeGoogleCalendarServer &server = twentyCalendars();
    const QTimeZone tokyo("Asia/Tokyo");
    std::vector<double> floors, saves, goals, ratios;
    for (auto _ : state) {
        // Floor: the same pages fetched, decoded and mapped, nothing merged or stored.
        auto start = Clock::now();
        const GoogleCalendarAPIClient client = clientFor(server);
        qsizetype mapped = 0;
        for (int c = 0; c < kCalendars; ++c) {
            std::optional<QString> pageToken;
            do {
                const GoogleEventPage page = TestSupport::run(client.listEvents(calendarName(c), std::nullopt, pageToken));
                for (const GoogleEventDTO &record : page.events)
                    mapped += GoogleCalendarMapper::event(record, kAccountID, kAccountID, tokyo) ? 1 : 0;
                pageToken = page.nextPageToken;
            } while (pageToken);
        }
        const double floorMs = millisecondsSince(start);
        if (mapped != kCalendars * kEventsPerCalendar)
            state.SkipWithError("not every event mapped");

        // Goal: the synchronisation into an empty store, its save included.
        QTemporaryDir folder;
        auto local = std::make_shared<LocalCalendarService>(folder.filePath(QStringLiteral("state.json")));
        TestSupport::run(local->save(accountOnly()));
        GoogleCalendarService::IdentityActions actions;
        actions.makeAPIClient = [&server](QString) { return clientFor(server); };
        GoogleCalendarService service(local, std::move(actions));
        start = Clock::now();
        TestSupport::run(service.syncGoogleAccount(kAccountID));
        const double goalMs = millisecondsSince(start);
        const AppSnapshot synced = TestSupport::run(local->load()).snapshot;
        if (synced.events.size() != kCalendars * kEventsPerCalendar)
            state.SkipWithError("the sync did not store every event");

        // One save of the same snapshot into an empty store.
        QTemporaryDir other;
        LocalCalendarService fresh(other.filePath(QStringLiteral("state.json")));
        TestSupport::run(fresh.save(accountOnly()));
        start = Clock::now();
        TestSupport::run(fresh.save(synced));
        const double saveMs = millisecondsSince(start);

        floors.push_back(floorMs);
        saves.push_back(saveMs);
        goals.push_back(goalMs);
        ratios.push_back(goalMs / (floorMs + saveMs));
    }
    state.counters["floor_ms"] = median(floors);
    state.counters["save_ms"] = median(saves);
    state.counters["goal_ms"] = median(goals);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_SyncTwentyCalendars)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The event merge ---

struct MergeInput {
    AppSnapshot snapshot;
    CalendarSource calendar;
    QList<GoogleEventPage> pages;
    qsizetype delivered = 0;
    // The stored events of the merged calendar.
    qsizetype calendarEvents = 0;
};

const MergeInput &mergeInput(int stored, int delivered)
{
    static std::map<std::pair<int, int>, MergeInput> inputs;
    auto found = inputs.find({stored, delivered});
    if (found != inputs.end())
        return found->second;
    std::mt19937_64 random(static_cast<quint64>(stored) * 31 + static_cast<quint64>(delivered));
    MergeInput input;
    input.snapshot = accountOnly();
    const QTimeZone tokyo("Asia/Tokyo");
    for (int c = 0; c < 10; ++c) {
        CalendarSource calendar;
        calendar.id = QUuid::createUuidV5(kAccountID, calendarName(c));
        calendar.accountID = kAccountID;
        calendar.name = calendarName(c);
        calendar.colorHex = QStringLiteral("#4285F4");
        calendar.googleCalendarID = calendarName(c);
        input.snapshot.calendars.append(calendar);
        for (int i = 0; i < stored / 10; ++i) {
            const QString googleID = QStringLiteral("ev%1x%2").arg(c).arg(i);
            GoogleEventDTO record = GoogleEventDTO::fromJson(
                JsonDocument::parse(QJsonDocument(wireEvent(googleID, i, random)).toJson(QJsonDocument::Compact)).root());
            std::optional<CalendarEvent> event
                = GoogleCalendarMapper::event(record, QUuid::createUuidV5(calendar.id, googleID), calendar.id, tokyo);
            input.snapshot.events.append(*event);
        }
    }
    input.calendar = input.snapshot.calendars[1];
    input.calendarEvents = stored / 10;
    // Half of the delivered events change stored ones, half are new; pages of 250.
    QJsonArray items;
    const auto flush = [&](bool last) {
        QJsonObject body{{"kind", "calendar#events"}, {"timeZone", "Asia/Tokyo"}, {"items", items}};
        if (last)
            body.insert("nextSyncToken", "sync-next");
        else
            body.insert("nextPageToken", QStringLiteral("p%1").arg(input.pages.size()));
        input.pages.append(GoogleCalendarAPIClient::decodeEventPage(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        items = QJsonArray();
    };
    for (int i = 0; i < delivered; ++i) {
        const QString googleID = i % 2 ? QStringLiteral("new%1").arg(i) : QStringLiteral("ev0x%1").arg(i);
        items.append(wireEvent(googleID, i, random));
        if (items.size() == 250 && i + 1 < delivered)
            flush(false);
    }
    flush(true);
    input.delivered = delivered;
    return inputs.emplace(std::make_pair(stored, delivered), std::move(input)).first->second;
}

// Hashing every id of the snapshot and looking up every delivered one.
double lookupMilliseconds(const MergeInput &input)
{
    const auto start = Clock::now();
    QSet<QUuid> ids;
    ids.reserve(input.snapshot.events.size());
    for (const CalendarEvent &event : input.snapshot.events)
        ids.insert(event.id);
    qsizetype found = 0;
    for (const GoogleEventPage &page : input.pages)
        for (const GoogleEventDTO &record : page.events)
            found += ids.contains(QUuid::createUuidV5(input.calendar.id, *record.id)) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    return millisecondsSince(start);
}

// Moving the listing's new events (as many ready ones) into the untouched room of a list made like
// the merge's working copy.
double roomMilliseconds(const MergeInput &input, const QList<CalendarEvent> &ready)
{
    AppSnapshot other = input.snapshot;
    other.events.reserve(other.events.size() + input.delivered);
    QList<CalendarEvent> arrivals = ready;
    arrivals.detach();
    const auto start = Clock::now();
    for (CalendarEvent &event : arrivals)
        other.events.append(std::move(event));
    const double roomMs = millisecondsSince(start);
    benchmark::DoNotOptimize(other.events.size());
    return roomMs;
}

// The new events of the listing, ready to be moved; each measurement moves a copy of them.
QList<CalendarEvent> readyArrivals(const MergeInput &input)
{
    return input.snapshot.events.mid(0, input.delivered / 2);
}

// The mapping of the delivered events alone.
double mappingMilliseconds(const MergeInput &input, const QTimeZone &zone)
{
    const auto start = Clock::now();
    qsizetype mapped = 0;
    for (const GoogleEventPage &page : input.pages)
        for (const GoogleEventDTO &record : page.events)
            mapped += GoogleCalendarMapper::event(record, input.calendar.id, input.calendar.id, zone) ? 1 : 0;
    benchmark::DoNotOptimize(mapped);
    return millisecondsSince(start);
}

void BM_MergeEventPages(benchmark::State &state)
{
    ensureApplication();
    const MergeInput &input = mergeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QTimeZone tokyo("Asia/Tokyo");
    std::vector<double> lookups, floors, goals, maps, rooms, ratios, ratiosWithMapping, ratiosToLookup;
    const QList<CalendarEvent> ready = readyArrivals(input);
    for (auto _ : state) {
        const double lookupMs = lookupMilliseconds(input);

        // Goal: the merge as synchronisation runs it, on the working snapshot it owns alone (with
        // the room a list keeps after growing).
        AppSnapshot shared = input.snapshot;
        shared.events.reserve(shared.events.size() + input.delivered);
        auto start = Clock::now();
        GoogleSyncMergeResult result = GoogleSyncEngine::mergingEventPages(
            input.pages, input.calendar, tokyo, GoogleSyncMode::incremental, Date(0), std::move(shared));
        const double goalMs = millisecondsSince(start);
        benchmark::DoNotOptimize(result.snapshot.events.size());
        if (result.snapshot.events.size() != input.snapshot.events.size() + input.delivered / 2)
            state.SkipWithError("unexpected merge result");

        const double mapMs = mappingMilliseconds(input, tokyo);

        result = {};
        const double roomMs = roomMilliseconds(input, ready);

        const double floorMs = lookupMs + roomMs;
        lookups.push_back(lookupMs);
        floors.push_back(floorMs);
        goals.push_back(goalMs);
        maps.push_back(mapMs);
        rooms.push_back(roomMs);
        ratios.push_back((goalMs - mapMs) / floorMs);
        ratiosWithMapping.push_back(goalMs / floorMs);
        ratiosToLookup.push_back((goalMs - mapMs) / lookupMs);
    }
    state.counters["lookup_ms"] = median(lookups);
    state.counters["floor_ms"] = median(floors);
    state.counters["goal_ms"] = median(goals);
    state.counters["map_ms"] = median(maps);
    state.counters["room_ms"] = median(rooms);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_with_mapping"] = median(ratiosWithMapping);
    state.counters["ratio_to_lookup"] = median(ratiosToLookup);
}

BENCHMARK(BM_MergeEventPages)
    ->Unit(benchmark::kMillisecond)
    ->Args({25'000, 2'500})
    ->Args({50'000, 5'000})
    ->Args({100'000, 10'000})
    ->Args({100'000, 2'500})
    ->Args({100'000, 5'000})
    ->Iterations(10);

// The least the first merge of this listing must do (changes of stored events and new events,
// each key delivered once, nothing deleted), written out directly: copy the shared event list
// once, with room for the new events; key the calendar's stored events by Google id; map every
// delivery into the place of the stored event it changes, or append it under its stable id. The
// app's own fields, which these stored events do not carry, are not carried over.
QList<CalendarEvent> leastFirstMerge(const MergeInput &input, const QTimeZone &zone)
{
    QList<CalendarEvent> events = input.snapshot.events;
    events.reserve(events.size() + input.delivered);
    const QUuid &calendarID = input.calendar.id;
    // The keys are views of the stored texts, which the input's own list keeps alive when an event
    // is replaced.
    QHash<QStringView, qsizetype> stored;
    stored.reserve(input.calendarEvents);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const CalendarEvent &event = std::as_const(events).at(i);
        if (event.calendarID == calendarID && event.googleEventID)
            stored.insert(*event.googleEventID, i);
    }
    for (const GoogleEventPage &page : input.pages) {
        for (const GoogleEventDTO &record : page.events) {
            const auto found = stored.constFind(QStringView(*record.id));
            if (found != stored.cend()) {
                CalendarEvent &target = events[*found];
                target = *GoogleCalendarMapper::event(record, target.id, calendarID, zone);
            } else {
                const QUuid id = stableUUID(calendarID, *record.id);
                events.append(*GoogleCalendarMapper::event(record, id, calendarID, zone));
            }
        }
    }
    return events;
}

// BM_FirstMergeEventPages: the same merge as the first of a synchronisation, whose event list is
// still shared with the store's copy, against the least that merge must do ("floor_ms",
// leastFirstMerge, whose events must equal the merge's), one after the other in turn, each from a
// settled heap (an even number of iterations, so each goes first as often); "ratio" = goal / floor.
// "copy_ms" is the copy of the shared list with room alone, which both do.
void BM_FirstMergeEventPages(benchmark::State &state)
{
    ensureApplication();
    const MergeInput &input = mergeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QTimeZone tokyo("Asia/Tokyo");
    std::vector<double> copies, floors, goals, ratios;
    BenchSupport::TurnAbout turnAbout;
    for (auto _ : state) {
        {
            AppSnapshot copied = input.snapshot;
            BenchSupport::settleHeap();
            const auto start = Clock::now();
            copied.events.reserve(copied.events.size() + input.delivered);
            copies.push_back(millisecondsSince(start));
        }

        double goalMs = 0, floorMs = 0;
        GoogleSyncMergeResult result;
        QList<CalendarEvent> least;
        const auto goal = [&] {
            BenchSupport::settleHeap();
            const auto start = Clock::now();
            result = GoogleSyncEngine::mergingEventPages(input.pages, input.calendar, tokyo,
                                                         GoogleSyncMode::incremental, Date(0),
                                                         AppSnapshot(input.snapshot));
            goalMs = millisecondsSince(start);
        };
        const auto floor = [&] {
            BenchSupport::settleHeap();
            const auto start = Clock::now();
            least = leastFirstMerge(input, tokyo);
            floorMs = millisecondsSince(start);
        };
        turnAbout(goal, floor);
        if (result.snapshot.events.size() != input.snapshot.events.size() + input.delivered / 2)
            state.SkipWithError("unexpected merge result");
        else if (least != result.snapshot.events)
            state.SkipWithError("the floor did not merge the listing as the merge did");
        goals.push_back(goalMs);
        floors.push_back(floorMs);
        ratios.push_back(goalMs / floorMs);
    }
    state.counters["copy_ms"] = median(copies);
    state.counters["floor_ms"] = median(floors);
    state.counters["goal_ms"] = median(goals);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_FirstMergeEventPages)->Unit(benchmark::kMillisecond)->Args({100'000, 10'000})->Iterations(10);

} // namespace
