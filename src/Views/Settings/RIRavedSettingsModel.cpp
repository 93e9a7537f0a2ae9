/*
 * Holds the cloud pane's own state: the pending device login, the last operation's failure and a
 * busy flag. Everything else is read through from the cloud store, whose change signals are
 * forwarded as changed. Each button action goes through perform: it marks the model busy, clears
 * the old feedback, and run later stores any failure and clears the busy flag.
 * startAutomaticRefresh starts a coroutine loop that refreshes the account every kRefreshInterval
 * while signed in and idle. stopAutomaticRefresh and the destructor end it through its stop
 * source.
 */
#include "Views/Settings/RIRavedSettingsModel.h"

#include "AI/RIRavedStore.h"
#include "Support/AsyncSleep.h"
#include "Support/CalendarContext.h"
#include "Views/Parts/ViewOperation.h"

namespace {

// The locale's short time with seconds added, as its standard time style shows a time of day.
QString timeWithSeconds(Date date, const CalendarContext &calendar)
{
    QString format = calendar.locale.timeFormat(QLocale::ShortFormat);
    // Formats that already show seconds are left alone. Otherwise ":ss" goes after the last "mm",
    // so "H:mm" becomes "H:mm:ss" and "h:mm a" becomes "h:mm:ss a". A format without "mm" is left
    // unchanged.
    if (!format.contains(u's')) {
        const qsizetype minutes = format.lastIndexOf(QStringLiteral("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return calendar.locale.toString(calendar.localDateTime(date).time(), format);
}

} // namespace

RIRavedSettingsModel::RIRavedSettingsModel(RIRavedStore &cloud, OpenURL openURL, Sleep sleep, QObject *parent)
    : QObject(parent), m_cloud(&cloud), m_openURL(std::move(openURL)), m_sleep(std::move(sleep))
{
    // Without an injected sleep, the real sleepFor is used. The parameter lets the wait be
    // replaced.
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds duration, std::stop_token stop) { return sleepFor(duration, stop); };
    connect(&cloud, &RIRavedStore::sessionChanged, this, &RIRavedSettingsModel::changed);
    connect(&cloud, &RIRavedStore::sorvelEmailChanged, this, &RIRavedSettingsModel::changed);
    connect(&cloud, &RIRavedStore::accountChanged, this, &RIRavedSettingsModel::changed);
    connect(&cloud, &RIRavedStore::errorMessageChanged, this, &RIRavedSettingsModel::changed);
}

RIRavedSettingsModel::~RIRavedSettingsModel()
{
    // Stopping here signals the loop's token, so a loop still waiting ends instead of going on for
    // a destroyed model.
    stopAutomaticRefresh();
}

bool RIRavedSettingsModel::isSignedIn() const
{
    return m_cloud && m_cloud->session().has_value();
}

bool RIRavedSettingsModel::isLinked() const
{
    return m_cloud && m_cloud->account() && m_cloud->account()->connected;
}

std::optional<QString> RIRavedSettingsModel::message() const
{
    // The pane's own failure takes precedence over the store's error. Once perform clears it, the
    // store's message shows again.
    if (m_feedback)
        return m_feedback;
    if (m_cloud)
        return m_cloud->errorMessage();
    return std::nullopt;
}

QString RIRavedSettingsModel::sorvelAccountTitle() const
{
    if (m_cloud && m_cloud->sorvelEmail())
        return *m_cloud->sorvelEmail();
    return QStringLiteral("クラウドに接続済み");
}

QString RIRavedSettingsModel::chatGPTAccountTitle() const
{
    if (m_cloud && m_cloud->account() && m_cloud->account()->email)
        return *m_cloud->account()->email;
    return QStringLiteral("ChatGPT 接続済み");
}

std::optional<QString> RIRavedSettingsModel::planLine() const
{
    // With no account, no account plan or no store, there is no plan line.
    if (!m_cloud || !m_cloud->account() || !m_cloud->account()->plan)
        return std::nullopt;
    return QStringLiteral("契約: ") + *m_cloud->account()->plan;
}

std::optional<QString> RIRavedSettingsModel::expiryLine(const CalendarContext &calendar) const
{
    if (!m_login || !m_login->expiresAt)
        return std::nullopt;
    return expiryText(*m_login->expiresAt, calendar);
}

QString RIRavedSettingsModel::expiryText(Date expiresAt, const CalendarContext &calendar)
{
    return QStringLiteral("有効期限: ") + timeWithSeconds(expiresAt, calendar)
        + QStringLiteral("。期限が切れたら再度ログインしてください。");
}

void RIRavedSettingsModel::signOut()
{
    // Only the store pointer is captured, not this, so the sign-out finishes even if the model is
    // destroyed meanwhile.
    perform([cloud = m_cloud]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->disconnect();
    });
}

void RIRavedSettingsModel::logInToChatGPT()
{
    perform([self = QPointer<RIRavedSettingsModel>(this)]() -> QCoro::Task<void> {
        if (!self || !self->m_cloud)
            co_return;
        // The model may be destroyed while the login awaits, so self is checked again before
        // anything on it is touched.
        const AILogin login = co_await self->m_cloud->login();
        if (!self)
            co_return;
        // The login is stored and announced before the page opens, so the device login row is
        // already there for reopening it.
        self->m_login = login;
        emit self->changed();
        // The page opens by itself; the link row stays for opening it again.
        if (self->m_openURL)
            self->m_openURL(login.verificationUrl);
    });
}

void RIRavedSettingsModel::logOutOfChatGPT()
{
    perform([self = QPointer<RIRavedSettingsModel>(this)]() -> QCoro::Task<void> {
        if (!self || !self->m_cloud)
            co_return;
        co_await self->m_cloud->logout();
        if (!self)
            co_return;
        // The pending device login is dropped after logout, which hides its row.
        self->m_login.reset();
        emit self->changed();
    });
}

void RIRavedSettingsModel::checkStatus()
{
    perform([cloud = m_cloud]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->refreshAccount();
    });
}

