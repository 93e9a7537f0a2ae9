// The speech service's request and the parsing of its messages, with its recorded messages.
#include "FakeSpeechToTextServer.h"
#include "TestSupport.h"

#include "Models/MeetingCaptureError.h"
#include "Platform/ServiceHosts.h"
#include "Services/DeepgramTranscript.h"
#include "Support/Json.h"

#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <variant>

namespace {

// The stream start passed to receive; a segment's time stamp is this plus the start of its result.
const Date kBegan(700000000);
const QString kRecognitionError =
    QStringLiteral("Deepgramで認識エラーが発生しました。接続状態・選択言語を確認してください。");
const QString kUnreadable = QStringLiteral("Deepgramからの認識結果を読み取れませんでした。");

// Loads a recorded service message by its file name through the fake server.
QByteArray sample(const char *name)
{
    return FakeSpeechToTextServer::sample(QString::fromLatin1(name));
}

// What one message gave: a segment, nothing, or the text (or kind) of what was thrown.
using Outcome = std::variant<std::monostate, MeetingSegment, QString>;

// Turns a receive call into a value: the segment, monostate when the message gives none, the text
// of a MeetingCaptureError, or a marker for a JsonDecodeError. Any other exception propagates and
// fails the test.
Outcome receive(DeepgramTranscript &transcript, const QByteArray &message)
{
    try {
        if (std::optional<MeetingSegment> segment = transcript.receive(message, kBegan))
            return *segment;
        return std::monostate{};
    } catch (const MeetingCaptureError &error) {
        return error.message();
    } catch (const JsonDecodeError &) {
        return QStringLiteral("<decoding error>");
    }
}

// After reset the production host is used, and the query items appear sorted by key. The transfer
// timeout is 15000 ms.
TEST(DeepgramRequest, AsksForStreamingJapaneseOrEnglishWithTheBearerToken)
{
    ServiceHosts::reset();
    const QNetworkRequest request = DeepgramTranscript::request(QStringLiteral("tok-123"), QStringLiteral("ja-JP"));
    EXPECT_EQ(request.url().toString(),
              QStringLiteral("wss://api.deepgram.com/v1/listen?channels=1&encoding=linear16&endpointing=500"
                             "&interim_results=true&language=ja&mip_opt_out=true&model=nova-3&punctuate=true"
                             "&sample_rate=16000&smart_format=true"));
    EXPECT_EQ(request.rawHeader("Authorization"), QByteArray("Bearer tok-123"));
    EXPECT_EQ(request.transferTimeout(), 15000);

    // Only the exact "ja-JP" maps to language=ja. Other spellings of it, a leading space, the
    // empty string and other locales all fall back to en-US.
    const char *const others[] = {"ja", "ja-jp", "JA-JP", "en-US", "", "fr-FR", " ja-JP"};
    for (const char *locale : others) {
        SCOPED_TRACE(locale);
        const QUrlQuery query(DeepgramTranscript::request(QStringLiteral("t"), QString::fromLatin1(locale)).url());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("language")), QStringLiteral("en-US"));
    }
}

TEST(DeepgramRequest, UsesPlainWebSocketsOnlyOnThisMachine)
{
    ServiceHosts hosts = ServiceHosts::production();
    hosts.speechToTextHost = QStringLiteral("127.0.0.1:4711");
    ServiceHosts::setCurrent(hosts);
    EXPECT_EQ(DeepgramTranscript::request(QStringLiteral("t"), QStringLiteral("ja-JP")).url().scheme(), QStringLiteral("ws"));
    EXPECT_EQ(DeepgramTranscript::request(QStringLiteral("t"), QStringLiteral("ja-JP")).url().port(), 4711);
    hosts.speechToTextHost = QStringLiteral("speech.example.com");
    ServiceHosts::setCurrent(hosts);
    EXPECT_EQ(DeepgramTranscript::request(QStringLiteral("t"), QStringLiteral("ja-JP")).url().scheme(), QStringLiteral("wss"));
    ServiceHosts::reset();
}

