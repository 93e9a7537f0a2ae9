/*
 * Builds a scrolling settings page for the cloud account and the ChatGPT link, and mirrors an
 * RIRavedSettingsModel that it creates and parents to itself. The constructor lays out every row
 * once and wires each button and the verification link straight to a model slot. It then connects
 * the model's changed signal to refresh, the only code that sets the rows' visibility, enabled
 * state and model-derived text. Showing the view starts the model's automatic refresh and hiding
 * it stops it, so that refresh runs only while the page is visible.
 */
#include "Views/Settings/RIRavedSettingsView.h"

#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/Parts/GroupedBox.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using SheetParts::plainText;

// Callout text in the secondary colour.
QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *label = plainText(text, parent);
    // The font and colour are derived from the label's own current font and palette, so they build
    // on the style the plain label already has.
    label->setFont(ShellStyle::callout(label->font()));
    SheetParts::setTextColor(label, ShellStyle::secondaryText(label->palette()));
    return label;
}

using SheetParts::button;

// A row of a check-mark symbol and a text that may come from the cloud.
QWidget *checkmarkRow(QLabel **text, const char *name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *symbol = new QLabel(row);
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("checkmark.circle.fill"), ZodaduZodov::accent()).pixmap(16, 16));
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    *text = plainText(QString(), row);
    (*text)->setObjectName(QLatin1String(name));
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The symbol keeps stretch 0 while the text takes stretch 1, so a long account name uses the
    // remaining width instead of pushing the symbol aside.
    layout->addWidget(*text, 1, Qt::AlignVCenter);
    // The caller gets the text label through the out-parameter and fills it later; only the row is
    // returned, for adding to a layout.
    return row;
}

// A vertical stack with no margins and 10-pixel spacing. Callers add to it through layout(), and
// the returned widget is the unit that refresh shows or hides as a whole.
QWidget *rows(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return widget;
}

// One section of the grouped form: an optional header above a rounded group.
QVBoxLayout *section(const QString &header, QVBoxLayout *page, QWidget *parent)
{
    // An empty header adds no title label, as the about section uses, and the group follows
    // directly.
    if (!header.isEmpty()) {
        QLabel *title = plainText(header, parent);
        title->setFont(ShellStyle::headline(title->font()));
        page->addWidget(title);
    }
    // The group box is parented to the page widget but placed in the page layout; its inner
    // layout, with 16/12 margins, is what the caller fills.
    auto *group = new GroupedBox(parent);
    group->setObjectName(QStringLiteral("settingsGroup"));
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    page->addWidget(group);
    // Extra space below each group keeps it apart from the next section's header.
    page->addSpacing(8);
    // Returns the group's inner layout, not the page's, so the caller's widgets land inside the
    // rounded box.
    return layout;
}

} // namespace

