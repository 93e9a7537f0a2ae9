/*
 * Copies each value the meeting page's models read from the controller into a plain
 * MeetingPageState. Each getter is read once, so the models work from a single moment instead of
 * querying the controller while they run.
 */
#include "Views/Meeting/MeetingPageState.h"

#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"

MeetingPageState MeetingPageState::from(const MeetingController &controller)
{
    MeetingPageState state;
    state.selectedID = controller.selectedID();
    state.activeID = controller.activeID();
    state.captureState = controller.captureState();
    state.endingIDs = controller.endingIDs();
    state.canTranscribe = controller.canTranscribe();
    state.hasPermissions = controller.hasPermissions();
    state.isRequestingPermissions = controller.isRequestingPermissions();
    state.historyLoaded = controller.historyLoaded();
    state.isCreatingMeeting = controller.isCreatingMeeting();
    // This is true only when the scene's navigation is the meetings item; every other navigation
    // item gives false.
    state.showsMeetingsPage = controller.sceneState().navigation() == NavigationItem::meetings;
    return state;
}
