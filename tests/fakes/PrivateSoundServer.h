#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A PulseAudio server of our own for a test (or the dev shell): it runs in a throwaway folder
// with anonymous access on its own socket, never touches the user's server, and is ended with
// this object (or with our process). It has two null sinks: "speakers", the default output, and
// "microphone", whose monitor is the default input, so a test can play sound into either.
//
//   PrivateSoundServer server;
//   if (!server.isRunning()) GTEST_SKIP() << server.failure().toStdString();
//   PulseAudioCaptureBackend backend(server.address());
//   auto playing = server.play("speakers", wavFile);
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    bool isRunning() const { return m_failure.isEmpty(); }
    // Why the server could not start.
    const QString &failure() const { return m_failure; }
    // "unix:<folder>/native"
    QString address() const;
    QString folder() const { return m_folder.path(); }

    // Runs pactl against this server; false when it failed.
    bool control(const QStringList &arguments, QString *output = nullptr) const;
    // Starts playing a sound file into the sink; the process ends when it has been played.
    std::unique_ptr<QProcess> play(const QString &sink, const QString &file) const;
    // Writes speech of the text to a WAV file with espeak-ng; false when that failed.
    static bool speak(const QString &text, const QString &file);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_failure;
};
