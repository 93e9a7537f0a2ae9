/*
 * Builds the meeting header in three bands: a row with the start time, status, export and end; the
 * title; and an action row. Presses go either straight into MeetingController or out as signals
 * for the page. setRecord stores the record, rebuilds the in-place editors only when the meeting
 * or its kind changes, then calls refresh. refresh takes visibility, labels and enabled states
 * from MeetingHeaderModel, given the record and a snapshot of the controller's state. Six
 * controller signals rerun refresh. The controller is held through a QPointer, so each handler
 * checks it before use.
 */
#include "Views/Meeting/MeetingHeader.h"

#include "Stores/MeetingController.h"
#include "Support/CalendarContext.h"
#include "Views/Meeting/MeetingHeaderModel.h"
#include "Views/Meeting/MeetingPageState.h"
#include "Views/Meeting/MeetingPanelRecord.h"
#include "Views/Meeting/MeetingTimeEditor.h"
#include "Views/Meeting/MeetingTimeEditorModel.h"
#include "Views/Meeting/MeetingTitleField.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A title from the calendar may be of any length: the header shows its first lines, cut with "…".
constexpr int kTitleLines = 3;

// Each action button gets a symbol icon, a title and an object name from the caller. The title may
// be empty when refresh fills it in later.
QPushButton *actionButton(const QString &title, const QString &symbol, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::make(symbol), title, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

MeetingHeader::MeetingHeader(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingHeader"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(28, 16, 28, 16);
    m_layout->setSpacing(14);

    m_firstRow = new QHBoxLayout;
    m_start = new QLabel(this);
    m_start->setObjectName(QStringLiteral("meetingStart"));
    m_start->setFont(ShellStyle::caption(m_start->font()));
    m_firstRow->addWidget(m_start);
    m_status = MeetingStyle::secondaryCaption(QString(), this);
    m_status->setObjectName(QStringLiteral("meetingStatus"));
    m_status->setWordWrap(false);
    m_firstRow->addWidget(m_status);
    m_firstRow->addStretch(1);
    m_export = new QPushButton(SymbolIcon::make(QStringLiteral("square.and.arrow.up")), QString(), this);
    m_export->setObjectName(QStringLiteral("exportNote"));
    m_export->setToolTip(QStringLiteral("ノートを書き出す"));
    m_export->setAccessibleName(QStringLiteral("ノートを書き出す"));
    m_export->setFlat(true);
    m_firstRow->addWidget(m_export);
    m_end = new QPushButton(QStringLiteral("会議を終了"), this);
    m_end->setObjectName(QStringLiteral("endMeeting"));
    ShellStyle::makeProminent(m_end);
    m_firstRow->addWidget(m_end);
    m_layout->addLayout(m_firstRow);

    m_title = new OutsideTextLabel(kTitleLines, this);
    m_title->setObjectName(QStringLiteral("meetingTitleText"));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_title->setFont(MeetingStyle::largeTitle(m_title->font()));
    m_layout->addWidget(m_title);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_join = actionButton(QStringLiteral("会議に参加"), QStringLiteral("video"), "joinMeeting", this);
    actions->addWidget(m_join);
    // refresh sets this button's text, icon, visibility and enabled state from the model. The
    // waveform icon here shows only until the first refresh.
    m_transcription = actionButton(QString(), QStringLiteral("waveform"), "transcription", this);
    actions->addWidget(m_transcription);
    actions->addStretch(1);
    m_transcript = actionButton(QStringLiteral("文字起こし"), QStringLiteral("waveform"), "showTranscript", this);
    actions->addWidget(m_transcript);
    m_chat = actionButton(QStringLiteral("チャット"), QStringLiteral("bubble.left"), "showChat", this);
    actions->addWidget(m_chat);
    m_notes = actionButton(QString(), QStringLiteral("square.and.pencil"), "toggleNotes", this);
    // Ctrl+Alt+M presses the notes button, so it emits notesPressed just as a click does.
    m_notes->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    actions->addWidget(m_notes);
    m_layout->addLayout(actions);

    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->exportSelected();
    });
    // Ending needs a record: until setRecord runs, m_record names no meeting. The coroutine is
    // tied to the controller's lifetime, and its result is dropped.
    connect(m_end, &QPushButton::clicked, this, [this] {
        if (m_controller && m_hasRecord)
            QCoro::connect(m_controller->endMeeting(m_record.id), m_controller.data(), [] {});
    });
    connect(m_join, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->joinSelectedMeeting();
    });
    connect(m_transcription, &QPushButton::clicked, this, &MeetingHeader::transcriptionPressed);
    connect(m_transcript, &QPushButton::clicked, this, [this] { emit auxiliaryPressed(QStringLiteral("transcript")); });
    connect(m_chat, &QPushButton::clicked, this, [this] { emit auxiliaryPressed(QStringLiteral("chat")); });
    connect(m_notes, &QPushButton::clicked, this, &MeetingHeader::notesPressed);

    // Each of these state changes reruns refresh. refresh returns early until a record has been
    // set.
    for (auto signal : {&MeetingController::activeIDChanged, &MeetingController::captureStateChanged,
                        &MeetingController::endingIDsChanged, &MeetingController::hasPermissionsChanged,
                        &MeetingController::isRequestingPermissionsChanged, &MeetingController::historyLoadedChanged})
        connect(&controller, signal, this, &MeetingHeader::refresh);
    // Gives the notes button its closed-pane label before the page sends its real pane state.
    setPanes(QString(), true);
}

