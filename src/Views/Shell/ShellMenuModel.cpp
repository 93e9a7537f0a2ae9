/*
 * Builds plain descriptions of the main window's menu bar and the tray menu from three inputs:
 * whether commands are enabled, whether a workspace exists, and the meeting capture state. It also
 * turns a chosen command into calls on SceneState. menuBar and trayMenu keep no state, so callers
 * compute them again on every change. ShellMenus then copies the enabled flags onto its existing
 * menu bar actions, or rebuilds the tray menu from the list. apply covers only navigation commands
 * and leaves the rest to its caller.
 */
#include "Views/Shell/ShellMenuModel.h"

#include "Stores/SceneState.h"

namespace ShellMenuModel {

namespace {

// Fills the aggregate in the field order of ShellMenuItem: kind, title, command, shortcut,
// enabled.
ShellMenuItem action(QString title, ShellCommand command, QKeySequence shortcut, bool enabled)
{
    return {ShellMenuItem::Kind::action, std::move(title), command, std::move(shortcut), enabled};
}

// Carries ShellCommand::none, which ShellMenus never stores as a key, so looking up a separator's
// action returns null and the separator is skipped.
ShellMenuItem separator()
{
    return {ShellMenuItem::Kind::separator, {}, ShellCommand::none, {}, true};
}

// Extra modifiers are ORed with Ctrl, so ctrl(Qt::Key_M, Qt::ShiftModifier) gives Ctrl+Shift+M.
QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers extra = {})
{
    // Qt maps Ctrl to the Command key on macOS, so one spelling serves both.
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

} // namespace

// Each command appears at most once here, because ShellMenus keeps one action per command and
// matches later results to those actions by command. Quit is enabled in every state.
QList<ShellMenu> menuBar(bool commandsEnabled, bool hasWorkspace, MeetingCaptureState capture)
{
    // A capture that is idle, or already stopping, leaves nothing for the stop command to act on.
    const bool canStop = capture == MeetingCaptureState::starting || capture == MeetingCaptureState::recording;
    return {
        {QStringLiteral("Sorvel"),
         {
             action(QStringLiteral("設定…"), ShellCommand::openSettings, ctrl(Qt::Key_Comma), commandsEnabled),
             separator(),
             action(QStringLiteral("Sorvelを終了"), ShellCommand::quit, ctrl(Qt::Key_Q), true),
         }},
        {QStringLiteral("ファイル"),
         {
             action(QStringLiteral("新しい予定"), ShellCommand::newEvent, ctrl(Qt::Key_N), commandsEnabled),
         }},
        {QStringLiteral("移動"),
         {
             action(QStringLiteral("カレンダー"), ShellCommand::showCalendar, ctrl(Qt::Key_1), commandsEnabled),
             action(QStringLiteral("今日"), ShellCommand::today, ctrl(Qt::Key_T), commandsEnabled),
             action(QStringLiteral("検索"), ShellCommand::search, ctrl(Qt::Key_F), commandsEnabled),
         }},
        {QStringLiteral("会議"),
         {
             action(QStringLiteral("会議ノートを開く"), ShellCommand::openMeetings, ctrl(Qt::Key_M, Qt::ShiftModifier),
                    hasWorkspace),
             action(QStringLiteral("文字起こしを停止"), ShellCommand::stopTranscription, {}, hasWorkspace && canStop),
         }},
    };
}

QList<ShellMenuItem> trayMenu(bool hasWorkspace, bool isClosing, MeetingCaptureState capture)
{
    // A text item with command none is added disabled and never connected, so this line cannot
    // trigger anything.
    if (!hasWorkspace)
        return {{ShellMenuItem::Kind::text, QStringLiteral("Sorvelにログインしてください"), ShellCommand::none, {}, false}};
    // While closing, every line is disabled, including quit.
    const bool enabled = !isClosing;
    QList<ShellMenuItem> items{
        action(QStringLiteral("カレンダーを開く"), ShellCommand::openCalendarWindow, {}, enabled),
        action(QStringLiteral("会議ノートを開く"), ShellCommand::openMeetings, {}, enabled),
    };
    // The idle case in the switch below cannot be reached here; it is there only so that every
    // enum value is handled.
    if (capture != MeetingCaptureState::idle) {
        QString status;
        switch (capture) {
        case MeetingCaptureState::starting: status = QStringLiteral("音声を準備中"); break;
        case MeetingCaptureState::recording: status = QStringLiteral("文字起こし中"); break;
        case MeetingCaptureState::stopping: status = QStringLiteral("停止・保存中"); break;
        case MeetingCaptureState::idle: break;
        }
        items.append({ShellMenuItem::Kind::text, status, ShellCommand::none, {}, false});
        // Stop stays visible while stopping but is disabled, so it cannot be chosen a second time.
        items.append(action(QStringLiteral("文字起こしを停止"), ShellCommand::stopTranscription, {},
                            enabled && capture != MeetingCaptureState::stopping));
    }
    items.append(separator());
    items.append(action(QStringLiteral("設定…"), ShellCommand::openSettings, {}, enabled));
    // The key is only displayed here; ShellMenus gives tray actions a widget-only shortcut
    // context.
    items.append(action(QStringLiteral("Sorvelを終了"), ShellCommand::quit, ctrl(Qt::Key_Q), enabled));
    return items;
}

QString trayTitle(MeetingCaptureState capture)
{
    // Any state other than idle counts, including starting and stopping.
    if (capture != MeetingCaptureState::idle)
        return QStringLiteral("Sorvel 文字起こし中");
    return QStringLiteral("Sorvel");
}

QString traySymbol(MeetingCaptureState capture)
{
    if (capture != MeetingCaptureState::idle)
        return QStringLiteral("record.circle.fill");
    // An empty string means the tray keeps the program's icon.
    return {};
}

void apply(ShellCommand command, SceneState &sceneState, Date now, const std::function<void()> &openMainWindow)
{
    switch (command) {
    case ShellCommand::openSettings:
        // Settings and calendar reveal the window after navigating; search and today change only
        // the navigation state.
        sceneState.selectNavigation(NavigationItem::settings);
        sceneState.reveal();
        break;
    case ShellCommand::newEvent:
        sceneState.presentNewEventEditor();
        break;
    case ShellCommand::showCalendar:
        sceneState.selectNavigation(sceneState.calendarNavigation());
        sceneState.reveal();
        break;
    case ShellCommand::today:
        sceneState.setSelectedDate(now);
        break;
    case ShellCommand::search:
        sceneState.selectNavigation(NavigationItem::search);
        break;
    case ShellCommand::openCalendarWindow:
        // The calendar is selected before the window opens, so the window appears already on the
        // calendar view.
        sceneState.selectNavigation(sceneState.calendarNavigation());
        if (openMainWindow)
            openMainWindow();
        break;
    // These commands are recognised but do nothing here; the caller carries them out.
    case ShellCommand::none:
    case ShellCommand::openMeetings:
    case ShellCommand::stopTranscription:
    case ShellCommand::quit:
        break;
    }
}

} // namespace ShellMenuModel
