#pragma once

#include "Views/Meeting/MeetingChatView.h"
#include "Views/Meeting/MeetingSupportView.h"

class MeetingController;

// The actions of the meeting page's side panels, sent to the meeting controller. They hold the
// controller weakly: once it is gone a question is not taken and the rest do nothing.
namespace MeetingPanelActions {

MeetingSupportView::Actions support(MeetingController &meetings);
MeetingChatView::Actions chat(MeetingController &meetings);

} // namespace MeetingPanelActions
