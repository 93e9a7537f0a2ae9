/*
 * Holds the sign-in form's field text, busy flag and message, and derives from them which cloud
 * actions are allowed. Setters emit changed only on a real change, and the cloud client's restore
 * and error signals are forwarded as changed as well. Each action checks its rule first. perform
 * then marks the form busy, clears the message and starts run, which awaits the cloud call,
 * reports the outcome and clears the busy flag.
 */
#include "Views/Shell/SorvelLoginForm.h"

#include "AI/RIRavedStore.h"
#include "Platform/ServiceHosts.h"
#include "Support/UnicodeText.h"
#include "Support/ObservedValue.h"

namespace {

constexpr qsizetype kMinimumPasswordCharacters = 8;

} // namespace

// The server address starts from the current service hosts' cloud endpoint. The cloud client's
// restore and error changes are forwarded as changed because formEnabled and message read them.
SorvelLoginForm::SorvelLoginForm(RIRavedStore *cloud, QObject *parent)
    : QObject(parent), m_cloud(cloud), m_endpoint(ServiceHosts::current().cloudEndpoint)
{
    if (cloud) {
        QObject::connect(cloud, &RIRavedStore::isRestoringSessionChanged, this, &SorvelLoginForm::changed);
        QObject::connect(cloud, &RIRavedStore::errorMessageChanged, this, &SorvelLoginForm::changed);
    }
}

// Emitting only on a real change ends the round trip with the view: its refresh writes the fields
// back, which fires textChanged into these setters again.
void SorvelLoginForm::assign(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    emit changed();
}

void SorvelLoginForm::setEndpoint(const QString &text)
{
    assign(m_endpoint, text);
}

void SorvelLoginForm::setEmail(const QString &text)
{
    assign(m_email, text);
}

void SorvelLoginForm::setPassword(const QString &text)
{
    assign(m_password, text);
}

void SorvelLoginForm::setToken(const QString &text)
{
    assign(m_token, text);
}

void SorvelLoginForm::setFeedback(std::optional<QString> text)
{
    if (!assignIfChanged(m_feedback, std::move(text)))
        return;
    emit changed();
}

void SorvelLoginForm::setWorking(bool value)
{
    if (!assignIfChanged(m_working, value))
        return;
    emit changed();
}

bool SorvelLoginForm::formEnabled() const
{
    return !m_working && !(m_cloud && m_cloud->isRestoringSession());
}

bool SorvelLoginForm::showsProgress() const
{
    return !formEnabled();
}

std::optional<QString> SorvelLoginForm::message() const
{
    if (m_feedback)
        return m_feedback;
    if (m_cloud)
        return m_cloud->errorMessage();
    return std::nullopt;
}

bool SorvelLoginForm::canSignIn() const
{
    return !m_working && !m_email.isEmpty() && !m_password.isEmpty();
}

bool SorvelLoginForm::canRegister() const
{
    // Length counts user-perceived characters. Example: six letters plus one emoji built from
    // several code points count as 7, below the minimum of 8, even though the QString is longer.
    return !m_working && !m_email.isEmpty() && UnicodeText::graphemeCount(m_password) >= kMinimumPasswordCharacters;
}

bool SorvelLoginForm::canResendVerification() const
{
    return canSignIn();
}

bool SorvelLoginForm::canResetPassword() const
{
    return !m_working && !m_email.isEmpty();
}

bool SorvelLoginForm::canConnect() const
{
    return !m_working && !m_token.isEmpty();
}

void SorvelLoginForm::signIn()
{
    if (!formEnabled() || !canSignIn())
        return;
    // Field values are captured by copy, so edits made during the request do not change what is
    // sent; on success the password is cleared.
    perform([cloud = m_cloud, email = m_email, password = m_password]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->signIn(email, password);
    }, [this] { setPassword(QString()); });
}

void SorvelLoginForm::registerAccount()
{
    if (!formEnabled() || !canRegister())
        return;
    perform([cloud = m_cloud, email = m_email, password = m_password]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->register_(email, password);
    }, [this] {
        setFeedback(QStringLiteral("確認メールを送信しました。メール内のリンクを開いてからログインしてください。"));
    });
}

void SorvelLoginForm::resendVerification()
{
    if (!formEnabled() || !canResendVerification())
        return;
    perform([cloud = m_cloud, email = m_email, password = m_password]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->resendVerification(email, password);
    }, [this] { setFeedback(QStringLiteral("確認メールを送信しました。")); });
}

void SorvelLoginForm::resetPassword()
{
    if (!formEnabled() || !canResetPassword())
        return;
    perform([cloud = m_cloud, email = m_email]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->resetPassword(email);
    }, [this] { setFeedback(QStringLiteral("登録されている場合は再設定メールが届きます。")); });
}

void SorvelLoginForm::connectServer()
{
    if (!formEnabled() || !canConnect())
        return;
    // On success only the connection key is cleared; the endpoint text stays.
    perform([cloud = m_cloud, endpoint = m_endpoint, token = m_token]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->connect(endpoint, token);
    }, [this] { setToken(QString()); });
}

void SorvelLoginForm::perform(Operation operation, std::function<void()> afterSuccess)
{
    // The form is marked busy before the old feedback is cleared; once cleared, message falls back
    // to the cloud client's own message while the action runs.
    setWorking(true);
    setFeedback(std::nullopt);
    // The task runs on; the view may be replaced (and this form deleted) when it succeeds.
    QCoro::connect(run(std::move(operation), std::move(afterSuccess)), this, [] {});
}

QCoro::Task<void> SorvelLoginForm::run(Operation operation, std::function<void()> afterSuccess)
{
    // The form may be deleted while the operation is awaited; this guard stops every member access
    // after that.
    const QPointer<SorvelLoginForm> self(this);
    bool succeeded = false;
    std::optional<QString> failure;
    // A cancellation sets neither flag, so it ends with no message and no success step. A
    // SorvelError shows its own text, and any other exception shows the unreachable-service text.
    try {
        co_await operation();
        succeeded = true;
    } catch (const CancellationError &) {
    } catch (const SorvelError &error) {
        failure = error.localizedDescription();
    } catch (const std::exception &) {
        failure = CloudError::unreachableText();
    }
    if (!self)
        co_return;
    // afterSuccess runs while the form is still busy, before setWorking(false) re-enables it.
    if (succeeded)
        afterSuccess();
    if (failure)
        setFeedback(failure);
    setWorking(false);
}
