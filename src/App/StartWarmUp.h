#pragma once

// The first window waits on work that is the same on every start and needs nothing of it: reading
// the system's font configuration, filling Qt's font database and finding the fonts that stand in
// for the program's font, and loading the locale data of date formatting. Each is done once per
// process into caches that every thread shares, so doing it on threads of its own while the UI
// thread builds the window takes it off the start.
namespace StartWarmUp {

// Starts reading the font configuration; returns at once. Call it first thing in main, before the
// application object. Harmless when called again.
void beforeApplication();

// Starts the rest on a pool thread; returns at once. Call it right after the application object.
void afterApplication();

} // namespace StartWarmUp
