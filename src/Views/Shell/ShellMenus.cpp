/*
 * Turns ShellMenuModel's descriptions into QActions, and every action's triggered signal calls the
 * handler with its command. The menu bar is built once by installMenuBar; setCommandsEnabled then
 * recomputes the model and only toggles the enabled flags of the stored actions.
 * setCommandsEnabled changes nothing until installMenuBar has filled the hash. setTrayState
 * records the tray inputs and queues a rebuild, and the tray menu is also rebuilt each time it is
 * about to show.
 */
#include "Views/Shell/ShellMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction::MenuRole roleOf(ShellCommand command)
{
    // Qt uses these roles to place settings and quit in the platform's application menu; every
    // other command keeps its place.
    switch (command) {
    case ShellCommand::openSettings:
        return QAction::PreferencesRole;
    case ShellCommand::quit:
        return QAction::QuitRole;
    default:
        return QAction::NoRole;
    }
}

} // namespace

ShellMenus::ShellMenus(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_trayMenu(std::make_unique<QMenu>())
{
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    // Built afresh before it opens, when nothing in it is being triggered.
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &ShellMenus::rebuildTrayMenu);
    // Built once now, so the menu holds the no-workspace line before it is first shown.
    rebuildTrayMenu();
}

ShellMenus::~ShellMenus() = default;

void ShellMenus::installMenuBar(QMenuBar *menuBar)
{
    // Built with commands disabled and no workspace, so every item except quit starts disabled
    // until setCommandsEnabled is called.
    for (const ShellMenu &menu : ShellMenuModel::menuBar(false)) {
        QMenu *submenu = menuBar->addMenu(menu.title);
        for (const ShellMenuItem &item : menu.items) {
            if (item.kind == ShellMenuItem::Kind::separator) {
                submenu->addSeparator();
                continue;
            }
            QAction *action = submenu->addAction(item.title);
            action->setShortcut(item.shortcut);
            // Application-wide, so the key works from any window of the program.
            action->setShortcutContext(Qt::ApplicationShortcut);
            action->setMenuRole(roleOf(item.command));
            action->setEnabled(item.isEnabled);
            const ShellCommand command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { m_handler(command); });
            m_menuBarActions.insert(command, action);
        }
    }
}

void ShellMenus::setCommandsEnabled(bool enabled, bool hasWorkspace, MeetingCaptureState capture)
{
    // Recomputes the whole model for the new state and looks each action up by command; a command
    // with no stored action is skipped.
    for (const ShellMenu &menu : ShellMenuModel::menuBar(enabled, hasWorkspace, capture))
        for (const ShellMenuItem &item : menu.items)
            if (QAction *action = m_menuBarActions.value(item.command))
                action->setEnabled(item.isEnabled);
}

void ShellMenus::setTrayState(bool hasWorkspace, bool isClosing, MeetingCaptureState capture)
{
    // Returns early when nothing changed, so repeated calls with the same state queue no rebuild.
    if (m_hasWorkspace == hasWorkspace && m_isClosing == isClosing && m_capture == capture)
        return;
    m_hasWorkspace = hasWorkspace;
    m_isClosing = isClosing;
    m_capture = capture;
    // Not now: this may run inside one of the tray menu's own actions.
    QMetaObject::invokeMethod(this, &ShellMenus::rebuildTrayMenu, Qt::QueuedConnection);
}

void ShellMenus::rebuildTrayMenu()
{
    // Clearing removes the actions that the previous build created through addAction.
    m_trayMenu->clear();
    for (const ShellMenuItem &item : ShellMenuModel::trayMenu(m_hasWorkspace, m_isClosing, m_capture)) {
        if (item.kind == ShellMenuItem::Kind::separator) {
            m_trayMenu->addSeparator();
            continue;
        }
        QAction *action = m_trayMenu->addAction(item.title);
        action->setEnabled(item.isEnabled);
        // Text lines get no shortcut and no connection; they only show status.
        if (item.kind == ShellMenuItem::Kind::text)
            continue;
        // Shown for reference; the menu bar's action owns the key.
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setMenuRole(QAction::NoRole);
        const ShellCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { m_handler(command); });
    }
}
