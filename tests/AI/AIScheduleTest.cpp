/*
 * Tests AI schedules: the validation message, expansion of runs into an interval in the schedule's
 * own zone, picking the latest run, and the store's save, run and delete requests against a
 * scripted transport. The helpers build a schedule with a fixed ID, title and prompt, and each
 * case sets its first run, recurrence and zone. Store tests start from an empty remote state with
 * the request log cleared.
 */
#include "CloudFixture.h"

#include "Support/DateCodec.h"
#include "Support/Json.h"
#include "Support/UuidText.h"

#include <cmath>

namespace {

// A literal that fails to parse marks the test failed and yields a default Date, so the case goes
// on and still reports every mismatch.
Date at(const char *iso)
{
    const auto date = DateCodec::parseISO8601(std::string_view(iso));
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

const QUuid kScheduleID = *UuidText::parse(std::string_view("6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d"));

// Defaults: no recurrence, which gives a single run, in Tokyo; callers override only what the case
// varies.
AISchedule schedule(const char *firstRun = "2024-01-01T00:00:00Z", std::optional<EventRecurrence> recurrence = {},
                    const char *zone = "Asia/Tokyo")
{
    AISchedule s;
    s.id = kScheduleID;
    s.title = QStringLiteral("朝のまとめ");
    s.prompt = QStringLiteral("昨日の予定をまとめてください");
    s.firstRun = at(firstRun);
    s.timeZoneID = QString::fromLatin1(zone);
    s.recurrence = recurrence;
    return s;
}

// MARK: - Validation

TEST(AIScheduleValidation, FirstBrokenRuleGivesTheSentence)
{
    // Each repetition is an emoji plus a skin tone modifier, 4 UTF-16 units and 2 code points, so
    // 200 of them are 800 units. The case passing shows the 200 limit counts each pair as one
    // character.
    const QString emoji200 = QStringLiteral("👍🏽").repeated(200);
    struct Case {
        const char *name;
        QString title;
        QString prompt;
        QString zone;
        double firstRun1970;
        const char *message;  // nullptr: valid
    };
    // Each case breaks one or two rules, and the expected text belongs to the first rule that
    // fails. The blank pair shows the title is checked before the prompt, and the long title with
    // a blank prompt shows blankness is checked before length.
    const Case cases[] = {
        {"valid", QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("Asia/Tokyo"), 0, nullptr},
        {"blank_title_and_prompt", QStringLiteral(" \n\t"), QStringLiteral("  "), QStringLiteral("Asia/Tokyo"), 0,
         "タイトルを入力してください"},
        {"long_title_blank_prompt", QString(201, u'a'), QStringLiteral("\n"), QStringLiteral("Asia/Tokyo"), 0,
         "AIへの指示を入力してください"},
        {"title_of_200", QString(200, u'a'), QStringLiteral("p"), QStringLiteral("Asia/Tokyo"), 0, nullptr},
        {"title_of_201", QString(201, u'a'), QStringLiteral("p"), QStringLiteral("Asia/Tokyo"), 0,
         "タイトルは200文字、指示は16,000文字以内にしてください"},
        {"title_of_200_emoji", emoji200, QStringLiteral("p"), QStringLiteral("Asia/Tokyo"), 0, nullptr},
        {"prompt_of_16000", QStringLiteral("t"), QString(16000, u'あ'), QStringLiteral("Asia/Tokyo"), 0, nullptr},
        {"prompt_of_16001", QStringLiteral("t"), QString(16001, u'あ'), QStringLiteral("Asia/Tokyo"), 0,
         "タイトルは200文字、指示は16,000文字以内にしてください"},
        {"unknown_zone", QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("Mars/Olympus_Mons"), 0,
         "有効なタイムゾーンを選択してください"},
        {"empty_zone", QStringLiteral("t"), QStringLiteral("p"), QString(), 0, "有効なタイムゾーンを選択してください"},
        {"first_run_not_finite", QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("UTC"), std::nan(""),
         "実行日時を確認してください"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AISchedule s = schedule();
        s.title = c.title;
        s.prompt = c.prompt;
        s.timeZoneID = c.zone;
        s.firstRun = Date::fromSecondsSince1970(c.firstRun1970);
        const auto message = s.validationMessage();
        // The text streamed after EXPECT_FALSE is built only when the expectation fails, that is
        // when a message exists, so the dereference sees an engaged optional.
        if (c.message)
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        else
            EXPECT_FALSE(message) << message->toStdString();
    }
}

// MARK: - Occurrences

struct OccurrenceCase {
    const char *name;
    const char *zone;
    const char *firstRun;
    // nullopt means a single run at firstRun.
    std::optional<EventRecurrence> recurrence;
    const char *start;
    const char *end;
    // Runs in ascending order; empty means none fall in the interval.
    std::vector<const char *> expected;
};

// Times are UTC. The interval is half open: a run at its start counts and one at its end does not,
// as the single-run cases and the case ending at the first run show. In New York, runs at 14:00
// UTC are 09:00 local, and after the spring change they move to 13:00 UTC and keep 09:00. A 02:30
// run falls in the spring gap and lands at 03:30 that day; the following days, and the monthly
// run, return to 02:30. Berlin keeps 09:00 local across its change.
const OccurrenceCase kOccurrenceCases[] = {
    {"once_at_interval_start", "Asia/Tokyo", "2024-01-01T00:00:00Z", std::nullopt, "2024-01-01T00:00:00Z",
     "2024-01-02T00:00:00Z", {"2024-01-01T00:00:00Z"}},
    {"once_at_interval_end", "Asia/Tokyo", "2024-01-02T00:00:00Z", std::nullopt, "2024-01-01T00:00:00Z",
     "2024-01-02T00:00:00Z", {}},
    {"daily_a_year_later", "Asia/Tokyo", "2023-01-01T00:00:00Z", EventRecurrence::daily, "2024-06-14T15:00:00Z",
     "2024-06-15T15:00:00Z", {"2024-06-15T00:00:00Z"}},
    {"daily_interval_from_midday", "Asia/Tokyo", "2024-01-01T00:00:00Z", EventRecurrence::daily,
     "2024-01-05T12:00:00Z", "2024-01-07T12:00:00Z", {"2024-01-06T00:00:00Z", "2024-01-07T00:00:00Z"}},
    {"daily_after_daylight_saving_starts", "America/New_York", "2023-03-01T14:00:00Z", EventRecurrence::daily,
     "2024-03-11T04:00:00Z", "2024-03-12T04:00:00Z", {"2024-03-11T13:00:00Z"}},
    {"daily_after_daylight_saving_ends", "America/New_York", "2023-03-01T14:00:00Z", EventRecurrence::daily,
     "2023-11-06T05:00:00Z", "2023-11-07T05:00:00Z", {"2023-11-06T14:00:00Z"}},
    {"daily_on_the_change_day", "America/New_York", "2023-03-01T14:00:00Z", EventRecurrence::daily,
     "2024-03-10T05:00:00Z", "2024-03-11T04:00:00Z", {"2024-03-10T13:00:00Z"}},
    // 02:30 does not exist in New York on 10 March 2024: that day's run moves past the gap and
    // the days after keep 02:30.
    {"daily_time_in_the_gap_moves_past_it", "America/New_York", "2024-03-01T07:30:00Z", EventRecurrence::daily,
     "2024-03-10T05:00:00Z", "2024-03-11T04:00:00Z", {"2024-03-10T07:30:00Z"}},
    {"daily_the_day_after_a_gap", "America/New_York", "2024-03-01T07:30:00Z", EventRecurrence::daily,
     "2024-03-11T04:00:00Z", "2024-03-12T04:00:00Z", {"2024-03-11T06:30:00Z"}},
    {"daily_across_a_gap", "America/New_York", "2024-03-01T07:30:00Z", EventRecurrence::daily,
     "2024-03-09T05:00:00Z", "2024-03-12T04:00:00Z",
     {"2024-03-09T07:30:00Z", "2024-03-10T07:30:00Z", "2024-03-11T06:30:00Z"}},
    {"monthly_the_month_after_a_gap", "America/New_York", "2024-02-10T07:30:00Z", EventRecurrence::monthly,
     "2024-04-01T04:00:00Z", "2024-05-01T04:00:00Z", {"2024-04-10T06:30:00Z"}},
    {"weekly_first_run_inside", "Asia/Tokyo", "2024-01-01T00:00:00Z", EventRecurrence::weekly,
     "2023-12-30T00:00:00Z", "2024-01-22T00:00:00Z",
     {"2024-01-01T00:00:00Z", "2024-01-08T00:00:00Z", "2024-01-15T00:00:00Z"}},
    {"weekly_across_daylight_saving", "Europe/Berlin", "2024-03-25T08:00:00Z", EventRecurrence::weekly,
     "2024-03-18T00:00:00Z", "2024-04-02T00:00:00Z", {"2024-03-25T08:00:00Z", "2024-04-01T07:00:00Z"}},
    {"monthly_on_the_31st", "Asia/Tokyo", "2023-01-31T00:00:00Z", EventRecurrence::monthly, "2023-02-01T00:00:00Z",
     "2023-05-01T00:00:00Z", {"2023-02-28T00:00:00Z", "2023-03-31T00:00:00Z", "2023-04-30T00:00:00Z"}},
    {"monthly_leap_february", "Asia/Tokyo", "2024-01-31T00:00:00Z", EventRecurrence::monthly, "2024-02-01T00:00:00Z",
     "2024-03-01T00:00:00Z", {"2024-02-29T00:00:00Z"}},
    {"monthly_past_december", "UTC", "2023-11-30T10:00:00Z", EventRecurrence::monthly, "2024-01-01T00:00:00Z",
     "2024-03-01T00:00:00Z", {"2024-01-30T10:00:00Z", "2024-02-29T10:00:00Z"}},
    {"interval_before_first_run", "Asia/Tokyo", "2024-01-10T00:00:00Z", EventRecurrence::daily, "2024-01-01T00:00:00Z",
     "2024-01-10T00:00:00Z", {}},
    {"unknown_zone_has_none", "Nowhere/Land", "2024-01-01T00:00:00Z", EventRecurrence::daily, "2024-01-01T00:00:00Z",
     "2024-01-03T00:00:00Z", {}},
};

class AIScheduleOccurrences : public ::testing::TestWithParam<OccurrenceCase> {};

// The monthly cases show that a first-run day beyond a month's length lands on its last day, 28 or
// 29 in February, and that later months go back to the original day, also past the turn of the
// year. An unknown zone yields no runs.
TEST_P(AIScheduleOccurrences, ExpandInTheSchedulesZone)
{
    const OccurrenceCase &c = GetParam();
    const AISchedule s = schedule(c.firstRun, c.recurrence, c.zone);
    QList<Date> expected;
    for (const char *iso : c.expected)
        expected.append(at(iso));
    EXPECT_EQ(s.occurrences(DateInterval{at(c.start), at(c.end)}), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AIScheduleOccurrences, ::testing::ValuesIn(kOccurrenceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AIScheduleOccurrencesFraction, KeepTheFractionOfTheFirstRun)
{
    AISchedule s = schedule("2024-01-01T00:00:00Z", EventRecurrence::daily);
    // The first run is 0.4 ms past midnight, and the run two days later must keep that fraction
    // within 1 µs, so expansion does not round to whole seconds.
    s.firstRun = s.firstRun.addingTimeInterval(0.0004);
    const auto dates = s.occurrences(DateInterval{at("2024-01-03T00:00:00Z"), at("2024-01-04T00:00:00Z")});
    ASSERT_EQ(dates.size(), 1);
    EXPECT_NEAR(dates.first().timeIntervalSince(at("2024-01-03T00:00:00Z")), 0.0004, 1e-6);
}

// MARK: - Latest run and writes

class AIScheduleStore : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        connectServer();
        transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
        // Clearing the log after connecting makes the counts and indices below refer only to each
        // test's own requests.
        transport->log.clear();
    }
};

TEST_F(AIScheduleStore, LatestRunIsTheFirstInStoredOrderWithinOneSecond)
{
    // For this schedule, far is at 1001, near at 1000.999 and second at 999.5; the run named other
    // belongs to another schedule. For occurrence 1000, far is exactly 1 s away and is not taken,
    // so the window is under one second. Near then wins over second by coming first in stored
    // order.
    const QByteArray state = R"({"schedules":[],"runs":[
        {"id":"other","scheduleID":"11111111-1111-4111-8111-111111111111","scheduledAt":1000,"status":"completed","output":""},
        {"id":"far","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1001,"status":"completed","output":""},
        {"id":"near","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1000.999,"status":"completed","output":""},
        {"id":"second","scheduleID":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","scheduledAt":999.5,"status":"failed","output":""}]})";
    transport->on("GET", "/v1/state", 200, state);
    TestSupport::run(store->refresh());
    const Date occurrence = Date::fromSecondsSince1970(1000);
    EXPECT_EQ(store->latestRun(kScheduleID, occurrence)->id, QStringLiteral("near"));
    // Without an occurrence, far is taken: it is both the first of the schedule's runs in stored
    // order and the latest.
    EXPECT_EQ(store->latestRun(kScheduleID, std::nullopt)->id, QStringLiteral("far"));
    // No run lies within one second of 2000, and a fresh ID has no runs, so both give none.
    EXPECT_FALSE(store->latestRun(kScheduleID, Date::fromSecondsSince1970(2000)));
    EXPECT_FALSE(store->latestRun(QUuid::createUuid(), std::nullopt));
}

TEST_F(AIScheduleStore, SaveSendsTheScheduleAndRefreshes)
{
    AISchedule s = schedule("2024-01-01T00:00:00Z", EventRecurrence::weekly);
    // The PUT echoes its body, which then decodes as the saved schedule.
    transport->on("PUT", "/v1/schedules", [](const HTTPRequest &request) { return HTTPResponse{200, {}, request.body}; });
    TestSupport::run(store->save(s));
    ASSERT_EQ(transport->log.size(), 2);
    EXPECT_EQ(transport->log[0].method, QByteArray("PUT"));
    // The ID goes out in upper case and firstRun as whole seconds since 1970; the second request
    // is the state refresh.
    EXPECT_EQ(transport->log[0].body,
              QByteArray(R"({"id":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","title":"朝のまとめ","prompt":"昨日の予定をまとめてください","firstRun":1704067200,"timeZoneID":"Asia/Tokyo","recurrence":"weekly","isPaused":false})"));
    EXPECT_EQ(transport->log[1].url.path(), QStringLiteral("/v1/state"));

    // An invalid schedule is refused before any request.
    transport->log.clear();
    s.title = QStringLiteral("   ");
    // A validation failure arrives as a CloudError without an HTTP status, carrying the same text
    // as validationMessage.
    const auto error = errorAs<CloudError>(failure(store->save(s)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("タイトルを入力してください"));
    EXPECT_EQ(error->httpStatus(), std::nullopt);
    EXPECT_TRUE(transport->log.isEmpty());

    // The reply must be a schedule.
    s.title = QStringLiteral("t");
    transport->on("PUT", "/v1/schedules", 200, R"({"status":"ok"})");
    EXPECT_TRUE(errorAs<JsonDecodeError>(failure(store->save(s))));
    // A reply that is not a schedule fails decoding, and the refresh never runs.
    EXPECT_EQ(transport->count(QStringLiteral("/v1/state")), 0);
}

TEST_F(AIScheduleStore, RunAndDeleteNameTheScheduleInLowerCase)
{
    transport->on("POST", "/v1/run", 200, R"({"status":"queued"})");
    transport->on("DELETE", "/v1/schedules/6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d", 200, R"({"status":"deleted"})");
    TestSupport::run(store->runNow(kScheduleID));
    EXPECT_EQ(transport->last(QStringLiteral("/v1/run"))->body,
              QByteArray(R"({"scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d"})"));
    TestSupport::run(store->delete_(kScheduleID));
    const HTTPRequest *deletion = transport->last(QStringLiteral("/v1/schedules/6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d"));
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->method, QByteArray("DELETE"));
    EXPECT_TRUE(deletion->body.isEmpty());
    // One state refresh follows each successful write.
    EXPECT_EQ(transport->count(QStringLiteral("/v1/state")), 2);

    // A refused write makes no refresh; a failing refresh does not fail the write.
    transport->on("POST", "/v1/run", 404, R"({"error":"予定が見つかりません。"})");
    // The 404 body's error text becomes the failure message, and the refresh count stays at 2.
    EXPECT_EQ(message(failure(store->runNow(kScheduleID))), QStringLiteral("予定が見つかりません。"));
    EXPECT_EQ(transport->count(QStringLiteral("/v1/state")), 2);
    transport->on("POST", "/v1/run", 200, R"({"status":"queued"})");
    transport->on("GET", "/v1/state", 503, R"({"error":"混雑しています"})");
    EXPECT_FALSE(failure(store->runNow(kScheduleID)));
    // The write still succeeds when the refresh answers 503; the refresh's error text lands in the
    // store's errorMessage.
    EXPECT_EQ(store->errorMessage(), QStringLiteral("混雑しています"));
}

} // namespace
