// The transcriber with a scripted capture backend, the loopback fake cloud for its token and the
// loopback fake speech service.
#include "AudioTestBlocks.h"
#include "FakeCloudServer.h"
#include "FakeSpeechToTextServer.h"
#include "PrivateSoundServer.h"
#include "ScriptedAudioCaptureBackend.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingCaptureError.h"
#include "Models/MeetingSegment.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/PulseAudioCaptureBackend.h"
#include "Services/MeetingAudioActivity.h"
#include "Services/MeetingTranscriber.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Messages are compared character for character, so any change to a user-facing text must be made
// here as well.
const QString kCancelled = QStringLiteral("操作はキャンセルされました。");

// A fixed clock for the session, so a segment's timestamp is kNow plus the offset the fake server
// reports. For example, 0.5 gives kNow.addingTimeInterval(0.5).
const Date kNow(800000000);
// The path the fake cloud serves for the transcription token. tokenRequests() counts POSTs to it,
// and the cases queue their replies on it.
const QString kTokenPath = QStringLiteral("/v1/transcription-token");
const QString kUnavailable = QStringLiteral("文字起こしを利用できません。Sorvelの接続状態を確認してください。");
const QString kNoSystemSource = QStringLiteral("PC音声の取得元が見つかりません。ディスプレイと収録権限を確認してください。");
const QString kNoMicrophone = QStringLiteral("マイクが見つかりません。入力デバイスを確認してください。");
const QString kConnectFailed =
    QStringLiteral("Deepgramに接続できません。Sorvelの接続状態とネットワークを確認してください。");

class TranscriberTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cloud.addUser(QStringLiteral("a@example.com"), QStringLiteral("password1"), QStringLiteral("user-1"),
                      {QStringLiteral("managed-deepgram")});
        cloud.addUser(QStringLiteral("b@example.com"), QStringLiteral("password2"), QStringLiteral("user-2"),
                      {QStringLiteral("managed-openai")});
        ServiceHosts::setCurrent(speech.hosts(cloud.hosts()));
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = dir.filePath(QStringLiteral("app"));
        store = std::make_unique<RIRavedStore>(std::move(deps));
        signIn(QStringLiteral("a@example.com"), QStringLiteral("password1"));
    }

    void TearDown() override
    {
        // stop() runs even when the test already stopped. AStartStopsTheCaptureThatStillRuns shows
        // that a repeated stop releases nothing. Resetting ServiceHosts keeps the next test from
        // reaching these servers.
        TestSupport::run(transcriber.stop());
        ServiceHosts::reset();
    }

    void signIn(const QString &email, const QString &password)
    {
        TestSupport::run(store->signIn(email, password));
        ASSERT_TRUE(store->session());
    }

    // Segments collect in results and reports in errors. The error callback also records its
    // thread, so tests can check which thread reports arrive on.
    QCoro::Task<void> start(std::stop_token stop = {})
    {
        return transcriber.start(
            QStringLiteral("ja-JP"), store.get(), [this](const MeetingSegment &segment) { results.append(segment); },
            [this](const QString &text) {
                errorThreads.append(QThread::currentThread());
                errors.append(text);
            },
            std::move(stop));
    }

    // Runs start() in the background; `started` and `startError` tell how it ended.
    QCoro::Task<void> startInBackground(std::stop_token stop = {})
    {
        // An exception from start() is kept in startError instead of escaping the task, and
        // started is set either way, so tests can wait on started alone.
        try {
            co_await start(std::move(stop));
        } catch (...) {
            startError = std::current_exception();
        }
        started = true;
    }

    static std::exception_ptr failure(QCoro::Task<void> &&task) { return TestSupport::failure(std::move(task)); }
    static QString message(const std::exception_ptr &error) { return TestSupport::errorText(error); }

    // Each pass delivers one 2048-frame, 48 kHz block per source, system audio before microphone,
    // with the given peaks. The offset b * 2048 starts each block where the previous one ended.
    void deliverBlocks(int blocks, float microphone, float system)
    {
        for (int b = 0; b < blocks; ++b) {
            FloatPcm mic = sine(48000, 1, 2048, 300, microphone, qsizetype(b) * 2048);
            FloatPcm sys = sine(48000, 1, 2048, 700, system, qsizetype(b) * 2048);
            backend->deliverSystemAudio(sys.block());
            backend->deliverMicrophone(mic.block());
        }
    }

    qsizetype tokenRequests() { return cloud.http().requests("POST", kTokenPath).size(); }

    QTemporaryDir dir;
    FakeCloudServer cloud;
    FakeSpeechToTextServer speech;
    std::unique_ptr<RIRavedStore> store;
    // The fixture keeps its own handle on the scripted backend, so tests can script and inspect it
    // while the transcriber uses it.
    std::shared_ptr<ScriptedAudioCaptureBackend> backend = std::make_shared<ScriptedAudioCaptureBackend>();
    // Built once per test, so every start() and stop() in a test goes to the same transcriber.
    MeetingTranscriber transcriber{backend, DeepgramSession::Options{[] { return kNow; }, 300ms}};
    QList<MeetingSegment> results;
    QStringList errors;
    QList<QThread *> errorThreads;
    std::exception_ptr startError;
    bool started = false;
};

