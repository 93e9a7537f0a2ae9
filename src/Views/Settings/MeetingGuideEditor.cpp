/*
 * Builds the modal guide editor, with the consultation chat in a fixed-width left column and the
 * guide's name and instructions on the right, and keeps every widget in step with a
 * MeetingGuideEditorModel that it owns. User edits flow one way into the model through the
 * widgets' signals. The model's changed signal, and any change in the AI client's availability,
 * flow back through refresh(), which redraws the whole view from the model. Every way of closing
 * goes through requestClose() and then finish(), and m_finished lets the final close pass exactly
 * once. The proposal review opens as a child dialog while the model's review flag is set.
 */
#include "Views/Settings/MeetingGuideEditor.h"

#include "Models/MeetingGuide.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Support/Theme.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Settings/MeetingGuideEditorModel.h"
#include "Views/Settings/MeetingGuideProposalReview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A secondary label with the caption font, used for the hints, the "thinking" line and the
// character counter.
QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = MeetingStyle::secondaryLabel(text, parent);
    label->setFont(ShellStyle::caption(label->font()));
    return label;
}

// A plain-text field whose height stays between the given numbers of lines.
void setLineRange(QPlainTextEdit *edit, int minimum, int maximum)
{
    // The height is the number of lines times the line spacing, plus the frame on both sides and 8
    // more pixels. For example, with a line spacing of 17 and a frame width of 1, 2 to 4 lines
    // gives 44 to 78 pixels.
    const int line = edit->fontMetrics().lineSpacing();
    const int frame = 2 * edit->frameWidth() + 8;
    edit->setMinimumHeight(minimum * line + frame);
    edit->setMaximumHeight(maximum * line + frame);
}

// setPlainText moves the cursor, clears undo history and emits textChanged. Skipping it when the
// text is already equal keeps the caret where the user is typing and stops the write-back from
// re-entering the model.
void setTextIfDifferent(QPlainTextEdit *edit, const QString &text)
{
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}

} // namespace

