// The PulseAudio capture against a private PulseAudio server with two null sinks.
#include "PrivateSoundServer.h"
#include "TestSupport.h"

#include "Platform/AudioCaptureError.h"
#include "Platform/PulseAudioCaptureBackend.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// What the capture thread handed over, read on the test's thread.
struct Received {
    // Guards every field below except failures; the capture thread writes them and the test reads
    // them after stop.
    std::mutex lock;
    qsizetype systemFrames = 0;
    qsizetype microphoneFrames = 0;
    float systemPeak = 0;
    float microphonePeak = 0;
    std::optional<AudioFormat> format;
    // Atomic so that spinUntil predicates can poll it without taking lock.
    std::atomic<int> failures = 0;
    // Holds the most recent failure kind; DeviceChanges checks it together with failures == 1.
    std::optional<AudioCaptureBackend::Failure> failure;

    // Scans frameLength × channelCount samples of plane 0 for the largest magnitude before
    // locking, so the lock covers only the updates. A 480-frame stereo block scans 960 samples.
    // format keeps the last block's format.
    void take(const AudioBlock &block, qsizetype &frames, float &peak)
    {
        const float *samples = block.floatPlane(0);
        float loudest = 0;
        for (qsizetype i = 0; i < block.frameLength * block.format.channelCount; ++i)
            loudest = std::max(loudest, std::abs(samples[i]));
        std::lock_guard guard(lock);
        format = block.format;
        frames += block.frameLength;
        peak = std::max(peak, loudest);
    }

    // The handlers capture this, so the Received must outlive the capture; every test calls
    // backend.stop() before its Received leaves scope.
    AudioCaptureBackend::Handlers handlers()
    {
        AudioCaptureBackend::Handlers handlers;
        handlers.systemAudio = [this](const AudioBlock &block) { take(block, systemFrames, systemPeak); };
        handlers.microphone = [this](const AudioBlock &block) { take(block, microphoneFrames, microphonePeak); };
        handlers.failure = [this](AudioCaptureBackend::Failure kind) {
            std::lock_guard guard(lock);
            failure = kind;
            ++failures;
        };
        return handlers;
    }

    qsizetype frames(bool system)
    {
        std::lock_guard guard(lock);
        return system ? systemFrames : microphoneFrames;
    }
};

class PulseAudioCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a private server, each fixture test is skipped with the server's reason rather
        // than failed.
        if (!server.isRunning())
            GTEST_SKIP() << "No private PulseAudio server could be started here: " << server.failure().toStdString();
    }

    // The index of the module that made the sink.
    QString moduleOf(const QString &sink) const
    {
        // Lists modules in short form and returns the first tab-separated field of the line that
        // created the sink, or an empty string when no line matches.
        QString modules;
        EXPECT_TRUE(
            server.control({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules));
        for (const QString &line : modules.split(u'\n')) {
            if (line.contains(QStringLiteral("sink_name=") + sink))
                return line.section(u'\t', 0, 0);
        }
        return {};
    }

    // A second or two of speech, made once per test.
    QString speech()
    {
        const QString file = server.folder() + QStringLiteral("/speech.wav");
        // The file is reused when already present, so speak runs at most once per fixture's
        // server; a failed speak is recorded, but the path is still returned.
        if (!QFile::exists(file)) {
            EXPECT_TRUE(PrivateSoundServer::speak(QStringLiteral("The meeting starts now."), file));
        }
        return file;
    }

    PrivateSoundServer server;
    // Declared after server, so server.address() reads from an already constructed server;
    // reordering these members would break that.
    PulseAudioCaptureBackend backend{server.address()};
};

TEST(PulseAudioCaptureFormat, KeepsWholeMultiplesOf16kHzAndOtherwiseAsksFor48kHz)
{
    // Rates that are whole multiples of 16000 are kept (16000, 48000, 96000); 44100 / 16000 ≈ 2.76
    // and 8000 / 16000 = 0.5, so those become 48000, while the channel count passes through
    // unchanged.
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(48000, 2),
              (AudioFormat{48000, 2, AudioSampleType::float32, true}));
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(16000, 1).sampleRate, 16000);
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(96000, 1).sampleRate, 96000);
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(44100, 2).sampleRate, 48000);
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(8000, 1).sampleRate, 48000);
    EXPECT_EQ(PulseAudioCaptureBackend::captureFormat(22050, 1).channelCount, 1);
}

