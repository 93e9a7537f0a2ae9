#pragma once

#include "Views/Settings/RIRavedSettingsModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The cloud pane of the settings: the signed-in cloud account with its sign-out, the ChatGPT link
// with its device login, unlink and status check, and the message line. It checks the link every
// 5 s while it is on screen.
class RIRavedSettingsView final : public QWidget {
    Q_OBJECT

public:
    RIRavedSettingsView(RIRavedStore &cloud, RIRavedSettingsModel::OpenURL openURL, QWidget *parent = nullptr,
                        RIRavedSettingsModel::Sleep sleep = {});
    ~RIRavedSettingsView() override;

    RIRavedSettingsModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    RIRavedSettingsModel *m_model = nullptr;
    QWidget *m_signedInRows = nullptr;
    QLabel *m_sorvelAccount = nullptr;
    QPushButton *m_signOut = nullptr;
    QWidget *m_linkedRows = nullptr;
    QLabel *m_chatGPTAccount = nullptr;
    QLabel *m_plan = nullptr;
    QPushButton *m_logOut = nullptr;
    QWidget *m_unlinkedRows = nullptr;
    QPushButton *m_logIn = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_deviceLogin = nullptr;
    QLabel *m_userCode = nullptr;
    QLabel *m_verificationLink = nullptr;
    QLabel *m_expiry = nullptr;
    QPushButton *m_check = nullptr;
    QLabel *m_message = nullptr;
};