// Each message goes to a fresh transcript. A segment is checked for its text, flag, mixed source,
// the utterance id held before the message and kBegan plus its start. A message that gives no
// segment or throws must leave the utterance unchanged.
TEST(DeepgramTranscript, ReadsEveryRecordedMessage)
{
    struct Case {
        const char *name;
        QByteArray message;
        Outcome expected; // a segment's text and flag are compared; its id and time stamp below
        double start = 0;
    };
    auto segment = [](const char *text, bool isFinal) {
        return MeetingSegment{QUuid(), MeetingAudioSource::mixed, Date(), QString::fromUtf8(text), isFinal};
    };
    const QString decoding = QStringLiteral("<decoding error>");
    // A Results message missing a field, or with a negative start, gives kUnreadable, while a
    // field of the wrong JSON type gives a decoding error. The type "results" in lower case is
    // ignored like other unknown types. Extra keys and alternatives are ignored, and the first
    // alternative's transcript is trimmed.
    const Case cases[] = {
        {"finalBaseModel", sample("results-final-base-model-python-sdk.json"), segment("Ensure domestic tranquility.", true), 5.9},
        {"finalNova2", sample("results-final-speechfinal-nova2-python-sdk.json"),
         segment("For the United States of America.", true), 17.0},
        {"finalTesting", sample("results-final-testing123-nova2-python-sdk.json"),
         segment("Testing. 123. Testing. 123.", true), 0.74},
        {"finalWithMetadata", sample("results-final-with-metadata-docs.json"), segment("Tell me more about this.", true), 5.99},
        {"finalEmptyTranscript", sample("results-final-empty-transcript-python-sdk.json"), std::monostate{}},
        {"metadata", sample("metadata-after-closestream-docs.json"), std::monostate{}},
        // These carry "channel" as a list of numbers; only results are read for a transcript.
        {"speechStarted", sample("speech-started-docs.json"), std::monostate{}},
        {"utteranceEnd", sample("utterance-end-docs.json"), std::monostate{}},
        {"utteranceEndMultichannel", sample("utterance-end-multichannel-docs.json"), std::monostate{}},
        // Samples without a type are not messages of the stream.
        {"interimWithoutType", sample("results-interim-no-type-docs.json"), decoding},
        {"longerInterimWithoutType", sample("results-interim-longer-no-type-docs.json"), decoding},
        {"refusal400", sample("error-400-invalid-query-parameter-docs.json"), decoding},
        {"refusal401", sample("error-401-invalid-auth-docs.json"), decoding},
        {"refusal402", sample("error-402-payment-required-docs.json"), decoding},
        {"refusal429", sample("error-429-too-many-requests-docs.json"), decoding},
        {"errorMessage",
         R"({"type":"Error","description":"Failed to decode audio.","message":"x","variant":"DATA-0000"})",
         kRecognitionError},
        {"notJson", "not json", decoding},
        {"notAnObject", "[1,2]", decoding},
        {"typeNotText", R"({"type":5})", decoding},
        {"resultsWithoutChannel", R"({"type":"Results","is_final":true,"start":1})", kUnreadable},
        {"resultsWithoutAlternatives", R"({"type":"Results","channel":{"alternatives":[]},"is_final":true,"start":1})",
         kUnreadable},
        {"resultsWithoutFinalFlag", R"({"type":"Results","channel":{"alternatives":[{"transcript":"a"}]},"start":1})",
         kUnreadable},
        {"resultsWithoutStart", R"({"type":"Results","channel":{"alternatives":[{"transcript":"a"}]},"is_final":true})",
         kUnreadable},
        {"resultsStartingBeforeTheStream",
         R"({"type":"Results","channel":{"alternatives":[{"transcript":"a"}]},"is_final":true,"start":-0.5})", kUnreadable},
        {"resultsWithTextStart",
         R"({"type":"Results","channel":{"alternatives":[{"transcript":"a"}]},"is_final":true,"start":"1"})", decoding},
        {"alternativeWithoutTranscript", R"({"type":"Results","channel":{"alternatives":[{}]},"is_final":true,"start":1})",
         decoding},
        {"typeInOtherCase", R"({"type":"results","channel":{"alternatives":[{"transcript":"a"}]},"is_final":true,"start":1})",
         std::monostate{}},
        {"extraAlternativesAndKeys",
         R"({"type":"Results","x":1,"channel":{"alternatives":[{"transcript":"  一つ目  "},{"transcript":"二つ目"}]},"is_final":false,"start":0})",
         segment("一つ目", false), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeepgramTranscript transcript;
        const MeetingUtterance before = transcript.utterance;
        const Outcome outcome = receive(transcript, c.message);
        ASSERT_EQ(outcome.index(), c.expected.index());
        if (const auto *expected = std::get_if<QString>(&c.expected)) {
            EXPECT_EQ(std::get<QString>(outcome), *expected);
        } else if (const auto *expected = std::get_if<MeetingSegment>(&c.expected)) {
            const auto &got = std::get<MeetingSegment>(outcome);
            EXPECT_EQ(got.text, expected->text);
            EXPECT_EQ(got.isFinal, expected->isFinal);
            EXPECT_EQ(got.source, MeetingAudioSource::mixed);
            EXPECT_EQ(got.id, before.id);
            EXPECT_EQ(got.timestamp, kBegan.addingTimeInterval(c.start));
            // A final segment replaces the utterance with a new id, while an interim one keeps the
            // current id.
            EXPECT_EQ(transcript.utterance.id == before.id, !got.isFinal);
        } else {
            EXPECT_EQ(transcript.utterance, before);
        }
    }
}

// The interim results keep the id and the 1.5 s start of the first one. The final result closes
// the utterance, so the next result gets a new id and its own start of 4.0.
TEST(DeepgramTranscript, OneUtteranceKeepsItsIdAndFirstTimeUntilItsFinalResult)
{
    DeepgramTranscript transcript;
    // std::get throws if receive gives anything but a segment, which fails the test.
    auto result = [&](const char *text, double start, bool isFinal) {
        return std::get<MeetingSegment>(
            receive(transcript, FakeSpeechToTextServer::results(QString::fromUtf8(text), start, isFinal)));
    };
    const MeetingSegment first = result("今日は", 1.5, false);
    const MeetingSegment second = result("今日は会議", 2.0, false);
    const MeetingSegment third = result("今日は会議の", 2.5, false);
    // A final result of only spaces neither makes a segment nor closes the utterance.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        receive(transcript, FakeSpeechToTextServer::results(QStringLiteral("   "), 3.0, true))));
    const MeetingSegment last = result("今日は会議の日です。", 3.0, true);
    for (const MeetingSegment &segment : {second, third, last}) {
        EXPECT_EQ(segment.id, first.id);
        EXPECT_EQ(segment.timestamp, kBegan.addingTimeInterval(1.5));
    }
    EXPECT_FALSE(third.isFinal);
    EXPECT_TRUE(last.isFinal);
    EXPECT_EQ(last.text, QStringLiteral("今日は会議の日です。"));

    const MeetingSegment next = result("次です", 4.0, false);
    EXPECT_NE(next.id, first.id);
    EXPECT_EQ(next.timestamp, kBegan.addingTimeInterval(4.0));
}

} // namespace
