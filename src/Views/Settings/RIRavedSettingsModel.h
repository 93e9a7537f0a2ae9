#pragma once

#include "AI/AILogin.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

struct CalendarContext;
class RIRavedStore;

// The state and actions of the cloud settings pane: the device login in progress, the failure of
// the last operation started from the pane and whether one runs, and the link check that repeats
// every 5 s while the pane is on screen. Everything else it shows is read from the cloud client.
class RIRavedSettingsModel final : public QObject {
    Q_OBJECT

public:
    using OpenURL = std::function<void(const QUrl &)>;
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;
    using Operation = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::seconds kRefreshInterval{5};

    // sleep waits between the automatic link checks (sleepFor when empty).
    RIRavedSettingsModel(RIRavedStore &cloud, OpenURL openURL, Sleep sleep = {}, QObject *parent = nullptr);
    ~RIRavedSettingsModel() override;

    const std::optional<AILogin> &login() const { return m_login; }
    const std::optional<QString> &feedback() const { return m_feedback; }
    bool working() const { return m_working; }

    bool isSignedIn() const;
    // The account says connected; an account that is absent or not connected is not linked.
    bool isLinked() const;
    bool showsDeviceLogin() const { return m_login.has_value() && !isLinked(); }
    // The pane's own failure, else the cloud client's message; none hides the line.
    std::optional<QString> message() const;

    QString sorvelAccountTitle() const;
    QString chatGPTAccountTitle() const;
    std::optional<QString> planLine() const;
    // The expiry line when the login has an expiry.
    std::optional<QString> expiryLine(const CalendarContext &calendar) const;
    // "有効期限: <time of day with seconds>。期限が切れたら再度ログインしてください。"
    static QString expiryText(Date expiresAt, const CalendarContext &calendar);

    bool canSignOut() const { return !m_working; }
    bool canLogIn() const { return !m_working && isSignedIn(); }
    bool canLogOutChatGPT() const { return !m_working; }
    bool canCheckStatus() const { return !m_working && isSignedIn(); }

    // The pane's four buttons. Each starts its operation and returns at once.
    void signOut();
    void logInToChatGPT();
    void logOutOfChatGPT();
    void checkStatus();
    // Opens the pending login's verification page again.
    void openVerificationPage();

    // The link check while the pane is shown: started when it appears, stopped when it goes.
    void startAutomaticRefresh();
    void stopAutomaticRefresh();
    bool isRefreshingAutomatically() const { return m_refreshStop.has_value(); }

    // Runs one operation the pane's way: busy meanwhile, its failure (a cancellation included) as
    // the feedback. Not guarded: the buttons are disabled while one runs.
    void perform(Operation operation);

signals:
    // Anything the pane shows changed.
    void changed();

private:
    QCoro::Task<void> run(Operation operation);
    QCoro::Task<void> refreshLoop(std::stop_token stop);

    QPointer<RIRavedStore> m_cloud;
    OpenURL m_openURL;
    Sleep m_sleep;
    std::optional<AILogin> m_login;
    std::optional<QString> m_feedback;
    bool m_working = false;
    std::optional<std::stop_source> m_refreshStop;
};
