#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RIRavedStore;
class SorvelLoginForm;

// The sign-in form shown while there is no workspace: e-mail sign-in, registration, the two
// mails and the dedicated-server connection side by side. It keeps only its field contents;
// the session lives in the cloud client and the window replaces this view once it exists.
class SorvelLoginView final : public QWidget {
    Q_OBJECT

public:
    explicit SorvelLoginView(RIRavedStore *cloud, QWidget *parent = nullptr);

    SorvelLoginForm *form() const { return m_form; }

private:
    void refresh();

    SorvelLoginForm *m_form = nullptr;
    QWidget *m_formArea = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_token = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_resend = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_connect = nullptr;
    QToolButton *m_serverToggle = nullptr;
    QWidget *m_serverGroup = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_message = nullptr;
};
