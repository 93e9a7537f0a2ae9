/*
 * Builds the callback bundles that the support and chat panels run. Each callback captures the
 * controller through a QPointer and checks it when called, so a callback that outlives the
 * controller never touches a destroyed object.
 */
#include "Views/Meeting/MeetingPanelActions.h"

#include "Stores/MeetingController.h"

#include <QPointer>

namespace {

// The QPointer is taken by value and checked when the coroutine starts. If the controller is
// already gone, the coroutine finishes at once without awaiting anything.
QCoro::Task<void> updateNow(QPointer<MeetingController> meetings, QUuid id)
{
    if (meetings)
        co_await meetings->updateSupport(id, true);
}

QCoro::Task<bool> ask(QPointer<MeetingController> meetings, QString question, QUuid id)
{
    // A question asked after the controller is gone yields false, which the chat panel receives as
    // a question that was not taken.
    if (!meetings)
        co_return false;
    co_return co_await meetings->askMeeting(std::move(question), id);
}

QCoro::Task<void> retry(QPointer<MeetingController> meetings, QUuid turnID, QUuid id)
{
    if (meetings)
        co_await meetings->retryChat(turnID, id);
}

} // namespace

MeetingSupportView::Actions MeetingPanelActions::support(MeetingController &meetings)
{
    const QPointer<MeetingController> weak(&meetings);
    MeetingSupportView::Actions actions;
    actions.selectGuide = [weak](const std::optional<MeetingGuide> &guide, const QUuid &id) {
        if (weak)
            weak->selectGuide(guide, id);
    };
    actions.updateNow = [weak](QUuid id) { return updateNow(weak, id); };
    return actions;
}

MeetingChatView::Actions MeetingPanelActions::chat(MeetingController &meetings)
{
    const QPointer<MeetingController> weak(&meetings);
    MeetingChatView::Actions actions;
    // Without a controller, no chat counts as pending.
    actions.isChatPending = [weak] { return weak && weak->isChatPending(); };
    actions.ask = [weak](QString question, QUuid id) { return ask(weak, std::move(question), id); };
    actions.retry = [weak](QUuid turnID, QUuid id) { return retry(weak, turnID, id); };
    return actions;
}
