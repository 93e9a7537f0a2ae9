#include "Views/EventSheets/EventDetailActions.h"

#include "Models/CalendarEvent.h"
#include "Platform/BrowserLinks.h"
#include "Stores/MeetingController.h"

#include <QPointer>

EventDetailActions EventDetailActions::system(MeetingController *meetings)
{
    EventDetailActions actions;
    actions.openJoinLink = [](const QUrl &url) { return BrowserLinks::open(url); };
    actions.openMail = [](const QUrl &url) { return BrowserLinks::openMailDraft(url); };
    if (meetings) {
        // The controller goes with its workspace; a popover left open then falls back to nothing.
        actions.openMeetingNote = [meetings = QPointer<MeetingController>(meetings)](const CalendarEvent &event) {
            if (meetings)
                meetings->open(event);
        };
    }
    return actions;
}
