// The streaming speech session against the loopback fake service over a real WebSocket.
#include "AudioTestBlocks.h"
#include "FakeSpeechToTextServer.h"
#include "TestSupport.h"

#include "Models/MeetingCaptureError.h"
#include "Models/MeetingSegment.h"
#include "Platform/ServiceHosts.h"
#include "Services/DeepgramSession.h"
#include "Services/DeepgramTranscript.h"
#include "Services/MeetingAudioSink.h"

#include <QElapsedTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The text a cancelled start is expected to throw.
const QString kCancelled = QStringLiteral("操作はキャンセルされました。");

// A fixed clock for every session, so segment time stamps can be compared exactly.
const Date kNow(800000000);
// The only text frame a session is expected to send, when it stops.
const QByteArray kCloseStream = QByteArrayLiteral(R"({"type":"CloseStream"})");

// SetUp points ServiceHosts at the fake speech server and TearDown resets them, so each session
// connects to the loopback server. The segments and error texts a session reports are collected in
// results and errors.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { ServiceHosts::setCurrent(speech.hosts()); }
    void TearDown() override { ServiceHosts::reset(); }

    // closeTimeout bounds how long stop waits for the service after CloseStream. The test whose
    // service never closes expects stop to take at least 250 ms, which matches the default of 300
    // ms.
    std::shared_ptr<DeepgramSession> makeSession(std::chrono::milliseconds closeTimeout = 300ms)
    {
        return std::make_shared<DeepgramSession>(
            DeepgramTranscript::request(QStringLiteral("stt-token"), QStringLiteral("ja-JP")),
            [this](const MeetingSegment &segment) { results.append(segment); },
            [this](const QString &text) { errors.append(text); },
            DeepgramSession::Options{[] { return kNow; }, closeTimeout});
    }

    // Blocks of 100 ms of a 16 kHz tone: 3200 bytes each on the wire.
    void deliver(DeepgramSession &session, int blocks)
    {
        // Block i starts at frame i*1600, so consecutive blocks continue one sine without a phase
        // jump. 1600 mono frames at 16 kHz last 100 ms and go out as 16-bit samples: 1600*2 = 3200
        // bytes.
        for (int i = 0; i < blocks; ++i) {
            FloatPcm pcm = sine(16000, 1, 1600, 440, 0.5f, qsizetype(i) * 1600);
            session.sink()->deliver(pcm.block());
        }
    }

    static std::exception_ptr failure(QCoro::Task<void> &&task) { return TestSupport::failure(std::move(task)); }
    static QString message(const std::exception_ptr &error) { return TestSupport::errorText(error); }

    FakeSpeechToTextServer speech;
    QList<MeetingSegment> results;
    QStringList errors;
};

// Three replies answer the audio and two answer CloseStream. The speech-started and metadata
// samples give no segment, so three segments arrive in all: two interim ones before stop and the
// final one after it. All of them share the first segment's id and the time stamp kNow plus the
// 0.2 s start.
TEST_F(SessionTest, StreamsAudioAndEndsWithTheFinalResultsOfTheService)
{
    speech.setRepliesToAudio({FakeSpeechToTextServer::results(QStringLiteral("今日は"), 0.2, false),
                              FakeSpeechToTextServer::sample(QStringLiteral("speech-started-docs.json")),
                              FakeSpeechToTextServer::results(QStringLiteral("今日は会議"), 0.2, false)});
    speech.setRepliesToCloseStream({FakeSpeechToTextServer::results(QStringLiteral("今日は会議です。"), 0.2, true),
                                    FakeSpeechToTextServer::sample(QStringLiteral("metadata-after-closestream-docs.json"))});
    const auto session = makeSession();
    TestSupport::run(session->start(floatFormat(16000, 1)));
    deliver(*session, 3);
    // Waiting for both interim results ensures stop is called only after the audio replies have
    // arrived.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return results.size() == 2; }));
    TestSupport::run(session->stop());

    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[2].text, QStringLiteral("今日は会議です。"));
    EXPECT_TRUE(results[2].isFinal);
    for (const MeetingSegment &segment : results) {
        EXPECT_EQ(segment.id, results[0].id);
        EXPECT_EQ(segment.timestamp, kNow.addingTimeInterval(0.2));
    }

    ASSERT_EQ(speech.connections().size(), 1);
    const FakeSpeechToTextServer::Connection &connection = speech.connections()[0];
    EXPECT_EQ(connection.authorization, QByteArray("Bearer stt-token"));
    EXPECT_EQ(connection.url.path(), QStringLiteral("/v1/listen"));
    EXPECT_EQ(QUrlQuery(connection.url).queryItemValue(QStringLiteral("sample_rate")), QStringLiteral("16000"));
    ASSERT_EQ(connection.audio.size(), 3);
    for (const QByteArray &block : connection.audio)
        EXPECT_EQ(block.size(), 3200);
    // Audio goes out in binary frames, so CloseStream is the only text frame.
    EXPECT_EQ(connection.texts, QList<QByteArray>{kCloseStream});
    EXPECT_TRUE(TestSupport::spinUntil([&] { return speech.connections()[0].disconnected; }));

    // A block after the stop goes nowhere.
    deliver(*session, 1);
    // Gives a late block time to reach the server; the count must stay at 3.
    TestSupport::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(speech.connections()[0].audio.size(), 3);
}

