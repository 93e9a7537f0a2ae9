/*
 * Builds the meeting chat panel: a scroll area of turn blocks above a question field with a round
 * send button and a too-long notice. setRecord takes each fresh record and rebuilds the turn
 * widgets only when the chat or the pending flag changed. Each rebuild replaces the whole content
 * widget and scrolls to the newest turn. The draft lives in m_question, is mirrored into the field
 * by refreshInput and is reported through questionChanged. send runs the ask action in a coroutine
 * and marks the view as submitting until that action returns.
 */
#include "Views/Meeting/MeetingChatView.h"

#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingChatModel.h"
#include "Views/Meeting/MeetingMarkdownView.h"
#include "Views/Meeting/MeetingPanelRecord.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Meeting/MeetingThinkingOrb.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tints are the palette's window-text colour at the given opacity, so fills and outlines follow
// light and dark palettes alike.
QColor primary(const QPalette &palette, double opacity)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(opacity));
    return colour;
}

// A frame painted as a rounded rectangle (or a capsule) with a fill and an optional outline.
class Bubble final : public QFrame {
public:
    Bubble(double radius, double fill, double outline, QWidget *parent)
        : QFrame(parent), m_radius(radius), m_fill(fill), m_outline(outline)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so a 1-pixel outline falls on pixel centres inside the widget,
        // instead of being half clipped at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A negative radius asks for a capsule with a radius of half the height. For example, a
        // 31-pixel-high frame gives a 30-high box and radius 15.
        const double radius = m_radius < 0 ? box.height() / 2 : m_radius;
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, primary(palette(), m_fill));
        // An outline of 0 draws no stroke; the fill is always painted.
        if (m_outline > 0) {
            painter.setPen(QPen(primary(palette(), m_outline), 1));
            painter.drawPath(path);
        }
    }

private:
    double m_radius;
    double m_fill;
    double m_outline;
};

// The round send button: a light arrow on a dark circle, or the reverse in dark appearance.
class SendButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = ShellStyle::isDark(palette());
        painter.setPen(Qt::NoPen);
        // The circle itself carries the enabled state: full window-text colour when enabled, 22%
        // opacity when not.
        painter.setBrush(primary(palette(), isEnabled() ? 1.0 : 0.22));
        // Drawn for the fixed 42 by 42 size set in the constructor. The 20-point arrow at offset
        // 11 is centred, since 11 + 20 + 11 = 42.
        painter.drawEllipse(QRectF(0, 0, 42, 42).adjusted(0.5, 0.5, -0.5, -0.5));
        // The arrow takes the colour opposite to the circle. In a dark palette the window text,
        // and so the circle, is light, so the arrow is black.
        const QIcon arrow = SymbolIcon::make(QStringLiteral("arrow.up"), dark ? Qt::black : Qt::white);
        arrow.paint(&painter, QRect(11, 11, 20, 20));
    }
};

} // namespace

MeetingChatView::MeetingChatView(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("meetingChat"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("chatConversation"));
    // The resizable content follows the viewport width, and with horizontal scrolling off the
    // turns must fit that width.
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_area, 1);
    // A Bubble one pixel high with radius 0 and 6% fill serves as the hairline between the
    // conversation and the field.
    m_separator = new Bubble(0, 0.06, 0, this);
    m_separator->setFixedHeight(1);
    outer->addWidget(m_separator);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(20, 5, 5, 5);
    inputRow->setSpacing(8);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("chatQuestion"));
    m_input->setFrame(false);
    // Plain: the field sits on the panel's own background.
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_input->setAccessibleName(QStringLiteral("会議への質問"));
    m_input->setFont(SorvelTypography::font(m_input->font(), 15));
    m_input->setMinimumHeight(44);
    // textEdited fires only for user edits, not for setText in refreshInput, so mirroring the
    // draft back into the field does not loop through setQuestion.
    connect(m_input, &QLineEdit::textEdited, this, &MeetingChatView::setQuestion);
    // Return and the button both go through send, which checks canSend itself, so Return on a
    // draft that cannot be sent does nothing.
    connect(m_input, &QLineEdit::returnPressed, this, &MeetingChatView::send);
    inputRow->addWidget(m_input, 1);
    m_sendButton = new SendButton(this);
    m_sendButton->setObjectName(QStringLiteral("sendQuestion"));
    m_sendButton->setFixedSize(42, 42);
    m_sendButton->setAccessibleName(QStringLiteral("質問を送信"));
    connect(m_sendButton, &QToolButton::clicked, this, &MeetingChatView::send);
    inputRow->addWidget(m_sendButton);
    outer->addLayout(inputRow);

    // Created with its fixed text; refreshInput shows it only while the draft is over the limit.
    m_limit = MeetingStyle::secondaryLabel(MeetingChatModel::tooLongText(), this);
    m_limit->setObjectName(QStringLiteral("chatLimit"));
    m_limit->setFont(ShellStyle::caption(m_limit->font()));
    m_limit->setContentsMargins(20, 0, 0, 10);
    outer->addWidget(m_limit);

    // The first pass runs with the default record, which has no chat, so the conversation and
    // separator stay hidden until setRecord.
    rebuildTurns();
    refreshInput();
}

