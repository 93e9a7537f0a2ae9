/*
 * Builds the accounts settings pane from the store and rebuilds the parts that change whenever the
 * store reports a change. The constructor lays out the fixed sections once and keeps pointers to
 * the parts that vary. refresh reads the store to set the configuration hint, the sign-in rows and
 * the add button. It also calls rebuildAccounts, which passes the store's accounts, calendars,
 * events and per-account sync state to AccountSettingsModel::cards and turns each resulting Card
 * into a widget with accountCard. Store signals reach refresh only through scheduleRefresh, which
 * merges a burst of them into one rebuild. Card controls run store operations through CardActions
 * closures, and disconnecting an account first goes through a confirmation dialog.
 */
#include "Views/Settings/AccountSettingsView.h"

#include "Stores/AppStore.h"
#include "Support/Theme.h"
#include "Views/Parts/ContentUnavailableView.h"
#include "Views/Parts/PaneGroupBox.h"
#include "Views/Parts/PaneMessageBox.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Parts/ViewEnvironment.h"
#include "Views/Settings/AccountSettingsModel.h"
#include "Views/Settings/CalendarPreferencesSection.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroTask>

namespace {

using AccountSettingsModel::Card;

// Side of the square avatar label and of the coloured dot painted into it, in pixels.
constexpr int kAvatarSize = 38;

// The secondary tone leaves the switch and shares the final return, so every path yields a colour
// and secondary follows the palette's secondary text colour.
QColor toneColor(AccountSettingsModel::Tone tone, const QPalette &palette)
{
    switch (tone) {
    case AccountSettingsModel::Tone::green:
        return PaneStyle::green();
    case AccountSettingsModel::Tone::orange:
        return PaneStyle::orange();
    case AccountSettingsModel::Tone::secondary:
        break;
    }
    return ShellStyle::secondaryText(palette);
}

// Paints the card's avatar text in white, centred, over a dot of the account colour the size of
// the label. The finished pixmap then goes to a fixed-size label owned by parent. The painter is
// ended before setPixmap so painting on the pixmap is finished before the label takes it.
QLabel *avatar(const Card &card, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(kAvatarSize, kAvatarSize);
    QPixmap pixmap = PaneStyle::dot(Color::fromHex(card.colorHex), kAvatarSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setFont(ShellStyle::headline(label->font()));
    painter.drawText(QRectF(0, 0, kAvatarSize, kAvatarSize), Qt::AlignCenter, card.avatarText);
    painter.end();
    label->setPixmap(pixmap);
    return label;
}

// A range of 0 to 0 puts the bar in its indeterminate busy mode, so this thin, textless 36 by 6
// bar serves as an activity indicator wherever the pane needs one.
QProgressBar *smallSpinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    return bar;
}

// A rounded panel on a faint fill of the text colour (painted: a style sheet would reset the
// children's fonts to the application's).
class TintedPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget, without an outline, with the palette's window text colour at 5%
    // opacity and corners of radius 8. Because the tint follows the palette's own text colour, it
    // stays a faint contrast to the background whatever that colour is.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Closures that a card's controls call; rebuildAccounts fills one set per account and accountCard
// connects them. toggleCalendar takes the calendar's id, and the other three are already bound to
// one account.
struct CardActions {
    std::function<void()> sync;
    std::function<void()> reconnect;
    std::function<void()> disconnect;
    std::function<void(const QUuid &)> toggleCalendar;
};

// One account: header, action row (Google accounts only), and a checkbox per calendar.
QWidget *accountCard(const Card &card, const CardActions &actions, QWidget *parent)
{
    // The object name carries the account id, for example accountCard- followed by the id without
    // braces, so a given account's card can be found by name.
    auto *box = new PaneGroupBox(QString(), parent);
    box->setObjectName(QStringLiteral("accountCard-") + card.accountID.toString(QUuid::WithoutBraces));
    box->setAccessibleName(card.name);
    QVBoxLayout *layout = box->contentLayout();
    layout->setSpacing(12);
    layout->setContentsMargins(14, 14, 14, 12);
    QWidget *panel = box->panel();

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(avatar(card, panel));
    auto *identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(7);
    QLabel *name = PaneStyle::plainLabel(card.name, panel);
    name->setObjectName(QStringLiteral("accountName"));
    name->setFont(ShellStyle::headline(name->font()));
    nameRow->addWidget(name);
    // One colour, derived from the status tone, is used for both the small status icon and the
    // status text, so the two always agree.
    const QColor statusColor = toneColor(card.status.tone, panel->palette());
    auto *statusIcon = new QLabel(panel);
    statusIcon->setPixmap(SymbolIcon::make(card.status.symbol, statusColor).pixmap(12, 12));
    nameRow->addWidget(statusIcon);
    QLabel *status = PaneStyle::plainLabel(card.status.text, panel);
    status->setObjectName(QStringLiteral("accountStatus"));
    status->setFont(ShellStyle::caption(status->font()));
    status->setWordWrap(true);
    PaneStyle::setTextColor(status, statusColor);
    // Stretch factor 1 gives the wrapping status text whatever width of the row the name and icon
    // leave.
    nameRow->addWidget(status, 1);
    identity->addLayout(nameRow);
    QLabel *email = PaneStyle::plainLabel(card.email, panel);
    email->setObjectName(QStringLiteral("accountEmail"));
    email->setFont(PaneStyle::subheadline(email->font()));
    PaneStyle::makeSecondary(email);
    identity->addWidget(email);
    header->addLayout(identity, 1);
    // The last-sync caption is optional and is added at the top right of the header only when the
    // model supplies text for it.
    if (card.lastSyncText) {
        QLabel *lastSync = PaneStyle::plainLabel(*card.lastSyncText, panel);
        lastSync->setObjectName(QStringLiteral("accountLastSync"));
        lastSync->setFont(ShellStyle::caption(lastSync->font()));
        PaneStyle::makeSecondary(lastSync);
        header->addWidget(lastSync, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    // Only Google accounts get the action row. The card's actionsEnabled flag enables or disables
    // the whole row, spinner and both buttons together.
    if (card.isGoogle) {
        auto *actionRow = new QWidget(panel);
        actionRow->setObjectName(QStringLiteral("accountActions"));
        actionRow->setEnabled(card.actionsEnabled);
        auto *row = new QHBoxLayout(actionRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The spinner and warning sit on the left; the stretch added after them pushes the two
        // buttons to the right edge.
        if (card.showsProgress) {
            QProgressBar *spinner = smallSpinner(actionRow);
            spinner->setObjectName(QStringLiteral("accountProgress"));
            spinner->setAccessibleName(card.progressAccessibleName);
            row->addWidget(spinner);
        }
        if (card.warningText) {
            QLabel *warning = PaneStyle::plainLabel(*card.warningText, actionRow);
            warning->setObjectName(QStringLiteral("accountWarnings"));
            warning->setFont(ShellStyle::caption(warning->font()));
            PaneStyle::setTextColor(warning, PaneStyle::orange());
            row->addWidget(warning);
        }
        row->addStretch(1);
        auto *primary = new QPushButton(card.primaryTitle, actionRow);
        primary->setObjectName(QStringLiteral("accountPrimaryAction"));
        primary->setAccessibleName(card.primaryAccessibleName);
        // The choice between reconnect and sync is fixed when the card is built, so a change in
        // the model's primaryAction shows only after the next rebuild. Using the button as context
        // ties the connection's lifetime to the button.
        QObject::connect(primary, &QPushButton::clicked, primary,
                         card.primaryAction == AccountSettingsModel::PrimaryAction::reconnect ? actions.reconnect
                                                                                               : actions.sync);
        row->addWidget(primary);
        auto *disconnect = new QPushButton(QStringLiteral("接続解除"), actionRow);
        disconnect->setObjectName(QStringLiteral("accountDisconnect"));
        disconnect->setAccessibleName(card.disconnectAccessibleName);
        PaneStyle::makeDestructive(disconnect);
        // Disconnect does not act at once: its closure looks up the account and opens the
        // confirmation dialog.
        QObject::connect(disconnect, &QPushButton::clicked, disconnect, actions.disconnect);
        row->addWidget(disconnect);
        layout->addWidget(actionRow);
    }

    layout->addWidget(PaneStyle::divider(panel));
    // One row per calendar: a checkbox named after the calendar id, carrying a 9-pixel dot of its
    // colour, plus the count caption on the right.
    for (const AccountSettingsModel::CalendarRow &calendar : card.calendars) {
        auto *row = new QWidget(panel);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *check = new QCheckBox(PaneStyle::buttonText(calendar.name), row);
        check->setObjectName(QStringLiteral("calendarVisibility-") + calendar.id.toString(QUuid::WithoutBraces));
        check->setIcon(QIcon(PaneStyle::dot(Color::fromHex(calendar.colorHex), 9)));
        check->setIconSize(QSize(9, 9));
        check->setChecked(calendar.isVisible);
        check->setEnabled(card.calendarsEnabled);
        const QUuid calendarID = calendar.id;
        // The row is captured by value, so the isVisible restored on click is the value from when
        // this card was built; the store's change signal later leads to a rebuild with fresh rows.
        QObject::connect(check, &QCheckBox::clicked, check, [actions, calendarID, check, calendar] {
            // The box shows the store's value; the store flips it once the toggle is under way.
            check->setChecked(calendar.isVisible);
            actions.toggleCalendar(calendarID);
        });
        rowLayout->addWidget(check, 1);
        QLabel *count = PaneStyle::plainLabel(calendar.countText, row);
        count->setObjectName(QStringLiteral("calendarMonthlyCount"));
        count->setFont(ShellStyle::caption(count->font()));
        PaneStyle::makeSecondary(count);
        rowLayout->addWidget(count);
        layout->addWidget(row);
    }
    return box;
}

} // namespace

// Returns a reference to a function-local static that is created on the first call and lives until
// the program ends, so callers may keep the reference.
const QString &AccountSettingsView::privacyPolicyAddress()
{
    static const QString address = QStringLiteral("https://sorvel.jp/privacy");
    return address;
}

// Builds the whole pane once, keeping pointers only to the parts refresh changes. calendar and now
// are handed to AccountSettingsModel::cards on every rebuild, and now is called afresh each time
// so the model works from the current moment.
AccountSettingsView::AccountSettingsView(AppStore &store, QWidget *parent, CalendarContext calendar,
                                         std::function<Date()> now)
    : QWidget(parent)
    , m_store(&store)
    , m_calendar(std::move(calendar))
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("accountSettings"));
    // The sections go into a scrolling column; content is the widget that holds that layout, and
    // every section is parented to it.
    QVBoxLayout *layout = PaneStyle::scrollingColumn(this, 24, 20, Qt::ScrollBarAlwaysOn);
    QWidget *content = layout->parentWidget();

    QLabel *intro = PaneStyle::plainLabel(
        QStringLiteral("Googleとローカルの予定をまとめて表示します。アカウントごとにカレンダーの表示を設定できます。"), content);
    intro->setWordWrap(true);
    PaneStyle::makeSecondary(intro);
    layout->addWidget(intro);

    auto *dataUse = new PaneGroupBox(QStringLiteral("Googleデータの利用"), content);
    dataUse->setObjectName(QStringLiteral("googleDataUse"));
    // Two fixed paragraphs on how Google data is used, each a wrapped label inside the group box.
    for (const QString &text :
         {QStringLiteral("Googleのアカウント情報・カレンダー一覧・予定・空き時間を、アカウントの識別と予定の表示・編集・同期に使用します。認証情報はこのMacのKeychainに保存します。"),
          QStringLiteral("会議のAI機能では、Googleの予定に由来する会議名、メモ、文字起こしをGoogle Cloud経由でOpenAIに送信します。文字起こしでは音声をDeepgramに送信します。")}) {
        QLabel *label = PaneStyle::plainLabel(text, dataUse->panel());
        label->setFont(PaneStyle::subheadline(label->font()));
        label->setWordWrap(true);
        dataUse->contentLayout()->addWidget(label);
    }
    auto *privacy = new QPushButton(QStringLiteral("データの保存・共有・削除について（プライバシーポリシー）"), dataUse->panel());
    privacy->setObjectName(QStringLiteral("privacyPolicyLink"));
    privacy->setFlat(true);
    privacy->setCursor(Qt::PointingHandCursor);
    privacy->setFont(PaneStyle::subheadline(privacy->font()));
    // A flat, borderless, left-aligned button styled to read as a link. Its colour is the
    // palette's link colour taken at construction and written into the style sheet.
    privacy->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none; padding: 0; }")
                               .arg(palette().color(QPalette::Link).name()));
    privacy->setToolTip(privacyPolicyAddress());
    connect(privacy, &QPushButton::clicked, this, [this] {
        // Links leave through the window's one way out, which opens http and https only.
        const ViewEnvironment *environment = ViewEnvironment::of(this);
        const QUrl address(privacyPolicyAddress());
        // When no environment with an openURL handler is found for this widget, the address goes
        // to the system browser instead.
        if (environment && environment->openURL)
            environment->openURL(address);
        else
            ViewEnvironment::openInBrowser(address);
    });
    dataUse->contentLayout()->addWidget(privacy, 0, Qt::AlignLeft);
    layout->addWidget(dataUse);

    // Hidden unless the store has a configuration message; refresh sets its text and visibility
    // each time.
    auto *hint = new PaneGroupBox(QString(), content);
    hint->setObjectName(QStringLiteral("googleConfigurationHint"));
    auto *hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(0, 4, 0, 4);
    hintRow->setSpacing(8);
    auto *hintIcon = new QLabel(hint->panel());
    hintIcon->setPixmap(
        SymbolIcon::make(QStringLiteral("info.circle"), ShellStyle::secondaryText(palette())).pixmap(16, 16));
    hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
    m_configurationText = PaneStyle::plainLabel(QString(), hint->panel());
    m_configurationText->setObjectName(QStringLiteral("googleConfigurationText"));
    m_configurationText->setWordWrap(true);
    // Mouse selection lets the user select and copy the message text.
    m_configurationText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintRow->addWidget(m_configurationText, 1);
    hint->contentLayout()->addLayout(hintRow);
    m_configurationHint = hint;
    layout->addWidget(hint);

    // Holds the account cards; rebuildAccounts empties and refills its layout on every refresh.
    m_accounts = new QWidget(content);
    m_accounts->setObjectName(QStringLiteral("accountCards"));
    m_accountsLayout = new QVBoxLayout(m_accounts);
    m_accountsLayout->setContentsMargins(0, 0, 0, 0);
    m_accountsLayout->setSpacing(12);
    layout->addWidget(m_accounts);

    // Shown by refresh only while the store reports Google sign-in as pending.
    m_authenticationRow = new TintedPanel(content);
    m_authenticationRow->setObjectName(QStringLiteral("googleAuthenticationPending"));
    auto *pendingRow = new QHBoxLayout(m_authenticationRow);
    pendingRow->setContentsMargins(12, 10, 12, 10);
    pendingRow->setSpacing(10);
    pendingRow->addWidget(smallSpinner(m_authenticationRow));
    QLabel *waiting = PaneStyle::plainLabel(QStringLiteral("Google認証を待っています"), m_authenticationRow);
    waiting->setFont(PaneStyle::subheadline(waiting->font(), QFont::Medium));
    pendingRow->addWidget(waiting);
    pendingRow->addStretch(1);
    m_cancelAuthentication = new QPushButton(QStringLiteral("認証をキャンセル"), m_authenticationRow);
    m_cancelAuthentication->setObjectName(QStringLiteral("cancelGoogleAuthentication"));
    m_cancelAuthentication->setAccessibleName(QStringLiteral("Google認証をキャンセル"));
    connect(m_cancelAuthentication, &QPushButton::clicked, this, [this] {
        // m_store is a QPointer, so once the store is destroyed a click does nothing.
        if (m_store)
            m_store->cancelGoogleAuthentication();
    });
    pendingRow->addWidget(m_cancelAuthentication);
    layout->addWidget(m_authenticationRow);

    // Shown only while the store holds an authentication message; refresh sets the text.
    m_authenticationResult = new QWidget(content);
    auto *resultRow = new QHBoxLayout(m_authenticationResult);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(6);
    auto *resultIcon = new QLabel(m_authenticationResult);
    resultIcon->setPixmap(
        SymbolIcon::make(QStringLiteral("checkmark.circle.fill"), ShellStyle::secondaryText(palette())).pixmap(14, 14));
    resultRow->addWidget(resultIcon, 0, Qt::AlignTop);
    m_authenticationMessage = PaneStyle::plainLabel(QString(), m_authenticationResult);
    m_authenticationMessage->setObjectName(QStringLiteral("googleAuthenticationMessage"));
    m_authenticationMessage->setFont(PaneStyle::subheadline(m_authenticationMessage->font()));
    m_authenticationMessage->setWordWrap(true);
    PaneStyle::makeSecondary(m_authenticationMessage);
    resultRow->addWidget(m_authenticationMessage, 1);
    layout->addWidget(m_authenticationResult);

    // The add button holds its own layout, with a spinner centred between two stretches. refresh
    // swaps the button's text and icon for that spinner while the model asks for progress.
    auto *addHolder = new QWidget(content);
    auto *addLayout = new QHBoxLayout(addHolder);
    addLayout->setContentsMargins(0, 0, 0, 0);
    m_addAccount = new QPushButton(content);
    m_addAccount->setObjectName(QStringLiteral("addGoogleAccount"));
    m_addAccount->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addAccount->setMinimumHeight(30);
    auto *faceLayout = new QHBoxLayout(m_addAccount);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    m_addAccountProgress = smallSpinner(m_addAccount);
    faceLayout->addStretch(1);
    faceLayout->addWidget(m_addAccountProgress);
    faceLayout->addStretch(1);
    connect(m_addAccount, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->connectGoogleAccount();
    });
    addLayout->addWidget(m_addAccount);
    layout->addWidget(addHolder);

    // The preferences section gets the store directly and refreshes itself from the store's own
    // signals, apart from this pane's refresh.
    auto *preferencesBox = new PaneGroupBox(QStringLiteral("表示と空き時間"), content);
    preferencesBox->setObjectName(QStringLiteral("calendarPreferencesBox"));
    m_preferences = new CalendarPreferencesSection(store, preferencesBox->panel());
    preferencesBox->contentLayout()->addWidget(m_preferences);
    layout->addWidget(preferencesBox);
    layout->addStretch(1);

    // This list must cover every store value that refresh or the model reads. A value read there
    // without its change signal listed here would stay stale on screen until some other signal
    // triggers a refresh.
    for (const auto signal :
         {&AppStore::accountsChanged, &AppStore::calendarsChanged, &AppStore::eventsChanged, &AppStore::isSyncingChanged,
          &AppStore::isGoogleAuthenticationPendingChanged, &AppStore::googleAuthenticationMessageChanged,
          &AppStore::googleSyncStatusesChanged, &AppStore::googleSyncWarningsChanged})
        connect(&store, signal, this, &AccountSettingsView::scheduleRefresh);
    // The first fill runs at once rather than through the timer, so the pane is complete before it
    // is first shown.
    refresh();
}