// Whether the service ignores CloseStream or drops the connection, stop must finish within 3 s and
// report incompleteResultsText exactly once. When the service ignores it, the final result still
// arrives, and stop lasts at least 250 ms because it waits out the close timeout.
TEST_F(SessionTest, ReportsFinalResultsThatDidNotAllArrive)
{
    struct Case {
        const char *name;
        FakeSpeechToTextServer::Ending ending;
        QWebSocketProtocol::CloseCode code;
    };
    const Case cases[] = {
        {"serviceNeverCloses", FakeSpeechToTextServer::Ending::ignore, QWebSocketProtocol::CloseCodeNormal},
        {"serviceDropsTheConnection", FakeSpeechToTextServer::Ending::drop, QWebSocketProtocol::CloseCodeNormal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        errors.clear();
        speech.setEnding(c.ending);
        speech.setRepliesToCloseStream({FakeSpeechToTextServer::results(QStringLiteral("最後"), 1.0, true)});
        const auto session = makeSession();
        TestSupport::run(session->start(floatFormat(48000, 2)));
        // 2048 stereo frames at 48 kHz, a format other than the 16 kHz mono stream the request
        // asks for.
        FloatPcm pcm = sine(48000, 2, 2048, 440, 0.5f);
        session->sink()->deliver(pcm.block());
        QElapsedTimer timer;
        timer.start();
        TestSupport::run(session->stop());
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(errors, QStringList{DeepgramSession::incompleteResultsText});
        if (c.ending == FakeSpeechToTextServer::Ending::ignore) {
            // The final result still arrived before the watchdog closed the connection.
            ASSERT_EQ(results.size(), 1);
            EXPECT_EQ(results[0].text, QStringLiteral("最後"));
            EXPECT_GE(timer.elapsed(), 250);
        }
    }
}

// After the drop, connectionLostText comes first and only once, and the sending side may add
// sendStoppedText at most once, even when more blocks arrive. A later stop reports only
// incompleteResultsText.
TEST_F(SessionTest, ALostConnectionIsReportedOnceByEachLoopAtMost)
{
    const auto session = makeSession();
    TestSupport::run(session->start(floatFormat(16000, 1)));
    deliver(*session, 1);
    // Waits for the first 3200-byte block so that the drop happens on an established stream.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.audioBytes() == 3200; }));
    speech.dropConnection();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !errors.isEmpty(); }));
    deliver(*session, 2);
    TestSupport::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(errors.first(), DeepgramSession::connectionLostText);
    EXPECT_EQ(errors.count(DeepgramSession::connectionLostText), 1);
    EXPECT_LE(errors.count(DeepgramSession::sendStoppedText), 1);
    for (const QString &text : errors)
        EXPECT_TRUE(text == DeepgramSession::connectionLostText || text == DeepgramSession::sendStoppedText) << text.toStdString();

    errors.clear();
    TestSupport::run(session->stop());
    EXPECT_EQ(errors, QStringList{DeepgramSession::incompleteResultsText});
}

// An error message, a result without a channel and a sample without a type each end the handling
// of results. The later result "後" is never delivered and connectionLostText is reported, yet the
// socket stays open.
TEST_F(SessionTest, AnUnusableMessageEndsTheResultsButLeavesTheConnectionOpen)
{
    struct Case {
        const char *name;
        QByteArray message;
        bool binary;
    };
    const Case cases[] = {
        {"serviceError", R"({"type":"Error","description":"bad audio","message":"x","variant":"y"})", false},
        {"resultWithoutChannel", R"({"type":"Results","is_final":true,"start":1})", false},
        {"sampleWithoutType", FakeSpeechToTextServer::sample(QStringLiteral("results-interim-no-type-docs.json")), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        results.clear();
        const auto session = makeSession();
        TestSupport::run(session->start(floatFormat(16000, 1)));
        // A valid interim result comes first, to show that results before the bad message are
        // still delivered.
        speech.sendBinary(FakeSpeechToTextServer::results(QStringLiteral("前"), 0, false));
        if (c.binary)
            speech.sendBinary(c.message);
        else
            speech.send(c.message);
        speech.send(FakeSpeechToTextServer::results(QStringLiteral("後"), 1, true));
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !errors.isEmpty(); }));
        TestSupport::spinUntil([] { return false; }, 50ms);
        EXPECT_EQ(errors, QStringList{DeepgramSession::connectionLostText});
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].text, QStringLiteral("前"));
        EXPECT_FALSE(speech.connections().last().disconnected);
        TestSupport::run(session->stop());
    }
}

