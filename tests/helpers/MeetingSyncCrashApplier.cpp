// Child process of the document sync crash test.
//
//   meeting_sync_crash_applier <application folder> <cloud endpoint> <owner key>
//       signs in to the cloud as the dedicated server's owner, then runs one document sync pass
//       after another until it is killed, taking over whatever the cloud holds that is newer;
//       reports "ready" once signed in and "pass N" after each pass on standard output.

#include "AI/RIRavedStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Services/MeetingCloudSync.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Unbuffered, so that the parent sees each line before the process can die.
void report(const std::string &line)
{
    const std::string out = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, out.data(), out.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(QDir(folder).filePath(QStringLiteral("defaults.ini")),
                                                    QSettings::IniFormat);
        deps.cacheDirectory = folder;
        RIRavedStore cloud(std::move(deps));
        TestSupport::run(cloud.connect(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])));
        MeetingCloudSync sync(QDir(folder).filePath(QStringLiteral("users/") + *cloud.workspaceID()), cloud);
        if (!sync.loaded())
            return 3;
        report("ready");
        QElapsedTimer alive;
        alive.start();
        // The parent kills us long before; the limit only stops an orphan.
        for (int pass = 1; alive.elapsed() < 60'000; ++pass) {
            TestSupport::run(sync.sync());
            if (sync.errorMessage())
                return 4;
            report("pass " + std::to_string(pass));
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
