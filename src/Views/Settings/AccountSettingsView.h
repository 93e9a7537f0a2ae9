#pragma once

#include "Models/Account.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class CalendarPreferencesSection;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The accounts pane of the settings: what the program does with Google data, the hint when Google
// is not configured, one card per account with its status, actions and calendars, the Google
// sign-in with its cancellation, and the calendar preferences. Everything shown is read from the
// store and every action is a store operation; its only state is the account whose disconnection
// waits for confirmation.
class AccountSettingsView final : public QWidget {
    Q_OBJECT

public:
    // The maker's privacy page, opened by the data-use link.
    static const QString &privacyPolicyAddress();

    AccountSettingsView(AppStore &store, QWidget *parent = nullptr,
                        CalendarContext calendar = CalendarContext::current(), std::function<Date()> now = &Date::now);
    ~AccountSettingsView() override;

    const std::optional<Account> &accountToDisconnect() const { return m_accountToDisconnect; }

    // For tests.
    QWidget *accountsSection() const { return m_accounts; }
    QWidget *configurationHint() const { return m_configurationHint; }
    QWidget *authenticationRow() const { return m_authenticationRow; }
    QPushButton *cancelAuthenticationButton() const { return m_cancelAuthentication; }
    QLabel *authenticationMessage() const { return m_authenticationMessage; }
    QPushButton *addAccountButton() const { return m_addAccount; }
    CalendarPreferencesSection *preferences() const { return m_preferences; }
    QMessageBox *disconnectConfirmation() const;

private:
    void scheduleRefresh();
    void refresh();
    void rebuildAccounts();
    void confirmDisconnect(const Account &account);

    QPointer<AppStore> m_store;
    CalendarContext m_calendar;
    std::function<Date()> m_now;
    std::optional<Account> m_accountToDisconnect;
    bool m_refreshScheduled = false;

    QWidget *m_configurationHint = nullptr;
    QLabel *m_configurationText = nullptr;
    QWidget *m_accounts = nullptr;
    QVBoxLayout *m_accountsLayout = nullptr;
    QWidget *m_authenticationRow = nullptr;
    QPushButton *m_cancelAuthentication = nullptr;
    QWidget *m_authenticationResult = nullptr;
    QLabel *m_authenticationMessage = nullptr;
    QPushButton *m_addAccount = nullptr;
    QProgressBar *m_addAccountProgress = nullptr;
    CalendarPreferencesSection *m_preferences = nullptr;
    QPointer<QMessageBox> m_disconnectConfirmation;
};
