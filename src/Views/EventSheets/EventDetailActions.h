#pragma once

#include <QUrl>

#include <functional>

class MeetingController;
struct CalendarEvent;

// What the event detail view hands to the world outside the calendar. Each opener answers
// whether the link was taken, so that the view can say when it was not.
struct EventDetailActions {
    // The meeting's https link, in the user's browser.
    std::function<bool(const QUrl &)> openJoinLink;
    // A message to the guests, in the user's mail program.
    std::function<bool(const QUrl &)> openMail;
    // Opens (creating if needed) the meeting note of the event's occurrence and shows the meeting
    // notes. Without one, the window only switches to the meeting notes section.
    std::function<void(const CalendarEvent &)> openMeetingNote;

    // The browser and the mail program through the program's link policy; meeting notes through
    // the meeting controller when there is one.
    static EventDetailActions system(MeetingController *meetings = nullptr);
};
