// Reading Google Calendar listings. A generated page of 2,500 events shaped like the API's own
// (timed events in Tokyo with offsets, a tenth all-day, guests, reminders, Meet links, the app's
// private properties, Japanese and Latin text) is decoded, then decoded and mapped to events.
// BM_Floor_ParsePage is the floor: simdjson parsing the same bytes into its DOM and nothing else.
// BM_ListTenThousandThroughFake lists 10,000 events from the loopback fake Calendar API in pages
// of 250 through the real QNetworkAccessManager transport; BM_Floor_FetchPages fetches the same
// 40 page bodies with the transport alone (no token, no decoding).

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarMapper.h"
#include "Platform/QtHTTPTransport.h"
#include "Support/Json.h"

#include "FakeGoogleCalendarServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <random>

namespace {

QCoreApplication &application()
{
    // QCoreApplication requires argc and argv to stay valid for its whole life, so they are
    // statics alongside the application, which is built on the first call only.
    static int argc = 1;
    static char name[] = "bench_google";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs a coroutine to completion on a local event loop and returns its value. The wrapper stores
// the result and then quits the loop. If the task finishes while the wrapper is first called, the
// result is already set, so exec is skipped; otherwise it would wait with nothing left to quit it.
// Keeping `running` alive holds the wrapper's frame for as long as the loop runs.
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto wrapper = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        result.emplace(co_await inner);
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!result)
        loop.exec();
    return std::move(*result);
}

// Builds one API-shaped event. It is deterministic for a given index and generator state, because
// the random draws always come in the same order: summary words, description word, hour, guest
// count, then the Meet roll.
QJsonObject generatedEvent(int index, std::mt19937_64 &random)
{
    static const QStringList words = {QStringLiteral("設計"), QStringLiteral("レビュー"), QStringLiteral("定例"),
                                      QStringLiteral("Weekly"), QStringLiteral("Sync"), QStringLiteral("顧客"),
                                      QStringLiteral("Planning"), QStringLiteral("打ち合わせ")};
    const auto word = [&] { return words[static_cast<qsizetype>(random() % static_cast<quint64>(words.size()))]; };
    // Spreads events over days 1 to 28, so the all-day end of day + 1 reaches at most 29 and stays
    // inside May. For example, index 30 gives day 3.
    const int day = 1 + index % 28;
    const int hour = 8 + static_cast<int>(random() % 10);
    // The etag, id and iCalUID differ per index. The id is zero-padded to six digits, so index 42
    // gives "ev000042abcdefghijk".
    QJsonObject event{{"kind", "calendar#event"},
                      {"etag", QStringLiteral("\"%1\"").arg(3181161784712000 + index)},
                      {"id", QStringLiteral("ev%1abcdefghijk").arg(index, 6, 10, QLatin1Char('0'))},
                      {"status", "confirmed"},
                      {"htmlLink", "https://www.google.com/calendar/event?eid=abc"},
                      {"created", "2024-04-01T00:00:00.000Z"},
                      {"updated", QStringLiteral("2024-04-%1T09:30:00.123Z").arg(day, 2, 10, QLatin1Char('0'))},
                      {"summary", word() + QLatin1Char(' ') + word()},
                      {"description", QString(word() + QLatin1Char(' ')).repeated(20)},
                      {"location", QStringLiteral("会議室 %1").arg(index % 12)},
                      {"iCalUID", QStringLiteral("ev%1@google.com").arg(index)},
                      {"sequence", 0}};
    // Every tenth index, starting with 0, is all-day with date-only bounds and transparent. The
    // rest are timed in Tokyo.
    if (index % 10 == 0) {
        event.insert("start", QJsonObject{{"date", QStringLiteral("2024-05-%1").arg(day, 2, 10, QLatin1Char('0'))}});
        event.insert("end", QJsonObject{{"date", QStringLiteral("2024-05-%1").arg(day + 1, 2, 10, QLatin1Char('0'))}});
        event.insert("transparency", "transparent");
    } else {
        // The first arg fills only %1, leaving %2 and %3 for each bound. Day 5 at hour 9 gives a
        // start of "2024-05-05T09:00:00+09:00" and an end at 09:45.
        const QString at = QStringLiteral("2024-05-%1T%2:%3:00+09:00").arg(day, 2, 10, QLatin1Char('0'));
        event.insert("start", QJsonObject{{"dateTime", at.arg(hour, 2, 10, QLatin1Char('0')).arg(QStringLiteral("00"))},
                                          {"timeZone", "Asia/Tokyo"}});
        event.insert("end", QJsonObject{{"dateTime", at.arg(hour, 2, 10, QLatin1Char('0')).arg(QStringLiteral("45"))},
                                        {"timeZone", "Asia/Tokyo"}});
    }
    QJsonArray attendees;
    // Zero to four guests. Statuses cycle through the four values by guest number, and only the
    // first guest is marked self.
    const int guests = static_cast<int>(random() % 5);
    const char *statuses[] = {"accepted", "needsAction", "declined", "tentative"};
    for (int g = 0; g < guests; ++g)
        attendees.append(QJsonObject{{"email", QStringLiteral("person%1@example.com").arg(g)},
                                     {"displayName", QStringLiteral("Person %1").arg(g)},
                                     {"responseStatus", statuses[g % 4]},
                                     {"self", g == 0}});
    // The attendees key is left out entirely when the draw gives no guests.
    if (guests > 0)
        event.insert("attendees", attendees);
    event.insert("reminders", QJsonObject{{"useDefault", false},
                                          {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}}});
    // Roughly three in ten events get a Meet link and conference entry points.
    if (random() % 10 < 3) {
        event.insert("hangoutLink", "https://meet.google.com/abc-defg-hij");
        event.insert("conferenceData",
                     QJsonObject{{"entryPoints", QJsonArray{QJsonObject{{"entryPointType", "video"},
                                                                        {"uri", "https://meet.google.com/abc-defg-hij"}},
                                                            QJsonObject{{"entryPointType", "phone"}, {"uri", "tel:+81-3-0000-0000"}}}},
                                 {"conferenceSolution", QJsonObject{{"name", "Google Meet"}}}});
    }
    event.insert("extendedProperties",
                 QJsonObject{{"private", QJsonObject{{"sorvelGroupID", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"},
                                                     {"sorvelGeneratedBusyBlock", "false"}}}});
    return event;
}