// The model is a child of the dialog and is destroyed with it. It receives the client by value, so
// it keeps working from its own client.
MeetingGuideEditor::MeetingGuideEditor(MeetingGuideStore &store, MeetingSupportController &assistant,
                                       const MeetingGuide &original, QWidget *parent)
    : QDialog(parent)
    , m_model(new MeetingGuideEditorModel(store, assistant.client(), original, this))
{
    setObjectName(QStringLiteral("meetingGuideEditor"));
    ShellStyle::adoptWindowLook(this, parent);
    setWindowTitle(QStringLiteral("会議ガイドをつくる"));
    setFixedSize(880, 620);
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    QLabel *title = SheetParts::plainText(QStringLiteral("会議ガイドをつくる"), this);
    title->setFont(ShellStyle::title2(title->font(), QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    auto *closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    closeButton->setObjectName(QStringLiteral("closeGuideEditor"));
    // Dialog push buttons are auto-default, so Enter would press them. Turning that off stops
    // Enter in the fields from closing or saving.
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &MeetingGuideEditor::requestClose);
    header->addWidget(closeButton);
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveGuide"));
    m_saveButton->setAutoDefault(false);
    ShellStyle::makeProminent(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &MeetingGuideEditor::save);
    // A shortcut fires whether or not the save button is enabled, so it checks canSave() itself.
    auto *saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] {
        if (m_model->canSave())
            save();
    });
    header->addWidget(m_saveButton);
    outer->addLayout(header);
    outer->addWidget(MeetingStyle::divider(Qt::Horizontal, this));

    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Consultation with the AI.
    auto *consultation = new QWidget(this);
    // The consultation column stays at 320 pixels, and the guide column takes the rest through its
    // stretch factor.
    consultation->setFixedWidth(320);
    auto *left = new QVBoxLayout(consultation);
    left->setContentsMargins(20, 20, 20, 20);
    left->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *sparkles = new QLabel(consultation);
    sparkles->setPixmap(SymbolIcon::make(QStringLiteral("sparkles")).pixmap(16, 16));
    heading->addWidget(sparkles);
    QLabel *headingText = SheetParts::plainText(QStringLiteral("AIと相談"), consultation);
    headingText->setFont(ShellStyle::headline(headingText->font()));
    heading->addWidget(headingText, 1);
    left->addLayout(heading);

    m_conversationArea = new QScrollArea(consultation);
    m_conversationArea->setObjectName(QStringLiteral("guideConversation"));
    // A resizable widget follows the viewport width, and with no horizontal bar the message labels
    // wrap instead of scrolling sideways.
    m_conversationArea->setWidgetResizable(true);
    m_conversationArea->setFrameShape(QFrame::NoFrame);
    m_conversationArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conversation = new QWidget(m_conversationArea);
    m_conversationLayout = new QVBoxLayout(m_conversation);
    m_conversationLayout->setContentsMargins(0, 0, 0, 0);
    m_conversationLayout->setSpacing(16);
    m_conversationArea->setWidget(m_conversation);
    left->addWidget(m_conversationArea, 1);

    m_unavailable = caption(QStringLiteral("AIとの相談にはSorvelのクラウド接続が必要です。本文は手動でも作れます。"), consultation);
    m_unavailable->setObjectName(QStringLiteral("consultationUnavailable"));
    left->addWidget(m_unavailable);

    m_input = new QPlainTextEdit(consultation);
    m_input->setObjectName(QStringLiteral("consultationInput"));
    m_input->setPlaceholderText(QStringLiteral("相談したいこと"));
    m_input->setAccessibleName(QStringLiteral("ガイド作成の相談"));
    // With this set, Tab moves focus to the next control instead of inserting a tab character. The
    // same applies to the instructions field.
    m_input->setTabChangesFocus(true);
    setLineRange(m_input, 2, 4);
    // Each keystroke goes to the model. The model ignores text equal to what it holds, so
    // refresh() writing the same text back does not loop.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] { m_model->setMessage(m_input->toPlainText()); });
    left->addWidget(m_input);

    auto *sendRow = new QHBoxLayout;
    m_progress = new QProgressBar(consultation);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage. It is shown only
    // while a consultation runs.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 6);
    sendRow->addWidget(m_progress);
    m_thinking = caption(QStringLiteral("考えています…"), consultation);
    m_thinking->setWordWrap(false);
    sendRow->addWidget(m_thinking);
    sendRow->addStretch(1);
    m_sendButton = new QPushButton(SymbolIcon::make(QStringLiteral("arrow.up")), QStringLiteral("送信"), consultation);
    m_sendButton->setObjectName(QStringLiteral("sendConsultation"));
    m_sendButton->setAutoDefault(false);
    // send() clears the model's message and emits changed. refresh() then empties this field, and
    // it refills the field if the request fails while the field is still empty.
    connect(m_sendButton, &QPushButton::clicked, m_model, &MeetingGuideEditorModel::send);
    sendRow->addWidget(m_sendButton);
    left->addLayout(sendRow);
    QLabel *notice = caption(QStringLiteral("相談内容と本文をOpenAIに送信します。変更案は確認後に反映します。"), consultation);
    notice->setFont(SorvelTypography::font(notice->font(), SorvelTypography::caption2));
    left->addWidget(notice);
    main->addWidget(consultation);
    main->addWidget(MeetingStyle::divider(Qt::Vertical, this));

    // The guide itself.
    auto *guide = new QWidget(this);
    auto *right = new QVBoxLayout(guide);
    right->setContentsMargins(20, 20, 20, 20);
    right->setSpacing(12);
    m_name = new QLineEdit(guide);
    m_name->setObjectName(QStringLiteral("guideName"));
    m_name->setPlaceholderText(QStringLiteral("ガイド名"));
    // textEdited fires only on user edits, not on setText, so the name written from the model in
    // the constructor and in refresh() never feeds back into it.
    connect(m_name, &QLineEdit::textEdited, m_model, &MeetingGuideEditorModel::setName);
    right->addWidget(m_name);
    right->addWidget(caption(QStringLiteral("目的・確認したいこと・支援の方法を自由に編集できます。"), guide));
    m_instructions = new QPlainTextEdit(guide);
    m_instructions->setObjectName(QStringLiteral("guideInstructions"));
    m_instructions->setAccessibleName(QStringLiteral("会議ガイドの指示文"));
    m_instructions->setTabChangesFocus(true);
    // textChanged also fires on setPlainText. The model's equality check in setInstructions is
    // what keeps the write-back from looping.
    connect(m_instructions, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setInstructions(m_instructions->toPlainText()); });
    right->addWidget(m_instructions, 1);
    auto *counterRow = new QHBoxLayout;
    m_counter = caption(QString(), guide);
    m_counter->setObjectName(QStringLiteral("instructionsCounter"));
    counterRow->addWidget(m_counter);
    counterRow->addStretch(1);
    m_reviewButton = new QPushButton(QStringLiteral("AIの変更案を確認"), guide);
    m_reviewButton->setObjectName(QStringLiteral("reviewProposal"));
    m_reviewButton->setAutoDefault(false);
    connect(m_reviewButton, &QPushButton::clicked, this, &MeetingGuideEditor::showReview);
    counterRow->addWidget(m_reviewButton);
    right->addLayout(counterRow);
    main->addWidget(guide, 1);
    outer->addLayout(main, 1);

    m_error = SheetParts::plainText(QString(), this);
    m_error->setObjectName(QStringLiteral("guideEditorError"));
    m_error->setContentsMargins(12, 12, 12, 12);
    SheetParts::setTextColor(m_error, ShellStyle::orange());
    outer->addWidget(m_error);

    // Filling the fields now makes setInstructions receive the original text, which equals the
    // draft, so the model emits nothing.
    m_name->setText(original.name);
    m_instructions->setPlainText(original.instructions);
    connect(m_model, &MeetingGuideEditorModel::changed, this, &MeetingGuideEditor::refresh);
    // The client can become available or unavailable without the model changing, so its
    // availability is observed separately.
    m_model->client().observeAvailability(this, [this] { refresh(); });
    // m_shownMessages starts at -1, so this first refresh always builds the conversation, even for
    // an empty history whose size is 0.
    refresh();
}