TEST(PulseAudioCaptureWithoutServer, FindsNothingAndRefusesToStart)
{
    QTemporaryDir nowhere;
    // A unix socket path inside an empty temporary folder, so no server answers there.
    PulseAudioCaptureBackend backend(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("native")));
    const AudioCaptureDevices devices = TestSupport::run(backend.devices());
    // An unreachable server gives default-constructed devices, start throws serverUnreachable, and
    // stop must still return normally afterwards.
    EXPECT_EQ(devices, AudioCaptureDevices{});
    try {
        TestSupport::run(backend.start(devices, {}));
        ADD_FAILURE() << "started without a server";
    } catch (const AudioCaptureError &error) {
        EXPECT_EQ(error.kind(), AudioCaptureError::Kind::serverUnreachable);
    }
    TestSupport::run(backend.stop());
}

TEST_F(PulseAudioCapture, FindsTheDefaultOutputMonitorAndInput)
{
    // The reported format comes from captureFormat, not from the sinks, so 44100 Hz stereo becomes
    // 48000 Hz float32 stereo.
    const AudioCaptureDevices devices = TestSupport::run(backend.devices());
    EXPECT_TRUE(devices.serverReachable);
    EXPECT_EQ(devices.output, QStringLiteral("speakers"));
    EXPECT_EQ(devices.systemSource, QStringLiteral("speakers.monitor"));
    EXPECT_EQ(devices.microphone, QStringLiteral("microphone.monitor"));
    // A null sink runs at 44100 Hz in stereo unless told otherwise.
    EXPECT_EQ(devices.format, (AudioFormat{48000, 2, AudioSampleType::float32, true}));
}

