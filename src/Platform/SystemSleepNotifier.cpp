/*
 * Turns logind's PrepareForSleep(true) on the system bus into willSleep(). With the none source,
 * or without a bus, only announceSleep() emits it.
 */
#include "Platform/SystemSleepNotifier.h"

#include <QDBusConnection>

SystemSleepNotifier::SystemSleepNotifier(Source source, QObject *parent)
    : QObject(parent)
{
    if (source != Source::system)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    // With no system bus connection nothing is subscribed, and no error is raised.
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(prepareForSleep(bool)));
}

void SystemSleepNotifier::prepareForSleep(bool starting)
{
    // The same signal reports the wake-up with false.
    if (starting)
        emit willSleep();
}
