/*
 * Wires the join and mail openers to BrowserLinks; openMeetingNote stays empty.
 */
#include "Views/EventDetailActions.h"

#include "Platform/BrowserLinks.h"

EventDetailActions EventDetailActions::system()
{
    EventDetailActions actions;
    actions.openJoinLink = [](const QUrl &url) { return BrowserLinks::open(url); };
    actions.openMail = [](const QUrl &url) { return BrowserLinks::openMailDraft(url); };
    return actions;
}
