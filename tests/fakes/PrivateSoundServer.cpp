/*
 * Starts a private pulseaudio daemon as a child QProcess. Its environment points the home,
 * runtime, config and state paths into a temporary folder and drops any inherited server and
 * session bus addresses. pactl and paplay then reach the daemon over the unix socket it was told
 * to create in that folder. Construction is staged: a failed stage records a reason in m_failure
 * and returns, and isRunning reports exactly that. Readiness is found by polling pactl info until
 * it answers, the daemon exits or ten seconds pass; after that the two null sinks become the
 * defaults.
 */
#include "PrivateSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// In milliseconds; it bounds both the process start and the wait for pactl to answer.
constexpr int kStartTimeoutMs = 10000;

QProcessEnvironment privateEnvironment(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder + QStringLiteral("/state"));
    // Removing these keeps an inherited server address or session bus address from reaching the
    // daemon and the tools.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

bool runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             QString *output, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // On timeout the process is killed and reaped before false is returned, so the QProcess is not
    // destroyed while it still runs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // Success needs both a normal exit and exit code 0; a crash counts as failure whatever its
    // code.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
{
    if (!m_folder.isValid()) {
        m_failure = QStringLiteral("no temporary folder for the sound server");
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("pulseaudio is not installed");
        return;
    }
    // The folders named in the private environment are created before the daemon is started with
    // it.
    QDir(folder()).mkpath(QStringLiteral("runtime"));
    QDir(folder()).mkpath(QStringLiteral("state"));
    QDir(folder()).mkpath(QStringLiteral("config"));

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(privateEnvironment(folder()));
    // Merging the channels puts the daemon's log, sent to stderr, into the stream that is read
    // when it fails to answer.
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with the test process, however that ends.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon->start(program, {
                                 QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--system=false"),
                                 QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("-n"),
                                 QStringLiteral("--log-target=stderr"),
                                 QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                                     + folder() + QStringLiteral("/native"),
                                 QStringLiteral("--load=module-null-sink sink_name=speakers"),
                                 QStringLiteral("--load=module-null-sink sink_name=microphone"),
                             });
    if (!m_daemon->waitForStarted(kStartTimeoutMs)) {
        m_failure = QStringLiteral("pulseaudio did not start: ") + m_daemon->errorString();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // Tried every 50 ms, and control gives pactl itself 5 s per try.
    while (!control({QStringLiteral("info")})) {
        if (m_daemon->state() == QProcess::NotRunning || timer.elapsed() > kStartTimeoutMs) {
            // The short wait lets a daemon that has just exited finish its output before readAll;
            // only the last 2000 characters go into the message.
            m_daemon->waitForFinished(100);
            m_failure = QStringLiteral("pulseaudio did not answer: ")
                        + QString::fromUtf8(m_daemon->readAll()).trimmed().right(2000);
            return;
        }
        QThread::msleep(50);
    }
    // microphone.monitor is the monitor source of the null sink named microphone, so sound played
    // into that sink reaches the default input.
    if (!control({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})
        || !control({QStringLiteral("set-default-source"), QStringLiteral("microphone.monitor")}))
        m_failure = QStringLiteral("pulseaudio did not take its default devices");
}

PrivateSoundServer::~PrivateSoundServer()
{
    // There is nothing to stop when construction failed before the start or the daemon has already
    // ended.
    if (!m_daemon || m_daemon->state() == QProcess::NotRunning)
        return;
    // SIGTERM first; a kill follows only when the daemon has not exited within 5 s.
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(5000)) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + folder() + QStringLiteral("/native");
}

bool PrivateSoundServer::control(const QStringList &arguments, QString *output) const
{
    // The server address is passed on every call as well as the private environment.
    return runTool(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments,
                   privateEnvironment(folder()), output, 5000);
}

std::unique_ptr<QProcess> PrivateSoundServer::play(const QString &sink, const QString &file) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(privateEnvironment(folder()));
    // The process is returned started but not waited for; the caller owns it and decides how long
    // to keep it.
    process->start(QStringLiteral("paplay"),
                   {QStringLiteral("--server=") + address(), QStringLiteral("--device=") + sink, file});
    return process;
}

bool PrivateSoundServer::speak(const QString &text, const QString &file)
{
    // Runs with the caller's own environment and returns true only if espeak-ng exits cleanly and
    // the WAV file then exists.
    return runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), file, text},
                   QProcessEnvironment::systemEnvironment(), nullptr) && QFile::exists(file);
}