TEST_F(TranscriberTest, CapturesMixesAndStreamsUntilStopped)
{
    speech.setRepliesToAudio({FakeSpeechToTextServer::results(QStringLiteral("こんにちは"), 0.5, false)});
    speech.setRepliesToCloseStream({FakeSpeechToTextServer::results(QStringLiteral("こんにちは。"), 0.5, true)});
    // With the standard devices and the default token reply, start opens one speech connection
    // authorized with the fake cloud's "stt-token".
    TestSupport::run(start());
    ASSERT_TRUE(backend->isCapturing());
    EXPECT_EQ(backend->startedWith(), ScriptedAudioCaptureBackend::standardDevices());
    ASSERT_EQ(speech.connections().size(), 1);
    EXPECT_EQ(speech.connections()[0].authorization, QByteArray("Bearer stt-token"));

    deliverBlocks(6, 0.1f, 0.5f);
    // Peaks of 0.1 and 0.5 are -20 dB and -6 dB.
    EXPECT_NEAR(transcriber.activity().level(MeetingAudioSource::microphone), 0.667f, 0.01f);
    EXPECT_NEAR(transcriber.activity().level(MeetingAudioSource::system), 0.9f, 0.01f);
    EXPECT_EQ(transcriber.level(MeetingAudioSource::system), transcriber.activity().level(MeetingAudioSource::system));
    EXPECT_EQ(transcriber.activity().level(MeetingAudioSource::mixed), 0.0f);
    // The wait until all six blocks reach the fake server ensures the wire checks below see all of
    // them.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return speech.connections()[0].audio.size() == 6; }));

    // The close-stream reply comes during stop(). results receives the interim segment and then
    // the final one, and the final one keeps the interim's id.
    TestSupport::run(transcriber.stop());
    EXPECT_FALSE(backend->isCapturing());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].text, QStringLiteral("こんにちは。"));
    EXPECT_TRUE(results[1].isFinal);
    EXPECT_EQ(results[1].id, results[0].id);
    EXPECT_EQ(results[1].timestamp, kNow.addingTimeInterval(0.5));

    // Six blocks of 2048 frames at 48 kHz are 4096 frames at 16 kHz, and the mix carries the
    // louder computer sound.
    QByteArray wire;
    for (const QByteArray &block : speech.connections()[0].audio)
        wire += block;
    // 6 × 2048 = 12288 frames at 48 kHz become 12288 / 3 = 4096 samples at 16 kHz, two bytes each,
    // hence the size is halved. The tolerance is 40 samples.
    EXPECT_NEAR(double(wire.size()) / 2, 6 * 2048 / 3.0, 40);
    qint16 peak = 0;
    for (qint16 sample : wireSamples(wire))
        peak = std::max<qint16>(peak, sample);
    // 0.6 is the two peaks added (0.1 + 0.5), with a tolerance of 5 % of full scale.
    EXPECT_NEAR(peak, 0.6 * 32768, 0.05 * 32768);
    // The only text frame sent is the close-stream message.
    EXPECT_EQ(speech.connections()[0].texts, QList<QByteArray>{R"({"type":"CloseStream"})"});
}

