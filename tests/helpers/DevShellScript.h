#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Plays a script of user actions on a window, one line at a time, in window coordinates (a sheet
// or popover lying over the point takes the press):
//   wait <ms>                       let the program run
//   click <x> <y>                   a left click where the pointer would be
//   dclick <x> <y>                  a double click
//   drag <x1> <y1> <x2> <y2>        press, move in steps, release
//   press <x> <y>, move <x> <y>, release <x> <y>   the same in steps of their own
//   type <text>                     the text typed into the focused widget
//   key <name>                      Return, Escape, Tab, Backspace, Delete, Up, Down, Left or Right
//   shot <file.png>                 save a picture of the window with what lies over it
// Empty lines and lines starting with "#" are skipped. `done` runs after the last line; a line
// that cannot be read reports on stderr and ends the script.
namespace DevShellScript {

// The lines of the script file, or an empty list with a message on stderr.
QStringList read(const QString &path);
void play(QWidget *window, QStringList lines, std::function<void()> done);

} // namespace DevShellScript
