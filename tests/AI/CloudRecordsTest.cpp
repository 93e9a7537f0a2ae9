/*
 * Checks how the cloud record types decode from JSON and encode back: session, state, schedule,
 * run, account, login and string map. A table of named cases feeds a parameterised test that
 * expects each body either to decode or to throw JsonDecodeError, so no record is ever
 * half-accepted. Further tests fix the details. Capabilities count only when listed and match
 * case-sensitively. Schedule ids encode in upper case, with dates as seconds since 1970. Run
 * statuses map to fixed labels, and any unrecognised status shows as failed.
 */
#include "AI/AIAccount.h"
#include "AI/AILogin.h"
#include "AI/CloudStringMap.h"
#include "AI/RIRavedState.h"
#include "AI/VarozeVoravad.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One decode scenario: decode runs a type's decoder on the bytes and discards the result, and
// decodes says whether that must succeed.
struct DecodeCase {
    const char *name;
    std::function<void(const QByteArray &)> decode;
    const char *json;
    bool decodes;
};

// Wraps decodeJson<T> in a common function type so that cases for different record types fit one
// table.
template <typename T>
std::function<void(const QByteArray &)> decoder()
{
    return [](const QByteArray &bytes) { (void)decodeJson<T>(bytes); };
}

constexpr const char *kRun =
    R"({"id":"r1","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1700000000,"status":"completed","output":"ok"})";

// The cases pin these rules. Unknown keys and null optionals are accepted. Wrong JSON types,
// capitalised or unknown enum text, missing required fields and non-object bodies fail. Runs need
// output. Schedules need isPaused but not recurrence, and need an unbraced id and a numeric date
// within calendar range. Login URLs must be non-empty and valid.
const DecodeCase kDecodeCases[] = {
    {"session_minimal", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"identity"})", true},
    {"session_null_optionals", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"owner","email":null,"capabilities":null})", true},
    {"session_unknown_keys_ignored", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"owner","extra":[1,2]})", true},
    {"session_kind_capitalised", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"Identity"})", false},
    {"session_kind_unknown", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"admin"})", false},
    {"session_user_missing", decoder<VarozeVoravad>(), R"({"kind":"identity"})", false},
    {"session_user_number", decoder<VarozeVoravad>(), R"({"userID":7,"kind":"identity"})", false},
    {"session_capability_not_text", decoder<VarozeVoravad>(), R"({"userID":"u","kind":"identity","capabilities":[1]})", false},
    {"session_html_page", decoder<VarozeVoravad>(), "<html><body>502 Bad Gateway</body></html>", false},
    {"session_empty_body", decoder<VarozeVoravad>(), "", false},
    {"session_array", decoder<VarozeVoravad>(), "[]", false},
    {"state_empty", decoder<RIRavedState>(), R"({"schedules":[],"runs":[]})", true},
    {"state_without_runs", decoder<RIRavedState>(), R"({"schedules":[]})", false},
    {"state_with_malformed_run", decoder<RIRavedState>(), R"({"schedules":[],"runs":[{"id":"r"}]})", false},
    {"state_with_unknown_recurrence", decoder<RIRavedState>(),
     R"({"runs":[],"schedules":[{"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":0,"timeZoneID":"Asia/Tokyo","recurrence":"yearly","isPaused":false}]})",
     false},
    {"schedule_without_recurrence", decoder<AISchedule>(),
     R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":0,"timeZoneID":"Asia/Tokyo","isPaused":false})", true},
    {"schedule_without_isPaused", decoder<AISchedule>(),
     R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":0,"timeZoneID":"Asia/Tokyo"})", false},
    {"schedule_braced_id", decoder<AISchedule>(),
     R"({"id":"{6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d}","title":"t","prompt":"p","firstRun":0,"timeZoneID":"Z","isPaused":false})", false},
    {"schedule_iso_date", decoder<AISchedule>(),
     R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":"2024-01-01T00:00:00Z","timeZoneID":"Z","isPaused":false})", false},
    // A first run no calendar can show is malformed; expanding it would overflow the conversions.
    {"schedule_first_run_far_past", decoder<AISchedule>(),
     R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":-1e300,"timeZoneID":"Asia/Tokyo","recurrence":"daily","isPaused":false})", false},
    {"schedule_first_run_year_10000", decoder<AISchedule>(),
     R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":253402300800,"timeZoneID":"Asia/Tokyo","isPaused":false})", false},
    {"run_minimal", decoder<AIRun>(), kRun, true},
    {"run_ended_far_future", decoder<AIRun>(),
     R"({"id":"r","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1,"endedAt":1e300,"status":"x","output":""})", false},
    {"run_null_started", decoder<AIRun>(),
     R"({"id":"r","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1,"startedAt":null,"status":"x","output":""})", true},
    {"run_without_output", decoder<AIRun>(),
     R"({"id":"r","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":1,"status":"x"})", false},
    {"account_unlinked", decoder<AIAccount>(), R"({"connected":false})", true},
    {"account_without_connected", decoder<AIAccount>(), R"({"email":"a@b"})", false},
    {"account_connected_as_text", decoder<AIAccount>(), R"({"connected":"true"})", false},
    {"login_minimal", decoder<AILogin>(), R"({"verificationUrl":"https://auth.openai.com/codex/device","userCode":"AB-12"})", true},
    {"login_bad_url", decoder<AILogin>(), R"({"verificationUrl":"http://exa mple.com","userCode":"AB"})", false},
    {"login_empty_url", decoder<AILogin>(), R"({"verificationUrl":"","userCode":"AB"})", false},
    {"string_map", decoder<CloudStringMap>(), R"({"status":"ok","id":"x"})", true},
    {"string_map_with_number", decoder<CloudStringMap>(), R"({"status":"ok","code":1})", false},
};

// Parameterised over kDecodeCases; the lambda in the instantiation turns each case's name into its
// test name.
class CloudRecordDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CloudRecordDecode, DecodesOrFailsWhole)
{
    const DecodeCase &c = GetParam();
    // Only JsonDecodeError counts as the expected failure; any other exception type fails the
    // test.
    if (c.decodes)
        EXPECT_NO_THROW(c.decode(QByteArray(c.json)));
    else
        EXPECT_THROW(c.decode(QByteArray(c.json)), JsonDecodeError);
}