void RIRavedSettingsModel::openVerificationPage()
{
    // Nothing happens unless a login is pending and a URL opener was given.
    if (m_login && m_openURL)
        m_openURL(m_login->verificationUrl);
}

void RIRavedSettingsModel::perform(Operation operation)
{
    // The model becomes busy and the old failure is cleared before the operation starts. One
    // changed signal lets the pane disable its buttons and hide the old message.
    m_working = true;
    m_feedback.reset();
    emit changed();
    // Not tied to the pane: an operation runs to its end when the pane goes (a sign-out removes it).
    QCoro::connect(run(std::move(operation)), this, [] {});
}

QCoro::Task<void> RIRavedSettingsModel::run(Operation operation)
{
    const QPointer<RIRavedSettingsModel> self(this);
    const std::optional<QString> failure = co_await ViewOperation::failureOf(std::move(operation));
    // The model may be gone once the operation ends, and then nothing may be written.
    if (!self)
        co_return;
    // Feedback is set only on failure. After a success it stays cleared as perform left it.
    if (failure)
        m_feedback = failure;
    m_working = false;
    emit changed();
}

void RIRavedSettingsModel::startAutomaticRefresh()
{
    // A second start while the loop runs is ignored, so only one loop runs at a time.
    if (m_refreshStop)
        return;
    m_refreshStop.emplace();
    QCoro::connect(refreshLoop(m_refreshStop->get_token()), this, [] {});
}

void RIRavedSettingsModel::stopAutomaticRefresh()
{
    if (!m_refreshStop)
        return;
    m_refreshStop->request_stop();
    // Resetting lets a later start create a fresh stop source. The old loop keeps its own token,
    // which now reports that stop was requested.
    m_refreshStop.reset();
}

QCoro::Task<void> RIRavedSettingsModel::refreshLoop(std::stop_token stop)
{
    const QPointer<RIRavedSettingsModel> self(this);
    // The sleep function is copied, so the loop does not read the member after each wait.
    const Sleep sleep = m_sleep;
    while (!stop.stop_requested() && self) {
        // The check is skipped while a button operation runs, so the two never overlap, and while
        // signed out.
        if (self->isSignedIn() && !self->m_working) {
            try {
                // The stop token is passed on, so stopping can also end a refresh that is in
                // progress.
                co_await self->m_cloud->refreshAccount(stop);
            } catch (const std::exception &) {
                // The automatic check says nothing; the button reports its own failures.
            }
        }
        // This avoids a last wait after a stop that arrived during the refresh.
        if (stop.stop_requested())
            break;
        try {
            // A cancelled sleep is swallowed. The loop condition then sees the stop and ends the
            // coroutine.
            co_await sleep(kRefreshInterval, stop);
        } catch (const CancellationError &) {
        }
    }
}