// The blocks are delivered without returning to the event loop, so the two beyond kQueueCapacity
// are each lost and reported with cannotSendText. Once the queue drains, 64*3200 bytes arrive, so
// this test expects kQueueCapacity to be 64.
TEST_F(SessionTest, AFullQueueLosesTheNewBlockAndReportsIt)
{
    const auto session = makeSession();
    TestSupport::run(session->start(floatFormat(16000, 1)));
    // The sender runs on this thread: nothing goes out while we deliver.
    deliver(*session, int(DeepgramSession::kQueueCapacity) + 2);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors, (QStringList{DeepgramSession::cannotSendText, DeepgramSession::cannotSendText}));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.audioBytes() == 64 * 3200; }));

    // With room again, blocks are taken again.
    deliver(*session, 1);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.audioBytes() == 65 * 3200; }));
    EXPECT_EQ(errors.size(), 2);

    // A block that cannot be encoded is lost and reported the same way.
    FloatPcm other = silence(44100, 1, 100);
    session->sink()->deliver(other.block());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return errors.size() == 3; }));
    EXPECT_EQ(errors.last(), DeepgramSession::cannotSendText);

    errors.clear();
    TestSupport::run(session->stop());
    EXPECT_TRUE(errors.isEmpty());
    // 64 + 1 blocks reached the server, and none of the three lost ones did.
    EXPECT_EQ(speech.connections()[0].audio.size(), 65);
}

// Each refused upgrade, with its status and recorded body, makes start throw connectText, and the
// stop that follows reports nothing. All four attempts are recorded, and the second still carried
// the bearer token.
TEST_F(SessionTest, ARefusedConnectionFailsTheStartAndStopReportsNothing)
{
    const char *const refusals[] = {"error-400-invalid-query-parameter-docs.json", "error-401-invalid-auth-docs.json",
                                    "error-402-payment-required-docs.json", "error-429-too-many-requests-docs.json"};
    const int statuses[] = {400, 401, 402, 429};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(refusals[i]);
        speech.refuseUpgrades(statuses[i], FakeSpeechToTextServer::sample(QString::fromLatin1(refusals[i])));
        const auto session = makeSession();
        EXPECT_EQ(message(failure(session->start(floatFormat(48000, 1)))), DeepgramSession::connectText);
        TestSupport::run(session->stop());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_TRUE(results.isEmpty());
    }
    EXPECT_EQ(speech.connections().size(), 4);
    EXPECT_EQ(speech.connections()[1].authorization, QByteArray("Bearer stt-token"));
}

TEST_F(SessionTest, AFormatWithoutConversionFailsBeforeConnecting)
{
    const auto session = makeSession();
    // A sample rate of 0 cannot be converted, so start fails with this text before any connection
    // is opened.
    EXPECT_EQ(message(failure(session->start(floatFormat(0, 1)))), QStringLiteral("音声形式を変換できませんでした。"));
    TestSupport::run(session->stop());
    TestSupport::spinUntil([] { return false; }, 50ms);
    EXPECT_TRUE(speech.connections().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// holdUpgrades keeps the server from answering the WebSocket upgrade, so start stays suspended
// while the stop or the cancellation happens.
TEST_F(SessionTest, StopOrCancellationWhileConnecting)
{
    // A stop closes the connection under the waiting start: the connect text.
    speech.holdUpgrades(true);
    auto session = makeSession();
    std::exception_ptr startError;
    bool started = false;
    // Runs start as its own coroutine, which records its error and that it ended, so the test can
    // act while start is suspended. The session is taken by value so that it stays alive
    // meanwhile.
    auto starting = [&](std::shared_ptr<DeepgramSession> s, std::stop_token token) -> QCoro::Task<void> {
        try {
            co_await s->start(floatFormat(16000, 1), token);
        } catch (...) {
            startError = std::current_exception();
        }
        started = true;
    };
    auto running = starting(session, {});
    // Waits until the upgrade is held, so the stop arrives in the middle of connecting.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.heldUpgrades() == 1; }));
    TestSupport::run(session->stop());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return started; }));
    EXPECT_EQ(message(startError), DeepgramSession::connectText);
    EXPECT_TRUE(errors.isEmpty());

    // A cancelled caller gives up only once the ping came back, and nothing has streamed.
    started = false;
    startError = nullptr;
    session = makeSession();
    std::stop_source cancel;
    auto cancelled = starting(session, cancel.get_token());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.heldUpgrades() == 1; }));
    // The stop is requested before the upgrade is released. The connection still ends up upgraded,
    // yet no CloseStream or other text is ever sent.
    cancel.request_stop();
    speech.holdUpgrades(false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return started; }));
    EXPECT_EQ(message(startError), kCancelled);
    EXPECT_TRUE(speech.connections().last().upgraded);
    TestSupport::run(session->stop());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(speech.connections().last().texts.isEmpty());
}

} // namespace