AccountSettingsView::~AccountSettingsView() = default;

// Null when no dialog is open or the dialog object has been deleted, since the member is a
// QPointer.
QMessageBox *AccountSettingsView::disconnectConfirmation() const
{
    return m_disconnectConfirmation;
}

void AccountSettingsView::scheduleRefresh()
{
    // One store operation changes several fields at once; the pane is rebuilt once for them.
    if (m_refreshScheduled)
        return;
    // The flag is cleared inside the callback before refresh runs, so a signal raised during
    // refresh queues one more pass instead of being dropped. Example: accountsChanged then
    // calendarsChanged from one operation: the first sets the flag and queues the timer, the
    // second returns early, and a single refresh runs when control returns to the event loop. With
    // this as context, the timer is dropped if the view is destroyed first.
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

// Does nothing once the store is gone. Otherwise it sets the hint, rebuilds the cards, then sets
// the sign-in rows and the add button. pending is read once and used for both the pending row and
// the add button so the two agree.
void AccountSettingsView::refresh()
{
    if (!m_store)
        return;
    const std::optional<QString> configuration = m_store->googleConfigurationMessage();
    // With no message, the hint is hidden and both its text and accessible name are set to empty
    // strings, so no stale text remains.
    m_configurationHint->setVisible(configuration.has_value());
    m_configurationText->setText(configuration.value_or(QString()));
    m_configurationHint->setAccessibleName(configuration.value_or(QString()));

    rebuildAccounts();

    const bool pending = m_store->isGoogleAuthenticationPending();
    m_authenticationRow->setVisible(pending);
    const std::optional<QString> &message = m_store->googleAuthenticationMessage();
    m_authenticationResult->setVisible(message.has_value());
    m_authenticationMessage->setText(message.value_or(QString()));

    // The model derives the add button's state from three flags: whether an account service
    // exists, whether a sync is running, and whether sign-in is pending. While showsProgress is
    // set, the button loses its text and icon and shows only the spinner; its accessible name
    // still describes it.
    const AccountSettingsModel::AddButton add
        = AccountSettingsModel::addButton(m_store->hasGoogleAccountService(), m_store->isSyncing(), pending);
    m_addAccount->setText(add.showsProgress ? QString() : QStringLiteral("Googleアカウントを追加"));
    m_addAccount->setIcon(add.showsProgress ? QIcon() : SymbolIcon::make(QStringLiteral("plus.circle")));
    m_addAccountProgress->setVisible(add.showsProgress);
    m_addAccount->setEnabled(add.isEnabled);
    m_addAccount->setToolTip(add.help);
    m_addAccount->setAccessibleName(add.accessibleName);
}

// Discards every card widget and builds new ones from a fresh snapshot of the store, so no card
// keeps state of its own from one refresh to the next.
void AccountSettingsView::rebuildAccounts()
{
    PaneStyle::removeAll(m_accountsLayout);

    AccountSettingsModel::Inputs inputs;
    inputs.accounts = m_store->accounts();
    inputs.calendars = m_store->calendars();
    inputs.events = m_store->events();
    // Status, status message and warnings are looked up per account and keyed by account id,
    // giving the model one entry of each for every account in the list.
    for (const Account &account : inputs.accounts) {
        inputs.statuses.insert(account.id, m_store->googleSyncStatus(account.id));
        inputs.statusMessages.insert(account.id, m_store->googleStatusMessage(account.id));
        inputs.warnings.insert(account.id, m_store->googleSyncWarnings(account.id));
    }
    inputs.isSyncing = m_store->isSyncing();
    inputs.isAuthenticationPending = m_store->isGoogleAuthenticationPending();
    inputs.hasGoogleAccountService = m_store->hasGoogleAccountService();

    // With no accounts, only a placeholder with a minimum height of 180 is shown and the model is
    // not consulted.
    if (inputs.accounts.isEmpty()) {
        auto *placeholder = new ContentUnavailableView(
            QStringLiteral("接続中のアカウントがありません"), QStringLiteral("person.crop.circle.badge.questionmark"),
            QStringLiteral("Googleアカウントを追加するか、ローカルデータを読み込んでください"), m_accounts);
        placeholder->setMinimumHeight(180);
        m_accountsLayout->addWidget(placeholder);
        return;
    }

    // The sync, reconnect and toggle closures hold a QPointer copy of the store, not the view, so
    // a click after the store is destroyed does nothing. The disconnect closure captures this
    // because it has to open the view's dialog.
    const QPointer<AppStore> store = m_store;
    for (const Card &card : AccountSettingsModel::cards(inputs, m_now(), m_calendar)) {
        const QUuid accountID = card.accountID;
        CardActions actions;
        // The coroutine runs with the store as its context, and its bool result is discarded by
        // the empty callback.
        actions.sync = [store, accountID] {
            if (store)
                QCoro::connect(store->syncGoogleAccount(accountID), store.data(), [](bool) {});
        };
        actions.reconnect = [store, accountID] {
            if (store)
                store->reconnectGoogleAccount(accountID);
        };
        // Looks the account up again by id at click time, so the dialog presents the store's
        // current Account rather than the card's snapshot. If the account is no longer listed, no
        // dialog opens.
        actions.disconnect = [this, accountID] {
            if (!m_store)
                return;
            for (const Account &account : m_store->accounts())
                if (account.id == accountID)
                    confirmDisconnect(account);
        };
        actions.toggleCalendar = [store](const QUuid &calendarID) {
            if (store)
                QCoro::connect(store->toggleCalendarVisibility(calendarID), store.data(), [](bool) {});
        };
        m_accountsLayout->addWidget(accountCard(card, actions, m_accounts));
    }
}

// Opens a warning dialog for one account and records that account in m_accountToDisconnect. The
// store's disconnect runs only when this dialog finishes with its destructive button clicked.
void AccountSettingsView::confirmDisconnect(const Account &account)
{
    // A second request replaces the account the open dialog presents.
    if (m_disconnectConfirmation) {
        // The old dialog's connections to this view are cut before it is closed, so its finished
        // signal cannot clear the account that the new dialog is about to record.
        m_disconnectConfirmation->disconnect(this);
        m_disconnectConfirmation->close();
    }
    m_accountToDisconnect = account;
    QMessageBox *box = PaneMessageBox::make(
        this, QMessageBox::Warning, QStringLiteral("Googleアカウントの接続を解除しますか？"),
        QStringLiteral("このアカウントのキャッシュ済みカレンダーと予定をSorvelから削除します。他のアカウントとローカルデータは残ります。"));
    box->setObjectName(QStringLiteral("disconnectConfirmation"));
    QPushButton *confirm
        = box->addButton(PaneStyle::buttonText(AccountSettingsModel::disconnectConfirmationTitle(account)),
                        QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDisconnect"));
    box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    const QUuid accountID = account.id;
    // The id check makes a replaced dialog harmless: if the pending account is cleared or belongs
    // to another account, this finish does nothing. The pending account is cleared on every
    // outcome, cancel included, before the clicked button is examined.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, accountID] {
        if (!m_accountToDisconnect || m_accountToDisconnect->id != accountID)
            return;
        m_accountToDisconnect.reset();
        if (box->clickedButton() != confirm || !m_store)
            return;
        QCoro::connect(m_store->disconnectGoogleAccount(accountID), m_store.data(), [](bool) {});
    });
    m_disconnectConfirmation = box;
    // open() shows the dialog window-modal and returns at once; the outcome arrives only through
    // finished.
    box->open();
}
