#pragma once

#include "Stores/MeetingCaptureState.h"

#include <QSet>
#include <QUuid>

#include <optional>

class MeetingController;

// The meeting controller's observed values that the meeting page's models read, taken at one
// moment so the models stay pure.
struct MeetingPageState {
    std::optional<QUuid> selectedID;
    std::optional<QUuid> activeID;
    MeetingCaptureState captureState = MeetingCaptureState::idle;
    QSet<QUuid> endingIDs;
    bool canTranscribe = false;
    bool hasPermissions = false;
    bool isRequestingPermissions = false;
    bool historyLoaded = false;
    bool isCreatingMeeting = false;
    // The window shows the meetings page.
    bool showsMeetingsPage = false;

    static MeetingPageState from(const MeetingController &controller);
};
