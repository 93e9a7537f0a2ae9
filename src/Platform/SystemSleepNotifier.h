#pragma once

#include <QObject>

// Tells when the computer is about to sleep. The system one listens to logind's PrepareForSleep
// signal on the system bus (nothing happens without one); tests announce sleep themselves.
class SystemSleepNotifier : public QObject {
    Q_OBJECT

public:
    enum class Source { none, system };

    explicit SystemSleepNotifier(Source source = Source::system, QObject *parent = nullptr);

    // Announces that the computer is about to sleep.
    void announceSleep() { emit willSleep(); }

signals:
    void willSleep();

private slots:
    void prepareForSleep(bool starting);
};