// The model gets this view as its Qt parent, so it is destroyed with the view and the destructor
// can stay defaulted.
RIRavedSettingsView::RIRavedSettingsView(RIRavedStore &cloud, RIRavedSettingsModel::OpenURL openURL, QWidget *parent,
                                         RIRavedSettingsModel::Sleep sleep)
    : QWidget(parent), m_model(new RIRavedSettingsModel(cloud, std::move(openURL), std::move(sleep), this))
{
    setObjectName(QStringLiteral("riRavedSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable content widget with the horizontal bar turned off makes the page follow the
    // viewport's width and scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // The page is built first and handed to the scroll area with setWidget at the end, once its
    // layout is complete.
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 20, 32, 20);
    pageLayout->setSpacing(8);

    // The cloud account.
    QVBoxLayout *account = section(QStringLiteral("Sorvelアカウント"), pageLayout, page);
    account->addWidget(plainText(QStringLiteral("Macを閉じていても、クラウドがAIの予定を実行します。"), page));
    // The signed-in rows form one widget, so refresh can hide the account line, the sign-out
    // button and its note together when no one is signed in.
    m_signedInRows = rows(page);
    // checkmarkRow stores its text label in the account member; the label stays empty until
    // refresh sets the account title.
    m_signedInRows->layout()->addWidget(checkmarkRow(&m_sorvelAccount, "sorvelAccountLabel", m_signedInRows));
    m_signOut = button(QStringLiteral("このMacからログアウト"), "signOutButton", m_signedInRows);
    m_signedInRows->layout()->addWidget(m_signOut);
    // Left alignment keeps the button at its size hint instead of stretching it across the group.
    m_signedInRows->layout()->setAlignment(m_signOut, Qt::AlignLeft);
    m_signedInRows->layout()->addWidget(
        note(QStringLiteral("ログアウトしてもクラウドの予定は継続します。停止する場合は予定を一時停止してください。"),
             m_signedInRows));
    account->addWidget(m_signedInRows);

    // The ChatGPT link.
    QVBoxLayout *chatGPT = section(QStringLiteral("ChatGPT"), pageLayout, page);
    // The linked and unlinked rows are alternatives, and refresh shows exactly one of them, based
    // on isLinked.
    m_linkedRows = rows(page);
    m_linkedRows->layout()->addWidget(checkmarkRow(&m_chatGPTAccount, "chatGPTAccountLabel", m_linkedRows));
    // The plan line is its own label so refresh can hide it when the model has no plan line.
    m_plan = plainText(QString(), m_linkedRows);
    m_plan->setObjectName(QStringLiteral("planLabel"));
    m_linkedRows->layout()->addWidget(m_plan);
    m_logOut = button(QStringLiteral("ChatGPTからログアウト"), "chatGPTLogOutButton", m_linkedRows);
    m_linkedRows->layout()->addWidget(m_logOut);
    m_linkedRows->layout()->setAlignment(m_logOut, Qt::AlignLeft);
    chatGPT->addWidget(m_linkedRows);

    m_unlinkedRows = rows(page);
    m_unlinkedRows->layout()->addWidget(plainText(
        QStringLiteral("ChatGPTにログインすると、そのアカウントのCodex利用枠で実行します。利用上限に達した場合は実行できません。"),
        m_unlinkedRows));
    m_logIn = button(QStringLiteral("ChatGPTでログイン"), "chatGPTLogInButton", m_unlinkedRows);
    m_unlinkedRows->layout()->addWidget(m_logIn);
    m_unlinkedRows->layout()->setAlignment(m_logIn, Qt::AlignLeft);
    chatGPT->addWidget(m_unlinkedRows);

    // The progress row is shown by refresh only while the model reports working.
    m_progress = new QWidget(page);
    m_progress->setObjectName(QStringLiteral("progressRow"));
    auto *progressLayout = new QHBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_progress);
    // A 0–0 range turns QProgressBar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    progressLayout->addWidget(spinner, 0, Qt::AlignVCenter);
    progressLayout->addWidget(plainText(QStringLiteral("準備しています…"), m_progress), 1);
    chatGPT->addWidget(m_progress);

    // The device-login rows hold the user code, the verification link and the expiry; refresh
    // fills them from the model's login.
    m_deviceLogin = rows(page);
    m_deviceLogin->setObjectName(QStringLiteral("deviceLoginRows"));
    m_userCode = plainText(QString(), m_deviceLogin);
    m_userCode->setObjectName(QStringLiteral("userCodeLabel"));
    m_userCode->setFont(SorvelTypography::font(QFontDatabase::systemFont(QFontDatabase::FixedFont), SorvelTypography::title3));
    // Selectable by mouse and keyboard, so the code can be selected and copied.
    m_userCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_deviceLogin->layout()->addWidget(m_userCode);
    // A link of our own words: the address came from the cloud, so it is never part of the text
    // and is opened only through the link policy.
    m_verificationLink = new QLabel(m_deviceLogin);
    m_verificationLink->setObjectName(QStringLiteral("verificationLink"));
    m_verificationLink->setTextFormat(Qt::RichText);
    // The href is a fixed fragment, so linkActivated passes that fragment, not the verification
    // address, to openVerificationPage.
    m_verificationLink->setText(QStringLiteral("<a href=\"#verification\">認証ページを開く</a>"));
    // Keeps QLabel from opening the link itself; activation only emits linkActivated, which the
    // constructor routes to the model.
    m_verificationLink->setOpenExternalLinks(false);
    m_verificationLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_deviceLogin->layout()->addWidget(m_verificationLink);
    // The expiry note starts empty, and refresh hides it when the model gives no expiry line.
    m_expiry = note(QString(), m_deviceLogin);
    m_expiry->setObjectName(QStringLiteral("expiryLabel"));
    m_deviceLogin->layout()->addWidget(m_expiry);
    m_deviceLogin->layout()->addWidget(note(
        QStringLiteral("ブラウザでコードを入力してください。デバイスコード認証を有効にする必要がある場合があります。"),
        m_deviceLogin));
    chatGPT->addWidget(m_deviceLogin);

    // The status check button sits below all ChatGPT rows, and refresh enables it from
    // canCheckStatus.
    m_check = button(QStringLiteral("接続状態を確認"), "checkStatusButton", page);
    chatGPT->addWidget(m_check);
    chatGPT->setAlignment(m_check, Qt::AlignLeft);

    // About the cloud, and the message line.
    QVBoxLayout *about = section(QString(), pageLayout, page);
    about->addWidget(note(QStringLiteral("AIへの指示と実行結果はクラウドに保存されます。ChatGPTの認証情報は専用のクラウド実行環境で管理します。"
                                         "初期版は文章生成・Web調査に対応します。"),
                          page));
    // The message line sits under the about note; refresh hides it while the model has no message.
    m_message = plainText(QString(), page);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SheetParts::setTextColor(m_message, ShellStyle::secondaryText(m_message->palette()));
    about->addWidget(m_message);
    // The stretch keeps the sections at the top when the page is shorter than the viewport.
    pageLayout->addStretch(1);
    scroll->setWidget(page);

    // Each button calls a model slot directly. The view changes nothing itself on a click and
    // waits for the model's changed signal.
    connect(m_signOut, &QPushButton::clicked, m_model, &RIRavedSettingsModel::signOut);
    connect(m_logIn, &QPushButton::clicked, m_model, &RIRavedSettingsModel::logInToChatGPT);
    connect(m_logOut, &QPushButton::clicked, m_model, &RIRavedSettingsModel::logOutOfChatGPT);
    connect(m_check, &QPushButton::clicked, m_model, &RIRavedSettingsModel::checkStatus);
    connect(m_verificationLink, &QLabel::linkActivated, m_model, &RIRavedSettingsModel::openVerificationPage);
    connect(m_model, &RIRavedSettingsModel::changed, this, &RIRavedSettingsView::refresh);
    // An initial pass makes visibility and texts match the model before the first changed signal.
    refresh();
}

