#pragma once

#include <QString>

class SorvelApp;

// Scripted user actions for the dev shell (--steps): each finds a control on screen by its object
// name and uses it the way a click or typing would.
namespace DevShellSteps {

// The steps, one per line, for --help.
QString help();

// Runs one step; false (with a note on stderr) when it is unknown or finds nothing to act on.
bool run(const QString &step, SorvelApp &app);

} // namespace DevShellSteps