// arrange puts one fault on the fixture, and expected is the exact message the failed start
// throws. replacesMeter says whether activity() returns a different object after the failure.
struct FailedStartCase {
    const char *name;
    std::function<void(TranscriberTest &)> arrange;
    QString expected;
    bool replacesMeter;
};

class FailedStart : public TranscriberTest, public ::testing::WithParamInterface<FailedStartCase> {};

// In these cases the meter is replaced only once the cloud checks and the system source checks
// have passed. From the missing microphone onward, every failure leaves a new meter. With no sound
// server at all, start reports the system source, not the microphone.
const FailedStartCase kFailedStarts[] = {
    {"noCloudClient", [](TranscriberTest &t) { t.store.reset(); }, kUnavailable, false},
    {"signedOut", [](TranscriberTest &t) { TestSupport::run(t.store->disconnect()); }, kUnavailable,
     false},
    {"withoutTranscription",
     [](TranscriberTest &t) {
         TestSupport::run(t.store->disconnect());
         t.signIn(QStringLiteral("b@example.com"), QStringLiteral("password2"));
     },
     kUnavailable, false},
    {"noSoundServer", [](TranscriberTest &t) { t.backend->reported = AudioCaptureDevices{}; },
     kNoSystemSource, false},
    {"noOutputMonitor", [](TranscriberTest &t) { t.backend->reported.systemSource.reset(); },
     kNoSystemSource, false},
    {"noMicrophone", [](TranscriberTest &t) { t.backend->reported.microphone.reset(); },
     kNoMicrophone, true},
    {"microphoneWithoutRate", [](TranscriberTest &t) { t.backend->reported.format.sampleRate = 0; },
     kNoMicrophone, true},
    {"microphoneWithoutChannels", [](TranscriberTest &t) { t.backend->reported.format.channelCount = 0; },
     kNoMicrophone, true},
    {"tokenRefused",
     [](TranscriberTest &t) {
         t.cloud.http().enqueue("POST", kTokenPath, FakeHttpServer::Reply::json(429, R"({"error":"混み合っています。"})"));
     },
     QStringLiteral("混み合っています。"), true},
    {"unusableToken",
     [](TranscriberTest &t) {
         // A 200 reply whose token contains a space must still fail the start, with the retry
         // message.
         t.cloud.http().enqueue("POST", kTokenPath,
                                FakeHttpServer::Reply::json(200, R"({"access_token":"a b","expires_in":30})"));
     },
     QStringLiteral("文字起こしを準備できませんでした。再試行してください。"), true},
    {"speechServiceRefuses",
     [](TranscriberTest &t) {
         // The fake server refuses the connection upgrade with 401 and a sample error body. start
         // reports kConnectFailed rather than the server's text.
         t.speech.refuseUpgrades(401, FakeSpeechToTextServer::sample(QStringLiteral("error-401-invalid-auth-docs.json")));
     },
     kConnectFailed, true},
    {"microphoneStreamFails",
     [](TranscriberTest &t) { t.backend->startFailure = AudioCaptureError::Kind::microphoneStreamFailed; },
     kNoMicrophone, true},
    {"outputStreamFails", [](TranscriberTest &t) { t.backend->startFailure = AudioCaptureError::Kind::systemStreamFailed; },
     kNoSystemSource, true},
    {"serverGoneAtStart", [](TranscriberTest &t) { t.backend->startFailure = AudioCaptureError::Kind::serverUnreachable; },
     kNoSystemSource, true},
};

TEST_P(FailedStart, SaysWhyAndReleasesWhatItBuilt)
{
    const FailedStartCase &c = GetParam();
    c.arrange(*this);
    // The address of the meter before start, compared after the failure to see whether it was
    // replaced.
    const MeetingAudioActivity *meter = &transcriber.activity();
    EXPECT_EQ(message(failure(start())), c.expected);
    EXPECT_EQ(&transcriber.activity() != meter, c.replacesMeter);
    EXPECT_FALSE(backend->isCapturing());
    // The session of a failed start is closed.
    EXPECT_TRUE(TestSupport::spinUntil([&] {
        return std::all_of(speech.connections().begin(), speech.connections().end(),
                           [](const FakeSpeechToTextServer::Connection &connection) { return connection.disconnected; });
    }));
    // A failed start throws. It never goes through the error callback.
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Transcriber, FailedStart, ::testing::ValuesIn(kFailedStarts),
                         [](const auto &info) { return std::string(info.param.name); });

