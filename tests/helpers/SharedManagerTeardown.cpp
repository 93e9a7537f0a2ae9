// Child process of the shared network manager teardown test: makes the main thread's shared
// manager, lets the application object go, and exits with 0 only when the manager was deleted
// while the application still existed (later, its HTTP thread can crash the process at exit).

#include "Platform/QtHTTPTransport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <cstdio>

int main(int argc, char **argv)
{
    bool deleted = false;
    bool applicationAlive = false;
    {
        QCoreApplication application(argc, argv);
        QObject::connect(QtHTTPTransport::sharedManager(), &QObject::destroyed, [&] {
            deleted = true;
            applicationAlive = QCoreApplication::instance() != nullptr;
        });
    }
    std::printf("deleted=%d applicationAlive=%d\n", deleted, applicationAlive);
    return deleted && applicationAlive ? 0 : 1;
}
