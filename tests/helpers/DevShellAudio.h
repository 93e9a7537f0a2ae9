#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class FakeSpeechToTextServer;
class PrivateSoundServer;
class QProcess;

// The dev shell's stand-ins for live transcription: the loopback speech service, which answers
// the audio it gets with Japanese interim and final results, and a private PulseAudio server
// (the program captures it through PULSE_SERVER) that keeps hearing espeak-ng speech.
class DevShellAudio : public QObject {
    Q_OBJECT

public:
    DevShellAudio();
    ~DevShellAudio() override;

    // Points the program's speech host at the fake service.
    void startSpeechService();
    // Must run before the program first talks to PulseAudio; false (with the reason printed)
    // when no server could start.
    bool startSoundServer();

private:
    void playNext();

    std::unique_ptr<FakeSpeechToTextServer> m_speech;
    std::unique_ptr<PrivateSoundServer> m_sound;
    std::vector<std::unique_ptr<QProcess>> m_playing;
    QStringList m_recordings;
    int m_turn = 0;
};
