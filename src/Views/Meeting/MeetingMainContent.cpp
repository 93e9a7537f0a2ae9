/*
 * Lays out the main region of the meeting page. A header holds the title, a history toggle, the
 * generate button or a busy spinner, and a caption; an error row with retry sits below it. Under
 * these, a stack shows either the minutes view or the support view, or an empty placeholder.
 * present asks MeetingMainContentModel which parts to show, given the record, the active capture
 * id and the history flag. refresh reads the record again from the controller by id when the
 * active id changes or history is toggled. Generation calls the controller's generateNotes, after
 * a confirmation when the model requires one.
 */
#include "Views/Meeting/MeetingMainContent.h"

#include "Stores/MeetingController.h"
#include "Views/Meeting/MeetingMainContentModel.h"
#include "Views/Meeting/MeetingMinutesView.h"
#include "Views/Meeting/MeetingPanelActions.h"
#include "Views/Meeting/MeetingPanelRecord.h"
#include "Views/Meeting/MeetingSupportView.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

MeetingMainContent::MeetingMainContent(MeetingController &controller, MeetingGuideStore *guides,
                                       MeetingSupportController *assistant, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingMainContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    auto *headerRow = new QHBoxLayout;
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("mainContentTitle"));
    m_title->setFont(ShellStyle::headline(m_title->font()));
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    m_history = new QPushButton(m_header);
    m_history->setObjectName(QStringLiteral("minutesHistory"));
    m_history->setFlat(true);
    headerRow->addWidget(m_history);
    m_progress = new QProgressBar(m_header);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(16, 16);
    headerRow->addWidget(m_progress);
    m_progressText = MeetingStyle::secondaryCaption(QStringLiteral("議事録を生成中…"), m_header);
    m_progressText->setObjectName(QStringLiteral("minutesProgress"));
    m_progressText->setWordWrap(false);
    headerRow->addWidget(m_progressText);
    m_generate = new QPushButton(SymbolIcon::make(QStringLiteral("sparkles")), QString(), m_header);
    m_generate->setObjectName(QStringLiteral("generateMinutes"));
    headerRow->addWidget(m_generate);
    headerColumn->addLayout(headerRow);
    m_caption = MeetingStyle::secondaryCaption(QString(), m_header);
    m_caption->setObjectName(QStringLiteral("minutesCaption"));
    headerColumn->addWidget(m_caption);
    layout->addWidget(m_header);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_error = MeetingStyle::secondaryCaption(QString(), m_errorRow);
    m_error->setObjectName(QStringLiteral("minutesError"));
    errorLayout->addWidget(m_error, 1);
    m_retry = new QPushButton(QStringLiteral("再試行"), m_errorRow);
    m_retry->setObjectName(QStringLiteral("retryMinutes"));
    m_retry->setFlat(true);
    errorLayout->addWidget(m_retry);
    layout->addWidget(m_errorRow);

    m_body = new QStackedWidget(this);
    // The support view is built only when both guides and assistant are given; otherwise m_support
    // stays null and present shows the placeholder.
    if (guides && assistant) {
        m_support = new MeetingSupportView(*assistant, *guides, controller.sceneState(),
                                           MeetingPanelActions::support(controller), m_body);
        m_body->addWidget(m_support);
    } else {
        // Without the workspace's assistance the region stays empty.
        m_supportPlaceholder = new QWidget(m_body);
        m_body->addWidget(m_supportPlaceholder);
    }
    m_minutes = new MeetingMinutesView(controller, m_body);
    m_body->addWidget(m_minutes);
    layout->addWidget(m_body, 1);

    // Each press flips the history view; setShowsHistory ignores a value it already holds.
    connect(m_history, &QPushButton::clicked, this, [this] { setShowsHistory(!m_showsHistory); });
    connect(m_generate, &QPushButton::clicked, this, &MeetingMainContent::generatePressed);
    // Retry starts the job again without asking for confirmation.
    connect(m_retry, &QPushButton::clicked, this, &MeetingMainContent::startJob);
    // Of the controller's signals, only a change of the active id triggers refresh here.
    connect(&controller, &MeetingController::activeIDChanged, this, &MeetingMainContent::refresh);
}

MeetingMainContent::~MeetingMainContent() = default;

void MeetingMainContent::setRecord(const MeetingRecord &record)
{
    // Another meeting: its minutes, now or once they come, are read from the top, also when the
    // meetings shown in between had none.
    if (m_hasRecord && record.id != m_record.id)
        m_minutes->showFromTop();
    m_record = MeetingPanelRecord::kept(record);
    m_hasRecord = true;
    // The record passed in is shown as given, not the controller's copy.
    present(record);
}

void MeetingMainContent::setShowsHistory(bool shows)
{
    if (m_showsHistory == shows)
        return;
    m_showsHistory = shows;
    refresh();
}

void MeetingMainContent::refresh()
{
    // The record as the controller holds it now: the panels below take its transcript.
    if (!m_hasRecord || !m_controller)
        return;
    // If the controller no longer holds a record with this id, the display stays as it was.
    if (const MeetingRecord *record = m_controller->record(m_record.id))
        present(*record);
}

void MeetingMainContent::present(const MeetingRecord &record)
{
    if (!m_controller)
        return;
    const auto model = MeetingMainContentModel::make(record, m_controller->activeID(), m_showsHistory);
    m_header->setVisible(model.showsHeader);
    m_title->setText(model.title);
    m_history->setVisible(model.showsHistoryButton);
    m_history->setText(model.historyButtonLabel);
    m_progress->setVisible(model.generating);
    m_progressText->setVisible(model.generating);
    // The generate button and the spinner with its text are never shown together.
    m_generate->setVisible(!model.generating);
    m_generate->setText(model.generateLabel);
    m_generate->setEnabled(model.generateEnabled);
    m_caption->setVisible(model.caption.has_value());
    m_caption->setText(model.caption.value_or(QString()));
    m_errorRow->setVisible(model.error.has_value());
    m_error->setText(model.error.value_or(QString()));
    // The model picks the page: minutes when it says so, otherwise support, or the placeholder
    // when there is no support view.
    if (model.showsMinutes) {
        m_minutes->setRecord(record);
        m_body->setCurrentWidget(m_minutes);
    } else {
        if (m_support) {
            m_support->setRecord(record);
            m_body->setCurrentWidget(m_support);
        } else {
            m_body->setCurrentWidget(m_supportPlaceholder);
        }
    }
}

void MeetingMainContent::generatePressed()
{
    // Whether to confirm is decided from the stored record.
    if (!MeetingMainContentModel::needsConfirmation(m_record)) {
        startJob();
        return;
    }
    // While m_confirmation is set, further presses do nothing, so only one dialog opens.
    if (m_confirmation)
        return;
    m_confirmation = MeetingStyle::confirm(this, QStringLiteral("regenerateMinutes"),
                                           QStringLiteral("編集した議事録を再生成しますか？"),
                                           QStringLiteral("現在の議事録を置き換えます。元のメモと文字起こしは残ります。"),
                                           QStringLiteral("再生成する"), [this] { startJob(); });
}

void MeetingMainContent::startJob()
{
    // Does nothing before a record is set; the coroutine is tied to the controller, and its result
    // is dropped.
    if (m_controller && m_hasRecord)
        QCoro::connect(m_controller->generateNotes(m_record.id), m_controller.data(), [] {});
}