INSTANTIATE_TEST_SUITE_P(Records, CloudRecordDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CloudRecords, SessionCapabilitiesNeedThePresentList)
{
    const auto without = decodeJson<VarozeVoravad>(R"({"userID":"u","kind":"identity"})");
    const auto empty = decodeJson<VarozeVoravad>(R"({"userID":"u","kind":"identity","capabilities":[]})");
    const auto with = decodeJson<VarozeVoravad>(
        R"({"userID":"u","kind":"identity","capabilities":["documents","managed-deepgram"]})");
    // An absent list and an empty list both offer nothing, and "Documents" does not match
    // "documents".
    EXPECT_FALSE(without.offers(QStringLiteral("documents")));
    EXPECT_FALSE(empty.offers(QStringLiteral("documents")));
    EXPECT_TRUE(with.offers(QStringLiteral("documents")));
    EXPECT_FALSE(with.offers(QStringLiteral("Documents")));
}

TEST(CloudRecords, ScheduleRoundTripsWithUpperCaseIdAndSecondsSince1970)
{
    const auto schedule = decodeJson<AISchedule>(
        R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"t","prompt":"p","firstRun":1700000000.5,"timeZoneID":"Asia/Tokyo","isPaused":true})");
    EXPECT_EQ(schedule.firstRun.timeIntervalSince1970(), 1700000000.5);
    EXPECT_FALSE(schedule.recurrence);
    // The encoded id is in upper case, the absent recurrence is left out and keys keep a fixed
    // order. Decoding that output yields an equal schedule.
    EXPECT_EQ(encodeJson(schedule),
              QByteArray(R"({"id":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","title":"t","prompt":"p","firstRun":1700000000.5,"timeZoneID":"Asia/Tokyo","isPaused":true})"));
    EXPECT_EQ(decodeJson<AISchedule>(encodeJson(schedule)), schedule);
}

TEST(CloudRecords, RunDatesReadFrom1970)
{
    const auto run = decodeJson<AIRun>(QByteArray(
        R"({"id":"r","scheduleID":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","scheduledAt":0,"endedAt":1.5,"status":"completed","output":"o","error":null})"));
    // Dates are seconds since 1970 and may be fractional, so 1.5 becomes
    // fromSecondsSince1970(1.5).
    EXPECT_EQ(run.scheduledAt, Date::fromSecondsSince1970(0));
    EXPECT_EQ(run.endedAt, Date::fromSecondsSince1970(1.5));
    // An absent startedAt and a null error both decode to empty optionals.
    EXPECT_FALSE(run.startedAt);
    EXPECT_FALSE(run.error);
    // The upper-case scheduleID in the JSON equals the UUID parsed from lower-case text, so letter
    // case does not matter when ids are read.
    EXPECT_EQ(run.scheduleID, *UuidText::parse(std::string_view("6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d")));
}

TEST(CloudRecords, RunStatusLabels)
{
    // Status matching is exact: "Completed", an empty status and "failed" all give 失敗.
    const std::pair<const char *, const char *> cases[] = {
        {"completed", "完了"}, {"running", "実行中"},       {"queued", "実行待ち"}, {"missed", "未実行"},
        {"interrupted", "中断"}, {"cancelled", "キャンセル"}, {"Completed", "失敗"}, {"", "失敗"},
        {"failed", "失敗"},
    };
    for (const auto &[status, label] : cases) {
        SCOPED_TRACE(status);
        AIRun run;
        run.status = QString::fromUtf8(status);
        EXPECT_EQ(run.statusLabel(), QString::fromUtf8(label));
    }
}

} // namespace
