#pragma once

#include "Views/Shell/ShellMenuModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

// The actions of the main window's menus and the tray item's menu, built from ShellMenuModel. The
// menu bar's actions are made once and only enabled or disabled afterwards, so a command can
// change the state that disables it without deleting the action that is being triggered.
class ShellMenus final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(ShellCommand)>;

    explicit ShellMenus(Handler handler, QObject *parent = nullptr);
    ~ShellMenus() override;

    void installMenuBar(QMenuBar *menuBar);
    void setCommandsEnabled(bool enabled, bool hasWorkspace = false,
                            MeetingCaptureState capture = MeetingCaptureState::idle);

    // The tray item's menu; its items follow setTrayState().
    QMenu *trayMenu() const { return m_trayMenu.get(); }
    void setTrayState(bool hasWorkspace, bool isClosing, MeetingCaptureState capture = MeetingCaptureState::idle);

    // The menu bar's action for a command, or null.
    QAction *menuBarAction(ShellCommand command) const { return m_menuBarActions.value(command); }

private:
    void rebuildTrayMenu();

    Handler m_handler;
    QHash<ShellCommand, QAction *> m_menuBarActions;
    std::unique_ptr<QMenu> m_trayMenu;
    bool m_hasWorkspace = false;
    bool m_isClosing = false;
    MeetingCaptureState m_capture = MeetingCaptureState::idle;
};