MeetingChatView::~MeetingChatView() = default;

void MeetingChatView::setRecord(const MeetingRecord &record)
{
    // Compared before m_record is replaced.
    const bool otherMeeting = record.id != m_record.id;
    m_record = MeetingPanelRecord::kept(record);
    // Computed from the record as given, not from m_record, because the kept copy has no
    // transcript and its segments would be missing from the check.
    m_hasContent = MeetingChatModel::hasContent(record);
    if (otherMeeting)
        m_evidenceID.reset();
    // Read fresh on every call; rebuildTurns stores the value it built with in m_shownPending for
    // the comparison below.
    const bool pending = m_actions.isChatPending && m_actions.isChatPending();
    // Pending turns of other meetings change the retry buttons here too.
    if (otherMeeting || record.chat != m_shownChat || pending != m_shownPending)
        rebuildTurns();
    // Runs for every record, since the placeholder and the send state depend on the content flag
    // and the pending flag.
    refreshInput();
}

void MeetingChatView::setQuestion(const QString &question)
{
    // An unchanged draft neither refreshes the input nor emits questionChanged.
    if (m_question == question)
        return;
    m_question = question;
    refreshInput();
    emit questionChanged(question);
}

void MeetingChatView::setPanelVisible(bool visible)
{
    // Taken before the early return. m_panelVisible is empty until the first call, so the first
    // call always passes the equality check, stores the value and returns without touching the
    // focus. Example: a first true only stores true; a later false clears the focus, and a later
    // true focuses the field again.
    const bool first = !m_panelVisible;
    if (m_panelVisible == visible)
        return;
    m_panelVisible = visible;
    if (first)
        return;
    if (visible)
        m_input->setFocus(Qt::OtherFocusReason);
    else
        m_input->clearFocus();
}

bool MeetingChatView::canSend() const
{
    const bool pending = m_actions.isChatPending && m_actions.isChatPending();
    return MeetingChatModel::canSend(m_hasContent, m_question, m_submitting, pending);
}

void MeetingChatView::send()
{
    // Without an ask action nothing happens, even when the draft could be sent.
    if (!canSend() || !m_actions.ask)
        return;
    // Set before the task starts, so canSend turns false at once and the button and Return stay
    // inert until submit finishes.
    m_submitting = true;
    refreshInput();
    // The question and record id are passed by value, so the coroutine keeps the draft and meeting
    // it started with even if the user types on or switches meetings.
    QCoro::connect(submit(m_question, m_record.id), this, [] {});
}

QCoro::Task<void> MeetingChatView::submit(QString question, QUuid recordID)
{
    // The view can be destroyed while ask is awaited; the guard is checked right after the
    // coroutine resumes, before any member is touched.
    const QPointer<MeetingChatView> self(this);
    bool accepted = false;
    try {
        // An exception from the action counts as not accepted: the draft stays and the view leaves
        // the submitting state.
        accepted = co_await m_actions.ask(question, recordID);
    } catch (...) {
    }
    if (!self)
        co_return;
    // A draft the user changed meanwhile stays.
    if (accepted && m_question == question && m_record.id == recordID)
        setQuestion(QString());
    // Reset whether or not the question was accepted, so sending becomes possible again.
    m_submitting = false;
    refreshInput();
}