// Generated once with a fixed seed, so every benchmark in the process and every run decodes
// identical bytes. Compact output keeps whitespace out of the measured size.
const QByteArray &page2500()
{
    static const QByteArray page = [] {
        std::mt19937_64 random(20240501u);
        QJsonArray items;
        for (int i = 0; i < 2500; ++i)
            items.append(generatedEvent(i, random));
        const QJsonObject body{{"kind", "calendar#events"}, {"timeZone", "Asia/Tokyo"}, {"items", items},
                               {"nextSyncToken", "CPDAlvWDx70CEPDAlvWDx70CGAU="}};
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }();
    return page;
}

void BM_Floor_ParsePage(benchmark::State &state)
{
    const QByteArray &page = page2500();
    for (auto _ : state) {
        const JsonDocument document = JsonDocument::parse(page);
        // Using the root's type keeps the parse from being optimised away while adding no work of
        // its own.
        benchmark::DoNotOptimize(document.root().type());
    }
    state.SetItemsProcessed(state.iterations() * 2500);
    // Reports the page size so parse throughput can be read per byte as well as per event.
    state.counters["bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_Floor_ParsePage)->Unit(benchmark::kMillisecond);

void BM_DecodePage2500(benchmark::State &state)
{
    const QByteArray &page = page2500();
    for (auto _ : state) {
        const GoogleEventPage decoded = GoogleCalendarAPIClient::decodeEventPage(page);
        benchmark::DoNotOptimize(decoded.events.size());
    }
    state.SetItemsProcessed(state.iterations() * 2500);
}
BENCHMARK(BM_DecodePage2500)->Unit(benchmark::kMillisecond);

void BM_DecodeAndMapPage2500(benchmark::State &state)
{
    const QByteArray &page = page2500();
    const QTimeZone tokyo("Asia/Tokyo");
    // A fixed name-based UUID, so every iteration maps to the same calendar id. It is passed as
    // both identifiers the mapper takes.
    const QUuid calendarID = QUuid::createUuidV5(QUuid(), QStringLiteral("calendar"));
    for (auto _ : state) {
        // Decoding is inside the timed loop, so this measures decode plus mapping together.
        const GoogleEventPage decoded = GoogleCalendarAPIClient::decodeEventPage(page);
        qsizetype mapped = 0;
        for (const GoogleEventDTO &record : decoded.events)
            mapped += GoogleCalendarMapper::event(record, calendarID, calendarID, tokyo) ? 1 : 0;
        // Any event the mapper turns down (an empty optional) marks the run as failed instead of
        // reporting a faster, partial result.
        if (mapped != 2500)
            state.SkipWithError("not every event mapped");
        benchmark::DoNotOptimize(mapped);
    }
    state.SetItemsProcessed(state.iterations() * 2500);
}
BENCHMARK(BM_DecodeAndMapPage2500)->Unit(benchmark::kMillisecond);

// Ignores both arguments and returns a constant token at once, so no token work enters the listing
// timings.
class FixedTokenProvider final : public GoogleAccessTokenProviding {
public:
    QCoro::Task<QString> accessToken(std::optional<QString>, std::stop_token) override
    {
        co_return QStringLiteral("ya29.valid");
    }
};

// The fake server is created once and deliberately never destroyed, so both listing benchmarks
// share it until the process ends. The application is made to exist before the server is built.
// Its seed differs from the page's, so the texts differ while the shape is the same.
FakeGoogleCalendarServer &tenThousandEvents()
{
    application();
    static FakeGoogleCalendarServer *server = [] {
        auto *fake = new FakeGoogleCalendarServer;
        fake->addCalendar(QJsonObject{{"id", "primary"}, {"timeZone", "Asia/Tokyo"}});
        std::mt19937_64 random(10000u);
        for (int i = 0; i < 10000; ++i)
            fake->putEvent(QStringLiteral("primary"), generatedEvent(i, random));
        return fake;
    }();
    return *server;
}

// Pages through the fake by hand with the bare transport, so the floor excludes token handling,
// the client and event decoding.
void BM_Floor_FetchPages(benchmark::State &state)
{
    FakeGoogleCalendarServer &fake = tenThousandEvents();
    QtHTTPTransport transport;
    for (auto _ : state) {
        QString pageToken;
        int pages = 0;
        do {
            HTTPRequest request;
            QString target = QStringLiteral("/calendar/v3/calendars/primary/events?maxResults=250");
            if (!pageToken.isEmpty())
                target += QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
            request.url = fake.http().url(target);
            request.setHeader("Authorization", "Bearer ya29.valid");
            const HTTPResponse response = runTask(transport.data(request));
            // Only the token is taken out of the body, with the plain parser.
            const JsonDocument document = JsonDocument::parse(response.body);
            const auto next = document.root().toObject().optionalString("nextPageToken");
            // A missing nextPageToken becomes an empty string, which ends the loop.
            pageToken = next.value_or(QString());
            ++pages;
        } while (!pageToken.isEmpty());
        // 10,000 events in pages of 250 must give exactly 40 pages. Any other count means the fake
        // paged differently and the timing is not comparable.
        if (pages != 40)
            state.SkipWithError("unexpected page count");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Floor_FetchPages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListTenThousandThroughFake(benchmark::State &state)
{
    FakeGoogleCalendarServer &fake = tenThousandEvents();
    // The client is built once outside the loop, so each iteration measures listing and mapping
    // only.
    const GoogleCalendarAPIClient client(std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(), {}, {},
                                         fake.apiRoot());
    const QTimeZone tokyo("Asia/Tokyo");
    const QUuid calendarID = QUuid::createUuidV5(QUuid(), QStringLiteral("calendar"));
    for (auto _ : state) {
        std::optional<QString> pageToken;
        qsizetype events = 0;
        int pages = 0;
        do {
            const GoogleEventPage page = runTask(client.listEvents(QStringLiteral("primary"), std::nullopt, pageToken));
            for (const GoogleEventDTO &record : page.events)
                events += GoogleCalendarMapper::event(record, calendarID, calendarID, tokyo) ? 1 : 0;
            // An absent nextPageToken ends the listing; otherwise it is passed back for the next
            // page.
            pageToken = page.nextPageToken;
            ++pages;
        } while (pageToken);
        // Both the mapped event count and the page count must match the floor's, so the two
        // benchmarks measure the same work.
        if (events != 10000 || pages != 40)
            state.SkipWithError("listing incomplete");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
// A fixed five iterations, as in the floor, since each one lists all 40 pages over loopback.
BENCHMARK(BM_ListTenThousandThroughFake)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
