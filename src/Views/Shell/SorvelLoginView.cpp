/*
 * Lays out the sign-in widgets and binds them to a SorvelLoginForm, which holds all state and
 * rules. Field edits and button clicks go straight to the form. Every changed signal from the form
 * runs refresh, which writes the form's values back into the fields and sets what is enabled, the
 * progress row and the message line. A collapsible group holds the server address, the connection
 * key and the connect button.
 */
#include "Views/Shell/SorvelLoginView.h"

#include "Support/Theme.h"
#include "Views/Shell/SorvelLoginForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &title, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    // Return in a field only ends editing: no button acts as the default.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Secure fields mask their input with the password echo mode.
QLineEdit *makeField(const char *name, bool secure, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

// Wrapped plain-text label, so no text is ever read as rich text.
QLabel *makeText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Dims a label by giving its text the palette's placeholder colour.
void useSecondaryStyle(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

// Writing only differing text matters because QLineEdit::setText resets the cursor and the undo
// history. Each edit comes back through the form into refresh, so an unconditional write would
// disturb typing on every keystroke.
void setTextIfDifferent(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The form is a child of the view and is deleted with it; the guard in run covers an action still
// pending at that point.
SorvelLoginView::SorvelLoginView(RIRavedStore *cloud, QWidget *parent)
    : QWidget(parent), m_form(new SorvelLoginForm(cloud, this))
{
    setMinimumSize(420, 480);

    auto *root = new QVBoxLayout(this);
    // Every editable control sits in m_formArea, so refresh can disable them together while the
    // progress row and the message line outside it stay visible.
    m_formArea = new QWidget(this);
    auto *areaLayout = new QVBoxLayout(m_formArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);

    auto *section = new QGroupBox(QStringLiteral("Sorvelにログイン"), m_formArea);
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->addWidget(makeText(QStringLiteral("予定と会議ノートはSorvelアカウントごとに保存されます。"), section));

    auto *fields = new QFormLayout();
    m_email = makeField("emailField", false, section);
    m_email->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhEmailCharactersOnly);
    m_password = makeField("passwordField", true, section);
    fields->addRow(QStringLiteral("メールアドレス"), m_email);
    fields->addRow(QStringLiteral("パスワード"), m_password);
    sectionLayout->addLayout(fields);

    auto *accountButtons = new QHBoxLayout();
    m_signIn = makeButton(QStringLiteral("ログイン"), "signInButton", section);
    m_register = makeButton(QStringLiteral("新規登録"), "registerButton", section);
    accountButtons->addWidget(m_signIn, 0, Qt::AlignVCenter);
    accountButtons->addWidget(m_register, 0, Qt::AlignVCenter);
    accountButtons->addStretch();
    sectionLayout->addLayout(accountButtons);

    auto *hint = makeText(QStringLiteral("登録には8文字以上のパスワードを使用してください。"), section);
    hint->setFont(SorvelTypography::font(hint->font(), SorvelTypography::callout));
    useSecondaryStyle(hint);
    sectionLayout->addWidget(hint);

    m_resend = makeButton(QStringLiteral("確認メールを再送"), "resendButton", section);
    m_reset = makeButton(QStringLiteral("パスワードを再設定"), "resetButton", section);
    sectionLayout->addWidget(m_resend, 0, Qt::AlignLeft);
    sectionLayout->addWidget(m_reset, 0, Qt::AlignLeft);

    // A checkable tool button opens and closes the server group; its arrow points right when
    // closed and down when open.
    m_serverToggle = new QToolButton(section);
    m_serverToggle->setObjectName(QStringLiteral("serverToggle"));
    m_serverToggle->setText(QStringLiteral("専用サーバーへの接続"));
    m_serverToggle->setCheckable(true);
    m_serverToggle->setChecked(false);
    m_serverToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_serverToggle->setArrowType(Qt::RightArrow);
    m_serverToggle->setAutoRaise(true);
    sectionLayout->addWidget(m_serverToggle, 0, Qt::AlignLeft);

    m_serverGroup = new QWidget(section);
    m_serverGroup->setObjectName(QStringLiteral("serverGroup"));
    auto *serverLayout = new QFormLayout(m_serverGroup);
    m_endpoint = makeField("endpointField", false, m_serverGroup);
    m_token = makeField("tokenField", true, m_serverGroup);
    serverLayout->addRow(QStringLiteral("サーバーURL"), m_endpoint);
    serverLayout->addRow(QStringLiteral("クラウド接続キー"), m_token);
    m_connect = makeButton(QStringLiteral("接続"), "connectButton", m_serverGroup);
    serverLayout->addRow(m_connect);
    // The server group starts hidden to match the unchecked toggle.
    m_serverGroup->setVisible(false);
    sectionLayout->addWidget(m_serverGroup);

    areaLayout->addWidget(section);
    root->addWidget(m_formArea);

    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_progressRow);
    // A range of 0 to 0 turns the progress bar into an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(80);
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(makeText(QStringLiteral("ログインを確認しています…"), m_progressRow), 1);
    root->addWidget(m_progressRow);

    // Messages may come from the cloud: shown verbatim, never as rich text.
    m_message = makeText(QString(), this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSecondaryStyle(m_message);
    root->addWidget(m_message);
    root->addStretch();

    // The endpoint field is filled before the connections exist, so this initial text makes no
    // setEndpoint call; refresh would write the same value anyway.
    m_endpoint->setText(m_form->endpoint());

    // textChanged also fires on refresh's own setText, but the form ignores text equal to what it
    // already holds.
    QObject::connect(m_email, &QLineEdit::textChanged, m_form, &SorvelLoginForm::setEmail);
    QObject::connect(m_password, &QLineEdit::textChanged, m_form, &SorvelLoginForm::setPassword);
    QObject::connect(m_endpoint, &QLineEdit::textChanged, m_form, &SorvelLoginForm::setEndpoint);
    QObject::connect(m_token, &QLineEdit::textChanged, m_form, &SorvelLoginForm::setToken);
    QObject::connect(m_signIn, &QPushButton::clicked, m_form, &SorvelLoginForm::signIn);
    QObject::connect(m_register, &QPushButton::clicked, m_form, &SorvelLoginForm::registerAccount);
    QObject::connect(m_resend, &QPushButton::clicked, m_form, &SorvelLoginForm::resendVerification);
    QObject::connect(m_reset, &QPushButton::clicked, m_form, &SorvelLoginForm::resetPassword);
    QObject::connect(m_connect, &QPushButton::clicked, m_form, &SorvelLoginForm::connectServer);
    // The toggle only changes visibility; the form does not know whether the group is open.
    QObject::connect(m_serverToggle, &QToolButton::toggled, this, [this](bool open) {
        m_serverToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_serverGroup->setVisible(open);
    });
    QObject::connect(m_form, &SorvelLoginForm::changed, this, &SorvelLoginView::refresh);
    refresh();
}

// Pulls the whole state from the form on every changed signal, including those caused by the cloud
// client's restore and error changes.
void SorvelLoginView::refresh()
{
    setTextIfDifferent(m_email, m_form->email());
    setTextIfDifferent(m_password, m_form->password());
    setTextIfDifferent(m_endpoint, m_form->endpoint());
    setTextIfDifferent(m_token, m_form->token());

    // While m_formArea is disabled, every field and button inside it is disabled regardless of the
    // per-button rules below.
    m_formArea->setEnabled(m_form->formEnabled());
    m_signIn->setEnabled(m_form->canSignIn());
    m_register->setEnabled(m_form->canRegister());
    m_resend->setEnabled(m_form->canResendVerification());
    m_reset->setEnabled(m_form->canResetPassword());
    m_connect->setEnabled(m_form->canConnect());
    m_progressRow->setVisible(m_form->showsProgress());

    // A message that is present but empty still shows the label with no text; only the absence of
    // a message hides it.
    const auto message = m_form->message();
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}