void MeetingChatView::refreshInput()
{
    // Only differing text is written back. Typing has already made m_question equal to the field,
    // so the cursor stays where it is instead of jumping to the end as setText would move it.
    if (m_input->text() != m_question)
        m_input->setText(m_question);
    m_input->setPlaceholderText(MeetingChatModel::placeholder(m_hasContent));
    m_sendButton->setEnabled(canSend());
    // Forces a repaint, since SendButton paints its enabled look in its own paintEvent.
    m_sendButton->update();
    m_limit->setVisible(MeetingChatModel::isTooLong(m_question));
}

void MeetingChatView::toggleEvidence(const QUuid &turnID)
{
    // At most one panel is open. Clicking the open turn's button closes it, and clicking another
    // turn's button moves the panel there.
    if (m_evidenceID == turnID)
        m_evidenceID.reset();
    else
        m_evidenceID = turnID;
    rebuildTurns();
}

void MeetingChatView::rebuildTurns()
{
    // Records what this build showed, so setRecord can skip rebuilding when neither the chat nor
    // the pending flag changed.
    m_shownChat = m_record.chat;
    m_shownPending = m_actions.isChatPending && m_actions.isChatPending();
    const bool hasTurns = m_record.chat && !m_record.chat->isEmpty();
    m_area->setVisible(hasTurns);
    m_separator->setVisible(hasTurns);

    // A new content widget is built each time; QScrollArea::setWidget below deletes the previous
    // one together with all its turn widgets.
    auto *content = new QWidget(m_area);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(20);
    content->setFont(SorvelTypography::font(content->font(), 14));
    if (hasTurns)
        for (const MeetingChatTurn &turn : *m_record.chat)
            layout->addWidget(turnBlock(turn, content));
    // A 1-pixel marker after the last turn, followed by a stretch that keeps a short conversation
    // at the top instead of spreading it out.
    auto *bottom = new QWidget(content);
    bottom->setObjectName(QStringLiteral("chat-bottom"));
    bottom->setFixedHeight(1);
    layout->addWidget(bottom);
    layout->addStretch(1);
    m_area->setWidget(content);
    scrollToBottom();
}

