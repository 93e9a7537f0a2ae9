#pragma once

#include "Stores/MeetingCaptureState.h"
#include "Support/Date.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class SceneState;

// What the menus can ask for. Each command is carried out by the application object on the
// current workspace.
enum class ShellCommand {
    none,
    openSettings,
    newEvent,
    showCalendar,
    today,
    search,
    openCalendarWindow,
    openMeetings,
    stopTranscription,
    quit,
};

struct ShellMenuItem {
    enum class Kind { action, text, separator };

    Kind kind = Kind::action;
    QString title;
    ShellCommand command = ShellCommand::none;
    QKeySequence shortcut;
    bool isEnabled = true;
};

struct ShellMenu {
    QString title;
    QList<ShellMenuItem> items;
};

// The menus of the main window and of the tray item, computed from whether a workspace can be
// acted on; the widgets only build actions from them.
namespace ShellMenuModel {

// The application menu ("設定…", "Sorvelを終了"), "ファイル", "移動" and "会議". The commands that
// need the navigation state are enabled only while a workspace is shown and not closing; the
// meeting commands need a workspace only (closing or not), and stopping needs a capture that is
// starting or recording.
QList<ShellMenu> menuBar(bool commandsEnabled, bool hasWorkspace = false,
                         MeetingCaptureState capture = MeetingCaptureState::idle);

// The tray item's menu: without a workspace a single line that cannot be chosen; with one the
// calendar and meeting lines, the capture's status and stop while a capture runs, settings and
// quit, all disabled while closing.
QList<ShellMenuItem> trayMenu(bool hasWorkspace, bool isClosing, MeetingCaptureState capture = MeetingCaptureState::idle);

// The tray item's title, and the symbol it shows in place of the program's icon (none: the icon).
QString trayTitle(MeetingCaptureState capture = MeetingCaptureState::idle);
QString traySymbol(MeetingCaptureState capture);

// Carries out a command on the workspace's navigation state; openMainWindow shows the main window
// (also after it was closed) and brings the program to the front. quit and the meeting commands are
// not handled here.
void apply(ShellCommand command, SceneState &sceneState, Date now, const std::function<void()> &openMainWindow);

} // namespace ShellMenuModel