TEST_F(PulseAudioCapture, RecordsWhatIsPlayedIntoEachSinkUntilStopped)
{
    const QString speech = this->speech();

    Received received;
    const AudioCaptureDevices devices = TestSupport::run(backend.devices());
    // Capture starts before anything plays, so the whole clip reaches both handlers.
    TestSupport::run(backend.start(devices, received.handlers()));
    // A null sink's monitor carries sound only while something plays into the sink.
    std::vector<std::unique_ptr<QProcess>> playing;
    // The same clip plays into both sinks at once: the speakers monitor is the system source and
    // the microphone monitor is the input.
    for (const char *sink : {"speakers", "microphone"})
        playing.push_back(server.play(QString::fromLatin1(sink), speech));
    for (const std::unique_ptr<QProcess> &process : playing) {
        // Waits up to 20 s for each player to exit; a nonzero exit code prints that player's
        // stderr.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return process->state() == QProcess::NotRunning; }, 20s));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    TestSupport::run(backend.stop());

    std::unique_lock guard(received.lock);
    EXPECT_EQ(received.format, devices.format);
    // A peak above 0.2 shows speech came through, not only silence.
    EXPECT_GT(received.systemPeak, 0.2f);
    EXPECT_GT(received.microphonePeak, 0.2f);
    // About 1.5 s of speech each, at 48 kHz.
    EXPECT_GT(received.systemFrames, 48000);
    EXPECT_GT(received.microphoneFrames, 48000);
    EXPECT_EQ(received.failures, 0);
    const qsizetype framesAtStop = received.systemFrames + received.microphoneFrames;
    // Unlocked so a block arriving after stop would be counted instead of waiting on the lock; the
    // 300 ms of sound played next must add no frames.
    guard.unlock();
    const std::unique_ptr<QProcess> late = server.play(QStringLiteral("speakers"), speech);
    // A predicate that is never true makes spinUntil just run the event loop for the given time.
    TestSupport::spinUntil([] { return false; }, 300ms);
    late->kill();
    late->waitForFinished();
    guard.lock();
    EXPECT_EQ(received.systemFrames + received.microphoneFrames, framesAtStop);
}

TEST_F(PulseAudioCapture, ADeviceGoneByTheStartFailsItOnItsSide)
{
    const AudioCaptureDevices devices = TestSupport::run(backend.devices());
    struct Case {
        const char *name;
        std::function<void(AudioCaptureDevices &)> change;
        AudioCaptureError::Kind expected;
    };
    // A named device that no longer exists fails with its side's stream error; an unset device
    // fails with that side's missing error.
    const Case cases[] = {
        {"output", [](AudioCaptureDevices &d) { d.systemSource = QStringLiteral("gone.monitor"); },
         AudioCaptureError::Kind::systemStreamFailed},
        {"input", [](AudioCaptureDevices &d) { d.microphone = QStringLiteral("gone"); },
         AudioCaptureError::Kind::microphoneStreamFailed},
        {"lookedUpWithoutOutput", [](AudioCaptureDevices &d) { d.systemSource.reset(); },
         AudioCaptureError::Kind::systemSourceMissing},
        {"lookedUpWithoutInput", [](AudioCaptureDevices &d) { d.microphone.reset(); },
         AudioCaptureError::Kind::microphoneMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioCaptureDevices changed = devices;
        c.change(changed);
        Received received;
        try {
            TestSupport::run(backend.start(changed, received.handlers()));
            ADD_FAILURE() << "started";
        } catch (const AudioCaptureError &error) {
            EXPECT_EQ(error.kind(), c.expected);
        }
        TestSupport::run(backend.stop());
        // A failed start is reported only by the exception, not through the failure handler.
        EXPECT_EQ(received.failures, 0);
    }
    // Nothing of the failed starts is left: a good one still runs.
    Received received;
    TestSupport::run(backend.start(devices, received.handlers()));
    TestSupport::run(backend.stop());
}

// One server change applied while capturing, and the single failure kind it must produce.
struct DeviceChange {
    const char *name;
    QStringList first;  // pactl arguments; "<module of X>" names the module of sink X
    QStringList second; // run after the first when not empty
    AudioCaptureBackend::Failure expected;
};

class DeviceChanges : public PulseAudioCapture, public ::testing::WithParamInterface<DeviceChange> {};

// Removing or replacing the default output, or the server exiting, stops system audio; removing or
// replacing the default input reports microphoneChanged.
const DeviceChange kDeviceChanges[] = {
    {"outputRemoved", {"unload-module", "<module of speakers>"}, {}, AudioCaptureBackend::Failure::systemAudioStopped},
    {"inputRemoved", {"unload-module", "<module of microphone>"}, {}, AudioCaptureBackend::Failure::microphoneChanged},
    {"anotherInputIsTheDefault",
     {"load-module", "module-null-sink", "sink_name=headset"},
     {"set-default-source", "headset.monitor"},
     AudioCaptureBackend::Failure::microphoneChanged},
    {"serverExits", {"exit"}, {}, AudioCaptureBackend::Failure::systemAudioStopped},
    {"anotherOutputIsTheDefault",
     {"load-module", "module-null-sink", "sink_name=headphones"},
     {"set-default-sink", "headphones"},
     AudioCaptureBackend::Failure::systemAudioStopped},
};

TEST_P(DeviceChanges, EndTheCaptureWithOneReport)
{
    const DeviceChange &change = GetParam();
    Received received;
    TestSupport::run(backend.start(TestSupport::run(backend.devices()), received.handlers()));

    for (const QStringList &step : {change.first, change.second}) {
        QStringList arguments = step;
        for (QString &argument : arguments) {
            if (argument.startsWith(QStringLiteral("<module of ")))
                argument = moduleOf(argument.mid(11).chopped(1));
        }
        // An empty second step is skipped.
        if (!arguments.isEmpty()) {
            ASSERT_TRUE(server.control(arguments)) << arguments.join(u' ').toStdString();
        }
    }
    // Waits for the first report, then gives the backend 200 ms more so that a second report would
    // show up before the count is checked.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return received.failures > 0; }));
    TestSupport::spinUntil([] { return false; }, 200ms);
    TestSupport::run(backend.stop());
    std::lock_guard guard(received.lock);
    EXPECT_EQ(received.failures, 1);
    EXPECT_EQ(received.failure, change.expected);
}

// Names each instance after its case, so a failure shows for example
// PulseAudio/DeviceChanges.EndTheCaptureWithOneReport/serverExits.
INSTANTIATE_TEST_SUITE_P(PulseAudio, DeviceChanges, ::testing::ValuesIn(kDeviceChanges),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