RIRavedSettingsView::~RIRavedSettingsView() = default;

void RIRavedSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts after the base handling and pairs with hideEvent, so the model's automatic refresh
    // runs only while the view is shown.
    m_model->startAutomaticRefresh();
}

void RIRavedSettingsView::hideEvent(QHideEvent *event)
{
    // Stops before the base handling, the reverse of the order in showEvent.
    m_model->stopAutomaticRefresh();
    QWidget::hideEvent(event);
}

void RIRavedSettingsView::refresh()
{
    // Every call reads the model afresh and caches nothing, so any changed signal brings every row
    // up to date.
    const bool signedIn = m_model->isSignedIn();
    m_signedInRows->setVisible(signedIn);
    m_sorvelAccount->setText(m_model->sorvelAccountTitle());
    m_signOut->setEnabled(m_model->canSignOut());

    const bool linked = m_model->isLinked();
    m_linkedRows->setVisible(linked);
    m_unlinkedRows->setVisible(!linked);
    m_chatGPTAccount->setText(m_model->chatGPTAccountTitle());
    const auto plan = m_model->planLine();
    // planLine is optional: with no value the label is hidden and emptied; with a value it is
    // shown with that text.
    m_plan->setVisible(plan.has_value());
    m_plan->setText(plan.value_or(QString()));
    m_logOut->setEnabled(m_model->canLogOutChatGPT());
    m_logIn->setEnabled(m_model->canLogIn());
    m_progress->setVisible(m_model->working());

    // The device-login rows' visibility comes from showsDeviceLogin alone. The texts below are set
    // only while the model has a login; otherwise they keep their last text.
    m_deviceLogin->setVisible(m_model->showsDeviceLogin());
    if (const auto &login = m_model->login()) {
        m_userCode->setText(QStringLiteral("認証コード: ") + login->userCode);
        // The address is shown only as a plain tool tip, never as label text or href.
        PlainToolTip::set(*m_verificationLink, login->verificationUrl.toString());
        // The expiry line is formatted against the current calendar context, and an empty result
        // hides the note.
        const auto expiry = m_model->expiryLine(CalendarContext::current());
        m_expiry->setVisible(expiry.has_value());
        m_expiry->setText(expiry.value_or(QString()));
    }
    m_check->setEnabled(m_model->canCheckStatus());

    // The same optional pattern as the plan line: no message hides and empties the label.
    const auto message = m_model->message();
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
}
