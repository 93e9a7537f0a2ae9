/*
 * Builds the meeting strip: a fixed-width two-segment picker and a close button above a stack
 * holding a chat holder and a transcript view. setShown() brings the segments, the stack page, the
 * chat's visibility and mouse transparency into line; the segment and close handlers call it and
 * then emit shownChanged. setRecord() makes a new chat view only when the meeting changes and
 * restores that meeting's unsent question from m_drafts. The chat's questionChanged signal keeps
 * m_drafts up to date.
 */
#include "Views/Meeting/MeetingAuxiliaryPanel.h"

#include "Stores/MeetingController.h"
#include "Views/Meeting/MeetingChatView.h"
#include "Views/Meeting/MeetingPanelActions.h"
#include "Views/Meeting/MeetingTranscriptView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

MeetingAuxiliaryPanel::MeetingAuxiliaryPanel(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingAuxiliary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(12, 12, 12, 12);
    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("auxiliaryPicker"));
    picker->setAccessibleName(QStringLiteral("補助表示"));
    picker->setFixedWidth(240);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto *group = new QButtonGroup(picker);
    // Each segment's handler carries its panel name, applies it locally first and then announces
    // it.
    const auto segment = [&](const QString &title, const QString &value) {
        auto *button = new QToolButton(picker);
        button->setText(title);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        pickerLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, value] {
            setShown(value);
            emit shownChanged(value);
        });
        return button;
    };
    m_chatSegment = segment(QStringLiteral("チャット"), kChat);
    m_chatSegment->setObjectName(QStringLiteral("chatSegment"));
    m_transcriptSegment = segment(QStringLiteral("文字起こし"), kTranscript);
    m_transcriptSegment->setObjectName(QStringLiteral("transcriptSegment"));
    controls->addWidget(picker);
    controls->addStretch(1);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("closeAuxiliary"));
    m_close->setFlat(true);
    m_close->setAccessibleName(QStringLiteral("補助表示を閉じる"));
    controls->addWidget(m_close);
    layout->addLayout(controls);

    m_stack = new QStackedWidget(this);
    m_chatHolder = new QWidget(m_stack);
    auto *chatLayout = new QVBoxLayout(m_chatHolder);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_chatHolder);
    m_transcript = new MeetingTranscriptView(m_stack);
    m_stack->addWidget(m_transcript);
    layout->addWidget(m_stack, 1);

    connect(m_close, &QPushButton::clicked, this, [this] {
        setShown(QString());
        emit shownChanged(QString());
    });
    refreshCapture();
}

MeetingAuxiliaryPanel::~MeetingAuxiliaryPanel() = default;

void MeetingAuxiliaryPanel::makeChat()
{
    // Without a controller no chat is made, and setRecord() then returns before updating the
    // transcript.
    if (!m_controller)
        return;
    // The old chat leaves the layout at once, but its deletion is deferred to the event loop.
    if (m_chat) {
        m_chatHolder->layout()->removeWidget(m_chat);
        m_chat->deleteLater();
    }
    m_chat = new MeetingChatView(MeetingPanelActions::chat(*m_controller), m_chatHolder);
    m_chatHolder->layout()->addWidget(m_chat);
    // The question is filed under m_recordID as it is when the signal arrives; setRecord() sets
    // that id before it makes the chat.
    connect(m_chat, &MeetingChatView::questionChanged, this,
            [this](const QString &question) { m_drafts.insert(m_recordID, question); });
}

void MeetingAuxiliaryPanel::setShown(const QString &panel)
{
    m_shown = panel;
    m_chatSegment->setChecked(panel == kChat);
    m_transcriptSegment->setChecked(panel == kTranscript);
    // An empty panel leaves the stack on its current page, so that page keeps its state while the
    // strip is closed.
    if (panel == kTranscript)
        m_stack->setCurrentWidget(m_transcript);
    else if (panel == kChat)
        m_stack->setCurrentWidget(m_chatHolder);
    if (m_chat)
        m_chat->setPanelVisible(panel == kChat);
    // While the strip is closed, mouse events pass through it to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, panel.isEmpty());
}

void MeetingAuxiliaryPanel::setRecord(const MeetingRecord &record)
{
    // A chat is made for the first record and whenever the meeting id changes; a record of the
    // same meeting only refreshes the existing chat.
    if (!m_chat || record.id != m_recordID) {
        m_recordID = record.id;
        makeChat();
        if (!m_chat)
            return;
        m_chat->setRecord(record);
        // QHash::value gives an empty string for a meeting with no kept question.
        m_chat->setQuestion(m_drafts.value(record.id));
        m_chat->setPanelVisible(m_shown == kChat);
    } else {
        m_chat->setRecord(record);
    }
    m_transcript->setRecord(record);
}

void MeetingAuxiliaryPanel::refreshCapture()
{
    if (m_controller)
        m_transcript->setCaptureState(m_controller->captureState());
}