MeetingHeader::~MeetingHeader() = default;

QLabel *MeetingHeader::titleLabel() const
{
    return m_title;
}

void MeetingHeader::setRecord(const MeetingRecord &record)
{
    m_record = MeetingPanelRecord::kept(record);
    m_hasRecord = true;
    // The editors are settled first, then refresh fills the labels and buttons from the stored
    // record.
    rebuildEditors();
    refresh();
}

// The auxiliary panel name is ignored here; only the notes label depends on the page's pane state.
void MeetingHeader::setPanes(const QString &, bool showsNotes)
{
    m_notes->setText(MeetingHeaderModel::notesButtonLabel(showsNotes));
}

void MeetingHeader::rebuildEditors()
{
    const bool standalone = m_record.isStandalone();
    // m_builtStandalone is empty until the first call, so the first record always builds. After
    // that, a record with the same id and kind keeps the existing editors and their state.
    if (m_builtStandalone == standalone && m_builtID == m_record.id)
        return;
    m_builtStandalone = standalone;
    m_builtID = m_record.id;
    // Fresh editors for each meeting, so their state starts anew.
    delete m_timeEditor;
    m_timeEditor = nullptr;
    delete m_titleField;
    m_titleField = nullptr;
    if (standalone && m_controller) {
        m_timeEditor = new MeetingTimeEditor(*m_controller, m_record.id, this);
        // The time editor goes at the front of the first row, where the hidden start label would
        // otherwise sit.
        m_firstRow->insertWidget(0, m_timeEditor);
        m_titleField = new MeetingTitleField(*m_controller, m_record.id, this);
        // Index 2 puts the title field after the first row (index 0) and the title label (index
        // 1), and before the action row.
        m_layout->insertWidget(2, m_titleField);
    }
    // Calendar meetings show the read-only start and title. Standalone meetings hide them in
    // favour of the editors built above.
    m_start->setVisible(!standalone);
    m_title->setVisible(!standalone);
}

void MeetingHeader::refresh()
{
    if (!m_controller || !m_hasRecord)
        return;
    // The model is rebuilt from the stored record and a fresh snapshot of the controller on every
    // refresh.
    const auto model = MeetingHeaderModel::make(m_record, MeetingPageState::from(*m_controller));
    m_start->setText(MeetingTimeEditorModel::startText(m_record.start, CalendarContext::current()));
    m_title->setFullText(m_record.title);
    m_status->setText(model.statusText);
    m_end->setVisible(model.showsEndButton);
    m_end->setEnabled(model.endEnabled);
    m_join->setVisible(model.showsJoin);
    // The button is hidden when the model says none, that is, while a capture of another meeting
    // is running or a capture is starting or stopping.
    m_transcription->setVisible(model.transcription != MeetingHeaderModel::Transcription::none);
    m_transcription->setText(model.transcriptionLabel);
    m_transcription->setIcon(SymbolIcon::make(model.transcriptionSymbol));
    m_transcription->setEnabled(model.transcriptionEnabled);
}

void MeetingHeader::transcriptionPressed()
{
    if (!m_controller || !m_hasRecord)
        return;
    // When this meeting is the one being captured, the button shows the pause label and a press
    // stops the capture.
    if (m_controller->activeID() == m_record.id) {
        QCoro::connect(m_controller->stop(), m_controller.data(), [] {});
        return;
    }
    // Decided again now: the account or the access may have changed since the button was drawn.
    switch (MeetingHeaderModel::startAction(m_controller->canTranscribe(), m_controller->hasPermissions())) {
    case MeetingHeaderModel::StartAction::openSettings:
        emit meetingSettingsRequested();
        break;
    case MeetingHeaderModel::StartAction::start:
        QCoro::connect(m_controller->start(), m_controller.data(), [] {});
        break;
    case MeetingHeaderModel::StartAction::requestPermissions:
        QCoro::connect(m_controller->requestPermissions(), m_controller.data(), [] {});
        break;
    }
}
