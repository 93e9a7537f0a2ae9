#pragma once

// The state of live transcription of a workspace: nothing runs, capture is being started, a
// meeting is recorded, or capture is being stopped and its record saved.
enum class MeetingCaptureState { idle, starting, recording, stopping };
