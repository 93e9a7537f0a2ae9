/*
 * Sets up two fakes for the dev shell's live transcription. The first is a speech service that
 * answers with scripted sentences. The second is a private sound server that keeps hearing
 * synthesized speech. startSpeechService installs a replier that maps elapsed audio time to
 * results, then repoints the current ServiceHosts at the fake service. startSoundServer exports
 * the server address, renders the clips, and starts a 3 s timer. On each tick, playNext alternates
 * the clips between speakers and microphone.
 */
#include "DevShellAudio.h"

#include "FakeSpeechToTextServer.h"
#include "PrivateSoundServer.h"

#include "Platform/ServiceHosts.h"

#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// What the fake service "hears": one sentence every few seconds, growing word by word.
const QStringList kSentences = {
    QStringLiteral("それでは定例会議を始めます。"),
    QStringLiteral("先週の課題について、進捗を共有してください。"),
    QStringLiteral("リリースは来週の水曜日に予定しています。"),
    QStringLiteral("テスト環境の準備は完了しました。"),
    QStringLiteral("次回までに見積もりを更新しておきます。"),
};
constexpr double kSecondsPerSentence = 4.0;
// Each sentence spans kSteps steps of kSecondsPerSentence / kSteps = 1 s.
constexpr int kSteps = 4;

} // namespace

DevShellAudio::DevShellAudio() = default;

DevShellAudio::~DevShellAudio()
{
    // Stops every player still running, waiting up to 1 s for each, before m_sound and its server
    // are destroyed.
    for (const std::unique_ptr<QProcess> &process : m_playing) {
        process->kill();
        process->waitForFinished(1000);
    }
}

void DevShellAudio::startSpeechService()
{
    m_speech = std::make_unique<FakeSpeechToTextServer>();
    // Interim results at each quarter of a sentence's time, the final one at its end.
    m_speech->setAudioReplier([step = -1](double seconds) mutable -> std::optional<QByteArray> {
        const int now = int(seconds / (kSecondsPerSentence / kSteps));
        // step keeps the last answered step, so further calls within the same second return
        // nothing. At 5.3 s, now is 5, which gives sentence 1, part 1, the first half of its text
        // (size * 2 / 4), and a start of 4 s.
        if (now == step)
            return std::nullopt;
        step = now;
        const int sentence = now / kSteps;
        const int part = now % kSteps;
        const QString text = kSentences[sentence % kSentences.size()];
        const double start = sentence * kSecondsPerSentence;
        // Only the last part of each sentence is final, and it carries the full text rather than a
        // prefix.
        const bool isFinal = part == kSteps - 1;
        return FakeSpeechToTextServer::results(isFinal ? text : text.left(text.size() * (part + 1) / kSteps), start,
                                               isFinal);
    });
    ServiceHosts hosts = ServiceHosts::current();
    hosts.speechToTextHost = m_speech->host();
    ServiceHosts::setCurrent(hosts);
    std::fprintf(stderr, "sorvel_devshell: fake speech service at %s\n", qPrintable(m_speech->host()));
}

bool DevShellAudio::startSoundServer()
{
    m_sound = std::make_unique<PrivateSoundServer>();
    if (!m_sound->isRunning()) {
        std::fprintf(stderr, "sorvel_devshell: no private sound server: %s\n", qPrintable(m_sound->failure()));
        return false;
    }
    // Set before anything in this process connects, so PulseAudio clients opened afterwards reach
    // the private server.
    qputenv("PULSE_SERVER", m_sound->address().toUtf8());
    const QStringList texts = {QStringLiteral("Good morning everyone, let us begin the weekly meeting."),
                               QStringLiteral("I can hear you clearly on the microphone.")};
    for (int i = 0; i < texts.size(); ++i) {
        const QString file = m_sound->folder() + QStringLiteral("/speech%1.wav").arg(i);
        // A clip that fails to synthesize is left out; with none, every playNext returns at once.
        if (PrivateSoundServer::speak(texts[i], file))
            m_recordings.append(file);
    }
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DevShellAudio::playNext);
    timer->start(3000);
    // Plays right away instead of waiting for the first 3 s tick.
    playNext();
    std::fprintf(stderr, "sorvel_devshell: private sound server at %s\n", qPrintable(m_sound->address()));
    return true;
}

void DevShellAudio::playNext()
{
    if (m_recordings.isEmpty())
        return;
    // Drops finished players before adding one, so m_playing only keeps the newest plus any still
    // running.
    std::erase_if(m_playing, [](const auto &process) { return process->state() == QProcess::NotRunning; });
    // The output and the microphone take turns.
    const bool output = m_turn++ % 2 == 0;
    m_playing.push_back(m_sound->play(output ? QStringLiteral("speakers") : QStringLiteral("microphone"),
                                      m_recordings[output ? 0 : m_recordings.size() - 1]));
}