// Where a start waits, how the test holds it there and lets it go on.
struct SuspensionCase {
    const char *name;
    std::function<void(TranscriberTest &)> hold;
    std::function<bool(TranscriberTest &)> isHeld;
    std::function<void(TranscriberTest &)> release;
    bool viaCancellation; // the caller's token fires instead of a stop()
    QString expected;
    bool speechConnected; // a speech connection was opened before the stop
    // captureStarted: the backend's start was called once, so the case got as far as the capture
    // step.
    bool captureStarted;
};

class StopDuringStart : public TranscriberTest, public ::testing::WithParamInterface<SuspensionCase> {};

// Each step is held twice, once ended by stop() and once by the caller's token. Every case expects
// kCancelled except a stop() while connecting, which gives the session's own kConnectFailed.
// "awaitingTheToken" holds nothing: the token reply is delayed, and isHeld waits for the request
// to reach the server.
const SuspensionCase kSuspensions[] = {
    {"lookingUpDevices", [](TranscriberTest &t) { t.backend->hold(ScriptedAudioCaptureBackend::Step::devices); },
     [](TranscriberTest &t) { return t.backend->isWaiting(ScriptedAudioCaptureBackend::Step::devices); },
     [](TranscriberTest &t) { t.backend->release(ScriptedAudioCaptureBackend::Step::devices); }, false,
     kCancelled, false, false},
    {"awaitingTheToken",
     [](TranscriberTest &t) {
         FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200, R"({"access_token":"stt-token","expires_in":30})");
         reply.delay = 200ms;
         t.cloud.http().enqueue("POST", kTokenPath, reply);
     },
     [](TranscriberTest &t) { return t.tokenRequests() == 1; }, [](TranscriberTest &) {}, false,
     kCancelled, false, false},
    // The stop closes the connection under the waiting session: its own text, left alone.
    {"connectingToTheSpeechService", [](TranscriberTest &t) { t.speech.holdUpgrades(true); },
     [](TranscriberTest &t) { return t.speech.heldUpgrades() == 1; },
     [](TranscriberTest &t) { t.speech.holdUpgrades(false); }, false, kConnectFailed, true, false},
    {"startingTheCapture", [](TranscriberTest &t) { t.backend->hold(ScriptedAudioCaptureBackend::Step::start); },
     [](TranscriberTest &t) { return t.backend->isWaiting(ScriptedAudioCaptureBackend::Step::start); },
     [](TranscriberTest &t) { t.backend->release(ScriptedAudioCaptureBackend::Step::start); }, false,
     kCancelled, true, true},
    {"cancelledWhileLookingUpDevices",
     [](TranscriberTest &t) { t.backend->hold(ScriptedAudioCaptureBackend::Step::devices); },
     [](TranscriberTest &t) { return t.backend->isWaiting(ScriptedAudioCaptureBackend::Step::devices); },
     [](TranscriberTest &t) { t.backend->release(ScriptedAudioCaptureBackend::Step::devices); }, true,
     kCancelled, false, false},
    // The session finishes its ping first, then gives up; the start undoes itself.
    {"cancelledWhileConnecting", [](TranscriberTest &t) { t.speech.holdUpgrades(true); },
     [](TranscriberTest &t) { return t.speech.heldUpgrades() == 1; },
     [](TranscriberTest &t) { t.speech.holdUpgrades(false); }, true, kCancelled, true, false},
    {"cancelledWhileStartingTheCapture",
     [](TranscriberTest &t) { t.backend->hold(ScriptedAudioCaptureBackend::Step::start); },
     [](TranscriberTest &t) { return t.backend->isWaiting(ScriptedAudioCaptureBackend::Step::start); },
     [](TranscriberTest &t) { t.backend->release(ScriptedAudioCaptureBackend::Step::start); }, true,
     kCancelled, true, true},
};

