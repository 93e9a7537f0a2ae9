#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class RIRavedStore;

// The state and rules of the sign-in form: field contents, which action may run, the message
// line and the one action that may run at a time. The widget only shows it and forwards input.
class SorvelLoginForm final : public QObject {
    Q_OBJECT

public:
    using Operation = std::function<QCoro::Task<void>()>;

    explicit SorvelLoginForm(RIRavedStore *cloud, QObject *parent = nullptr);

    const QString &endpoint() const { return m_endpoint; }
    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    const QString &token() const { return m_token; }
    const std::optional<QString> &feedback() const { return m_feedback; }
    bool working() const { return m_working; }

    void setEndpoint(const QString &text);
    void setEmail(const QString &text);
    void setPassword(const QString &text);
    void setToken(const QString &text);

    // The whole form takes input only while no action runs and no stored session is restored.
    bool formEnabled() const;
    bool showsProgress() const;
    // The form's own message, else the cloud client's; none hides the message line.
    std::optional<QString> message() const;

    // Field rules of each action, on the raw field contents (blanks count, the length is in
    // user-perceived characters, the server address is left to the cloud client).
    bool canSignIn() const;
    bool canRegister() const;
    bool canResendVerification() const;
    bool canResetPassword() const;
    bool canConnect() const;

    // Each starts its cloud operation and returns at once; nothing happens when not allowed.
    void signIn();
    void registerAccount();
    void resendVerification();
    void resetPassword();
    void connectServer();

signals:
    // Any field, the message, the busy state or the cloud client's restore state changed.
    void changed();

private:
    // Runs the operation as the form's one action: busy meanwhile, its error (never a
    // cancellation) in the message line, afterSuccess only when it returned normally.
    void perform(Operation operation, std::function<void()> afterSuccess);
    QCoro::Task<void> run(Operation operation, std::function<void()> afterSuccess);
    void setFeedback(std::optional<QString> text);
    void setWorking(bool value);
    void assign(QString &field, const QString &text);

    QPointer<RIRavedStore> m_cloud;
    QString m_endpoint;
    QString m_email;
    QString m_password;
    QString m_token;
    std::optional<QString> m_feedback;
    bool m_working = false;
};
