/*
 * Runs the meeting controller's quit preparation as a coroutine and passes the outcome to the
 * platform's reply.
 */
#include "Stores/SorvelAppDelegate.h"

#include "Stores/MeetingController.h"

#include <QCoroTask>

namespace {

// The pointers are guarded because either object can be destroyed while the coroutine is
// suspended; if the controller is already gone, settled stays false and the quit is called off.
QCoro::Task<void> prepare(QPointer<SorvelAppDelegate> delegate, QPointer<MeetingController> meetings,
    std::function<void(bool)> reply, std::function<void()> reset)
{
    bool settled = false;
    if (meetings)
        settled = co_await meetings->prepareToQuit();
    if (!settled) {
        // reset dereferences the delegate without checking it, so it runs only while the delegate
        // still exists.
        if (delegate)
            reset();
        if (meetings)
            meetings->showMeetings();
    }
    // The reply is sent on every path, even when both objects are gone.
    reply(settled);
}

} // namespace

SorvelAppDelegate::TerminateReply SorvelAppDelegate::applicationShouldTerminate(std::function<void(bool)> reply)
{
    if (!m_meetings)
        return TerminateReply::now;
    // A second request starts no preparation, and its reply is never called.
    if (m_isQuitting)
        return TerminateReply::later;
    m_isQuitting = true;
    QPointer<SorvelAppDelegate> self(this);
    // The completion callback is empty because prepare sends the reply itself.
    QCoro::connect(prepare(self, m_meetings, std::move(reply), [self] { self->m_isQuitting = false; }), this, [] {});
    return TerminateReply::later;
}
