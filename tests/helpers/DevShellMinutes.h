#pragma once

class FakeCloudServer;

// The devshell's minutes: the fake cloud answers each meeting-note job with minutes drawn from
// the request it was sent (a point from the notes, a decision and an action from the first and
// last utterances), so that their evidence resolves on the meetings page.
namespace DevShellMinutes {

void install(FakeCloudServer &cloud);

} // namespace DevShellMinutes