MeetingGuideEditor::~MeetingGuideEditor() = default;

// Redraws everything from the model on each change: enabled states, visibility and texts.
void MeetingGuideEditor::refresh()
{
    const MeetingGuideEditorModel &model = *m_model;
    m_saveButton->setEnabled(model.canSave());
    m_unavailable->setVisible(!model.isAvailable());
    m_progress->setVisible(model.isRequesting());
    m_thinking->setVisible(model.isRequesting());
    m_sendButton->setEnabled(model.canSend());
    // After send() this empties the input. After a failed consultation, it shows the question that
    // the model put back.
    if (m_input->toPlainText() != model.message())
        m_input->setPlainText(model.message());
    if (m_name->text() != model.draft().name)
        m_name->setText(model.draft().name);
    setTextIfDifferent(m_instructions, model.draft().instructions);
    m_counter->setText(model.counterText());
    // The review button exists only while a proposal is held. Applying or discarding the proposal
    // hides it again.
    m_reviewButton->setVisible(bool(model.proposal()));
    m_error->setText(model.error().value_or(QString()));
    m_error->setVisible(bool(model.error()));
    // The model only appends to the history, so a different count means new entries. Plain edits
    // skip the costly rebuild.
    if (m_shownMessages != model.draft().messages.size())
        rebuildConversation();
}

// Throws away every entry and lays the whole history out again, one role line and one wrapped text
// per message.
void MeetingGuideEditor::rebuildConversation()
{
    MeetingStyle::clearLayout(m_conversationLayout);
    const QList<MeetingGuideMessage> &messages = m_model->draft().messages;
    // An empty history shows an example of how to describe the meeting instead of an empty column.
    if (messages.isEmpty()) {
        m_conversationLayout->addWidget(MeetingStyle::secondaryLabel(
            QStringLiteral("「起業家との初回面談で、事業の理解を助けてほしい」など、使う場面を教えてください。"), m_conversation));
    }
    for (const MeetingGuideMessage &message : messages) {
        auto *entry = new QWidget(m_conversation);
        entry->setObjectName(QStringLiteral("consultationMessage"));
        auto *layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        QLabel *role = MeetingStyle::secondaryLabel(
            message.role == QLatin1String("user") ? QStringLiteral("あなた") : QStringLiteral("AI"), entry);
        role->setFont(ShellStyle::caption(role->font(), QFont::Bold));
        layout->addWidget(role);
        layout->addWidget(SheetParts::plainText(message.text, entry, true));
        m_conversationLayout->addWidget(entry);
    }
    // The trailing stretch keeps a short history pinned to the top of the area.
    m_conversationLayout->addStretch(1);
    m_shownMessages = messages.size();
    // After the new entries are laid out, the last one's bottom edge comes into view.
    QTimer::singleShot(0, m_conversationArea, [area = m_conversationArea] {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
}

void MeetingGuideEditor::requestClose()
{
    // Nothing would be lost, for example an unchanged draft with an empty input and no proposal,
    // so the editor closes without asking.
    if (!m_model->hasUnsavedWork()) {
        finish();
        return;
    }
    MeetingStyle::confirm(this, QStringLiteral("discardGuideConfirmation"), QStringLiteral("会議ガイドをつくる"),
                          QStringLiteral("未保存の編集を破棄しますか？"), QStringLiteral("破棄して閉じる"), [this] { finish(); });
}

void MeetingGuideEditor::save()
{
    // save() can also be called directly, so the guard is repeated here. On failure the model
    // stores the store's message and the editor stays open to show it.
    if (!m_model->canSave())
        return;
    if (m_model->save())
        finish();
}

void MeetingGuideEditor::showReview()
{
    if (!m_model->proposal())
        return;
    // The flag must be set before the review is built, because the review's refresh closes it at
    // once while the flag is false.
    m_model->setReviewsProposal(true);
    auto *review = new MeetingGuideProposalReview(*m_model, this);
    // The review deletes itself on close. Its finished signal clears the flag, so refresh() and
    // the model no longer treat a review as open.
    review->setAttribute(Qt::WA_DeleteOnClose);
    connect(review, &QDialog::finished, m_model, [model = m_model] { model->setReviewsProposal(false); });
    review->open();
}

void MeetingGuideEditor::finish()
{
    // The confirmation callback or a late close could call this after the dialog has already
    // finished. The flag makes those calls do nothing.
    if (m_finished)
        return;
    m_finished = true;
    // Cancelling before closing means a consultation still running has its answer dropped instead
    // of changing a draft that nobody sees.
    m_model->cancelRequest();
    // QDialog::accept is called directly because reject() is overridden to ask first.
    QDialog::accept();
}

// Without this override, Escape would close the dialog and discard the work without confirmation.
void MeetingGuideEditor::reject()
{
    // Escape asks like "閉じる" does.
    requestClose();
}

void MeetingGuideEditor::closeEvent(QCloseEvent *event)
{
    // Once finish() has run, the close that follows accept() must go through, or the dialog would
    // ask again.
    if (m_finished) {
        event->accept();
        return;
    }
    event->ignore();
    requestClose();
}