TEST_P(StopDuringStart, EndsTheStartWithoutTearingDownTwice)
{
    const SuspensionCase &c = GetParam();
    c.hold(*this);
    std::stop_source cancel;
    // The caller's token comes from cancel, which viaCancellation cases fire instead of calling
    // stop().
    auto running = startInBackground(cancel.get_token());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return c.isHeld(*this); }));
    bool stopped = false;
    std::optional<QCoro::Task<void>> stopping;
    if (c.viaCancellation) {
        cancel.request_stop();
    } else {
        // The fixture and the flag are passed as parameters, not captures. The lambda object is a
        // temporary that dies at the end of this statement, while a coroutine's parameters are
        // copied into its frame. The optional keeps the stop task alive.
        stopping.emplace([](TranscriberTest *t, bool *done) -> QCoro::Task<void> {
            co_await t->transcriber.stop();
            *done = true;
        }(this, &stopped));
    }
    // The held step is let go only after the stop or cancellation has been issued, so start
    // resumes into an end that was already requested.
    c.release(*this);
    // With stop() the test also waits for stop to finish. With cancellation, only the end of start
    // matters.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return started && (c.viaCancellation || stopped); }));
    EXPECT_EQ(message(startError), c.expected);

    EXPECT_FALSE(backend->isCapturing());
    // Only cases held at the capture start ever reach the backend's start, so the count is 1 there
    // and 0 elsewhere.
    EXPECT_EQ(backend->starts(), c.captureStarted ? 1 : 0);
    EXPECT_EQ(speech.connections().size(), c.speechConnected ? 1 : 0);
    EXPECT_TRUE(TestSupport::spinUntil([&] {
        return std::all_of(speech.connections().begin(), speech.connections().end(),
                           [](const FakeSpeechToTextServer::Connection &connection) { return connection.disconnected; });
    }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Nothing is left behind: the next start works.
    TestSupport::run(start());
    EXPECT_TRUE(backend->isCapturing());
    TestSupport::run(transcriber.stop());
    EXPECT_FALSE(backend->isCapturing());
}

INSTANTIATE_TEST_SUITE_P(Transcriber, StopDuringStart, ::testing::ValuesIn(kSuspensions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TranscriberTest, ReportsOfTheCurrentCaptureReachTheCallerOnItsThread)
{
    TestSupport::run(start());
    // The failure is raised from another thread, yet errorThreads must show the test's own thread.
    std::thread audio([&] { backend->fail(AudioCaptureBackend::Failure::microphoneChanged); });
    audio.join();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("マイクの接続または音声形式が変わりました。入力デバイスを確認して再開してください。")});
    EXPECT_EQ(errorThreads, QList<QThread *>{QThread::currentThread()});
    // The transcriber never stops itself.
    EXPECT_TRUE(backend->isCapturing());

    errors.clear();
    // Raised on the test thread this time, with a different message per failure.
    backend->fail(AudioCaptureBackend::Failure::systemAudioStopped);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("PC音声の取得が停止しました。収録権限を確認して再開してください。")});

    // A report that arrives after the stop is dropped.
    errors.clear();
    backend->fail(AudioCaptureBackend::Failure::systemAudioStopped);
    TestSupport::run(transcriber.stop());
    // The false condition only lets events run for 20 ms, so a report still on its way would have
    // reached errors before the check.
    TestSupport::spinUntil([] { return false; }, 20ms);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TranscriberTest, AStartStopsTheCaptureThatStillRuns)
{
    // The second start stops the first capture and closes its connection, after sending
    // close-stream, before it opens its own. This gives two starts, one stop and two connections,
    // with only the first disconnected.
    TestSupport::run(start());
    TestSupport::run(start());
    EXPECT_EQ(backend->starts(), 2);
    EXPECT_EQ(backend->stops(), 1);
    EXPECT_TRUE(backend->isCapturing());
    ASSERT_EQ(speech.connections().size(), 2);
    EXPECT_TRUE(speech.connections()[0].disconnected);
    EXPECT_EQ(speech.connections()[0].texts, QList<QByteArray>{R"({"type":"CloseStream"})"});
    EXPECT_FALSE(speech.connections()[1].disconnected);

    TestSupport::run(transcriber.stop());
    // A second stop has nothing left to release.
    TestSupport::run(transcriber.stop());
    // The second stop() did not call the backend again, so stops stays at 2.
    EXPECT_EQ(backend->stops(), 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TranscriberTest, PermissionsFollowTheSoundServer)
{
    // Not granted before the server answered; every look-up tells, a failed start's too.
    EXPECT_FALSE(transcriber.permissionsGranted());
    TestSupport::run(transcriber.checkPermissions());
    EXPECT_TRUE(transcriber.permissionsGranted());
    // lookups counts device look-ups. checkPermissions made exactly one.
    EXPECT_EQ(backend->lookups(), 1);
    backend->reported = AudioCaptureDevices{};
    // A failed start also sets the granted flag from its own look-up.
    EXPECT_EQ(message(failure(start())), kNoSystemSource);
    EXPECT_FALSE(transcriber.permissionsGranted());
    TestSupport::run(transcriber.checkPermissions());
    EXPECT_FALSE(transcriber.permissionsGranted());
    // A server that goes away between the look-up and the start of the recording.
    backend->reported = ScriptedAudioCaptureBackend::standardDevices();
    // The devices are reported, but the capture start fails with serverUnreachable. The flag is
    // still cleared.
    backend->startFailure = AudioCaptureError::Kind::serverUnreachable;
    EXPECT_EQ(message(failure(start())), kNoSystemSource);
    EXPECT_FALSE(transcriber.permissionsGranted());
    backend->startFailure.reset();

    struct Case {
        const char *name;
        std::function<void(AudioCaptureDevices &)> change;
        bool granted;
        QString requestError;
    };
    // Granted depends only on whether a sound server answered, so a missing microphone or output
    // still grants. The error names the microphone before the output. With no server at all it is
    // kNoMicrophone, unlike start, which names the system source first.
    const Case cases[] = {
        {"everythingThere", [](AudioCaptureDevices &) {}, true, QString()},
        {"noServer", [](AudioCaptureDevices &d) { d = AudioCaptureDevices{}; }, false, kNoMicrophone},
        {"noMicrophone", [](AudioCaptureDevices &d) { d.microphone.reset(); }, true, kNoMicrophone},
        {"noOutput", [](AudioCaptureDevices &d) { d.systemSource.reset(); }, true, kNoSystemSource},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend->reported = ScriptedAudioCaptureBackend::standardDevices();
        c.change(backend->reported);
        const QString error = message(failure(transcriber.requestPermissions()));
        EXPECT_EQ(transcriber.permissionsGranted(), c.granted);
        EXPECT_EQ(error, c.requestError.isNull() ? QStringLiteral("<no error>") : c.requestError);
    }
}

// Seconds of sound in a WAV file of 16-bit samples as espeak-ng writes them.
double wavSeconds(const QString &file)
{
    // Reads the 44-byte header and takes the little-endian byte rate at offset 28. Seconds are
    // (size - 44) / byte rate, or 0 when the file cannot be opened or the rate is 0. For example,
    // 16 kHz mono 16-bit is 32000 bytes per second, so a 64044-byte file gives 2 s.
    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = wav.read(44);
    const auto le32 = [&](int at) {
        return quint32(uchar(header[at])) | quint32(uchar(header[at + 1])) << 8 | quint32(uchar(header[at + 2])) << 16
               | quint32(uchar(header[at + 3])) << 24;
    };
    const quint32 byteRate = le32(28);
    return byteRate ? double(wav.size() - 44) / byteRate : 0;
}

TEST_F(TranscriberTest, TranscribesWhatAPrivateSoundServerPlays)
{
    PrivateSoundServer server;
    // Where no private PulseAudio server can run, the test is skipped rather than failed.
    if (!server.isRunning())
        GTEST_SKIP() << "No private PulseAudio server could be started here: " << server.failure().toStdString();
    const QString talk = server.folder() + QStringLiteral("/talk.wav");
    const QString voice = server.folder() + QStringLiteral("/voice.wav");
    ASSERT_TRUE(PrivateSoundServer::speak(QStringLiteral("Good morning, the meeting starts now."), talk));
    ASSERT_TRUE(PrivateSoundServer::speak(QStringLiteral("Testing the microphone."), voice));

    speech.setRepliesToAudio({FakeSpeechToTextServer::results(QStringLiteral("Good morning"), 0.4, false)});
    speech.setRepliesToCloseStream(
        {FakeSpeechToTextServer::results(QStringLiteral("Good morning, the meeting starts now."), 0.4, true)});
    // The real PulseAudio backend is pointed at the private server. Nothing in this test goes
    // through the scripted backend.
    MeetingTranscriber live(std::make_shared<PulseAudioCaptureBackend>(server.address()),
                            DeepgramSession::Options{[] { return kNow; }, 1s});
    TestSupport::run(live.start(
        QStringLiteral("en-US"), store.get(), [this](const MeetingSegment &segment) { results.append(segment); },
        [this](const QString &text) { errors.append(text); }));

    // The computer plays the talk; the microphone hears the voice.
    std::vector<std::unique_ptr<QProcess>> playing;
    // Each clip plays into the named device of the private server, and both play at the same time.
    playing.push_back(server.play(QStringLiteral("speakers"), talk));
    playing.push_back(server.play(QStringLiteral("microphone"), voice));
    float systemLevel = 0;
    float microphoneLevel = 0;
    // Levels are sampled on every spin and the highest kept, since a single reading after playback
    // might already have fallen. The wait lasts up to 20 s, for both players to exit.
    ASSERT_TRUE(TestSupport::spinUntil(
        [&] {
            systemLevel = std::max(systemLevel, live.activity().level(MeetingAudioSource::system));
            microphoneLevel = std::max(microphoneLevel, live.activity().level(MeetingAudioSource::microphone));
            return std::all_of(playing.begin(), playing.end(),
                               [](const auto &process) { return process->state() == QProcess::NotRunning; });
        },
        20s));
    // The extra 300 ms lets the last captured blocks reach the fake server before stop().
    TestSupport::spinUntil([] { return false; }, 300ms);
    TestSupport::run(live.stop());

    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_GT(systemLevel, 0.5f);
    EXPECT_GT(microphoneLevel, 0.5f);
    ASSERT_EQ(speech.connections().size(), 1);
    const FakeSpeechToTextServer::Connection &connection = speech.connections()[0];
    // The language passed to start appears as the "language" query item of the connection URL.
    EXPECT_EQ(QUrlQuery(connection.url).queryItemValue(QStringLiteral("language")), QStringLiteral("en-US"));
    // Every block is 2048 frames at 48 kHz, about 683 samples at 16 kHz; the first one is shorter
    // by the resampler's run-in.
    QByteArray wire;
    for (const QByteArray &block : connection.audio) {
        if (!wire.isEmpty()) {
            // 2048 / 3 ≈ 682.67 samples, two bytes each, is about 1366 bytes, hence the tolerance
            // of 2. The first block is skipped.
            EXPECT_NEAR(block.size(), 1366, 2);
        }
        wire += block;
    }
    const double played = std::max(wavSeconds(talk), wavSeconds(voice));
    // The clips play at once, so the audio sent should last about as long as the longer clip:
    // 16000 samples per second × its seconds, within ±30 %.
    EXPECT_GT(double(wire.size()) / 2, 0.7 * 16000 * played);
    EXPECT_LT(double(wire.size()) / 2, 1.3 * 16000 * played);
    qint16 peak = 0;
    for (qint16 sample : wireSamples(wire))
        peak = std::max<qint16>(peak, qint16(std::abs(int(sample)) > 32767 ? 32767 : std::abs(int(sample))));
    EXPECT_GT(peak, 3000);
    ASSERT_FALSE(results.isEmpty());
    // The last segment is the final one from the close-stream reply.
    EXPECT_TRUE(results.last().isFinal);
    EXPECT_EQ(results.last().text, QStringLiteral("Good morning, the meeting starts now."));
}

} // namespace
