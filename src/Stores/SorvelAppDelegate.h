#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class MeetingController;

// Answers the platform's quit request for the application: at once without a signed-in
// workspace, otherwise later, once the meeting controller has settled capture, saves and calendar
// write-backs. A failed preparation calls the quit off and shows the meeting notes.
class SorvelAppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { now, later };

    explicit SorvelAppDelegate(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // The meeting controller of the current workspace; none while nobody is signed in.
    MeetingController *meetings() const { return m_meetings.data(); }
    void setMeetings(MeetingController *meetings) { m_meetings = meetings; }
    // A quit preparation is running.
    bool isQuitting() const { return m_isQuitting; }

    // later: reply gets the final answer (true: the program may end) when the preparation ends.
    // A second request while one is prepared is answered later and otherwise ignored.
    TerminateReply applicationShouldTerminate(std::function<void(bool)> reply);
    // Closing the last window leaves the program running.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

private:
    QPointer<MeetingController> m_meetings;
    bool m_isQuitting = false;
};
