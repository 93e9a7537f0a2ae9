#pragma once

#include "Models/AppSnapshot.h"

// What a plain save may change of Google data. The app store saves whole snapshots that may be
// older than the stored one, because synchronisation and Google writes store their results step
// by step; so Google's own content (accounts' identity and connection, calendars' identity and
// appearance, events' content and Google fields, every sync state) always comes from the stored
// snapshot, and only the app's own fields of Google records, and every local record, come from
// the snapshot sent. A save never adds a Google account, calendar or event, and never removes a
// Google calendar of a remaining account or a Google event of a remaining Google calendar.
namespace GoogleProviderState {

// The snapshot to write for `sent`, given what is `stored`. Pure and linear in both sizes; a
// repeated id within one list lets its first occurrence win.
AppSnapshot preservingProviderState(const AppSnapshot &sent, const AppSnapshot &stored);

} // namespace GoogleProviderState