QWidget *MeetingChatView::turnBlock(const MeetingChatTurn &turn, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("chatTurn"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *questionRow = new QHBoxLayout;
    // The fixed 30 and the stretch push the question bubble to the right, leaving it at least 30
    // points from the left edge.
    questionRow->addSpacing(30);
    questionRow->addStretch(1);
    auto *bubble = new Bubble(18, 0.045, 0, block);
    auto *bubbleLayout = new QVBoxLayout(bubble);
    bubbleLayout->setContentsMargins(12, 12, 12, 12);
    // A turn without a stored question shows an empty bubble.
    QLabel *question = SheetParts::plainText(turn.request.question.value_or(QString()), bubble, true);
    question->setObjectName(QStringLiteral("chatQuestionText"));
    bubbleLayout->addWidget(question);
    questionRow->addWidget(bubble, 0, Qt::AlignRight);
    layout->addLayout(questionRow);

    // A turn takes one of three forms: an answer, an error with a retry button, or, when it has
    // neither, the thinking sign.
    if (turn.answer) {
        layout->addWidget(answerBlock(turn, block));
    } else if (turn.error) {
        QLabel *error = MeetingStyle::secondaryLabel(*turn.error, block, true);
        error->setObjectName(QStringLiteral("chatError"));
        layout->addWidget(error);
        auto *retry = new QPushButton(QStringLiteral("再試行"), block);
        retry->setObjectName(QStringLiteral("retryChat"));
        retry->setFlat(true);
        // Disabled while any turn of any meeting waits. setRecord rebuilds when that flag flips,
        // which is how the button becomes enabled again.
        retry->setEnabled(!(m_actions.isChatPending && m_actions.isChatPending()));
        const QUuid turnID = turn.id;
        // The turn id is captured by value; the record id is read from m_record at click time.
        connect(retry, &QPushButton::clicked, this, [this, turnID] {
            if (m_actions.retry)
                QCoro::connect(m_actions.retry(turnID, m_record.id), this, [] {});
        });
        layout->addWidget(retry, 0, Qt::AlignLeft);
    } else {
        // Radius -1 makes a capsule, with a faint fill and outline.
        auto *thinking = new Bubble(-1, 0.04, 0.08, block);
        thinking->setObjectName(QStringLiteral("chatThinking"));
        auto *row = new QHBoxLayout(thinking);
        row->setContentsMargins(8, 6, 14, 6);
        row->setSpacing(8);
        auto *orb = new MeetingThinkingOrb(thinking);
        orb->setActive(true);
        row->addWidget(orb);
        QLabel *text = MeetingStyle::secondaryLabel(QStringLiteral("考えています"), thinking);
        text->setWordWrap(false);
        text->setFont(SorvelTypography::font(text->font(), 12));
        row->addWidget(text);
        layout->addWidget(thinking, 0, Qt::AlignLeft);
    }
    return block;
}

QWidget *MeetingChatView::answerBlock(const MeetingChatTurn &turn, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *markdown = new MeetingMarkdownView(block);
    markdown->setAnswer(turn.answer->text);
    // The Markdown view can change height after layout, so each resize scrolls again to keep the
    // newest turn in view.
    connect(markdown, &MeetingMarkdownView::resized, this, &MeetingChatView::scrollToBottom);
    layout->addWidget(markdown);

    auto *footer = new QHBoxLayout;
    // The footer time is the turn's creation time, formatted in the current calendar.
    QLabel *time = MeetingStyle::secondaryLabel(MeetingChatModel::footer(turn, CalendarContext::current()), block);
    time->setFont(ShellStyle::caption(time->font()));
    time->setWordWrap(false);
    footer->addWidget(time);
    footer->addStretch(1);
    const QUuid turnID = turn.id;
    // Shown only when the answer cites sources; the panel it opens can still be empty if none of
    // them resolve in the snapshot.
    if (!turn.answer->sources.isEmpty()) {
        auto *evidence = new QToolButton(block);
        evidence->setObjectName(QStringLiteral("chatEvidence"));
        evidence->setText(QStringLiteral("根拠"));
        evidence->setIcon(SymbolIcon::make(QStringLiteral("text.quote")));
        evidence->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        evidence->setAutoRaise(true);
        evidence->setAccessibleName(QStringLiteral("回答の根拠を確認"));
        connect(evidence, &QToolButton::clicked, this, [this, turnID] { toggleEvidence(turnID); });
        footer->addWidget(evidence);
    }
    auto *copy = new QToolButton(block);
    copy->setObjectName(QStringLiteral("copyAnswer"));
    copy->setIcon(SymbolIcon::make(QStringLiteral("doc.on.doc")));
    copy->setAutoRaise(true);
    copy->setAccessibleName(QStringLiteral("回答をコピー"));
    // The text is captured by value because the turn is only borrowed for this build.
    const QString source = turn.answer->text;
    connect(copy, &QToolButton::clicked, this, [source] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(source);
    });
    footer->addWidget(copy);
    layout->addLayout(footer);

    // Only the turn whose evidence is open gets the panel; MeetingChatModel::evidence resolves its
    // sources when the block is built.
    if (m_evidenceID == turn.id) {
        auto *panel = new Bubble(10, 0.03, 0, block);
        panel->setObjectName(QStringLiteral("chatEvidencePanel"));
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(12, 12, 12, 12);
        panelLayout->setSpacing(10);
        for (const MeetingChatModel::Evidence &entry : MeetingChatModel::evidence(turn, CalendarContext::current())) {
            QLabel *label = MeetingStyle::secondaryLabel(entry.label, panel);
            label->setFont(ShellStyle::caption(label->font()));
            panelLayout->addWidget(label);
            panelLayout->addWidget(SheetParts::plainText(entry.text, panel, true));
        }
        layout->addWidget(panel);
    }
    return block;
}

void MeetingChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming on screen, the conversation shows its newest turn.
    scrollToBottom();
}

// With m_area as the timer's context, a queued jump is dropped if the area is destroyed first;
// each call queues its own jump to the maximum.
void MeetingChatView::scrollToBottom()
{
    // After the layout has settled, so the bottom element's place is known.
    QTimer::singleShot(0, m_area, [area = m_area] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); });
}
