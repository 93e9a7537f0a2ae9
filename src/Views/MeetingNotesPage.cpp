/*
 * Shows and edits the controller's selected meeting record: an empty-state message while none is
 * selected, otherwise the title, time, error line, action buttons, a notes editor and the
 * read-only minutes. Every button calls the controller, and seven controller change signals all
 * lead into refresh, which resets texts and enabled states from the controller's current values.
 * Notes flow back through notesEdited, which writes the editor's text to the record in m_shownID.
 * While refresh loads stored notes it sets m_updatingNotes, so loading never writes back.
 */
#include "Views/MeetingNotesPage.h"

#include "Stores/MeetingController.h"
#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

namespace {

// Every text on this page is shown as plain text, so markup in titles or notes is not interpreted.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Used for section headings and for the start line: caption-sized, medium weight, in the secondary
// text colour of the label's own palette.
QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(ShellStyle::caption(label->font(), QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ShellStyle::secondaryText(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

MeetingNotesPage::MeetingNotesPage(MeetingController &meetings, QWidget *parent)
    : QWidget(parent)
    , m_meetings(&meetings)
{
    setObjectName(QStringLiteral("meetingNotesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Shown only while the controller has no selected record; refresh toggles it against
    // m_noteView.
    m_emptyState = new QWidget(this);
    auto *emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    QLabel *emptyText = plainLabel(QStringLiteral("カレンダーの会議からノートを開いて、気になったことをメモ。\n"
                                                  "文字起こしで、聞き逃した発言も振り返れます。"),
        m_emptyState);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    layout->addWidget(m_emptyState);

    m_noteView = new QWidget(this);
    auto *noteLayout = new QVBoxLayout(m_noteView);
    noteLayout->setContentsMargins(24, 20, 24, 20);
    noteLayout->setSpacing(10);

    m_title = plainLabel(QString(), m_noteView);
    m_title->setObjectName(QStringLiteral("meetingTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 6);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    noteLayout->addWidget(m_title);
    m_start = heading(QString(), m_noteView);
    noteLayout->addWidget(m_start);

    // The error text takes the spare width (stretch 1), and the retry button sits at its end;
    // refresh shows the button only for a save error.
    auto *errorRow = new QHBoxLayout;
    m_error = plainLabel(QString(), m_noteView);
    m_error->setObjectName(QStringLiteral("meetingError"));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xD7, 0x37, 0x2B));
    m_error->setPalette(errorPalette);
    errorRow->addWidget(m_error, 1);
    m_retry = new QPushButton(QStringLiteral("再試行"), m_noteView);
    errorRow->addWidget(m_retry);
    noteLayout->addLayout(errorRow);

    auto *actions = new QHBoxLayout;
    m_join = new QPushButton(QStringLiteral("会議に参加"), m_noteView);
    m_capture = new QPushButton(m_noteView);
    m_capture->setObjectName(QStringLiteral("captureButton"));
    m_end = new QPushButton(QStringLiteral("会議を終了"), m_noteView);
    m_minutesButton = new QPushButton(QStringLiteral("議事録を生成"), m_noteView);
    m_minutesButton->setObjectName(QStringLiteral("generateMinutes"));
    m_export = new QPushButton(QStringLiteral("ノートを書き出す"), m_noteView);
    for (QPushButton *button : {m_join, m_capture, m_end, m_minutesButton, m_export})
        actions->addWidget(button);
    actions->addStretch(1);
    noteLayout->addLayout(actions);

    noteLayout->addWidget(heading(QStringLiteral("メモ"), m_noteView));
    m_notes = new QPlainTextEdit(m_noteView);
    m_notes->setObjectName(QStringLiteral("meetingNotes"));
    // The notes get twice the stretch of the minutes, so extra height goes two to one to the
    // editor.
    noteLayout->addWidget(m_notes, 2);
    noteLayout->addWidget(heading(QStringLiteral("議事録"), m_noteView));
    m_minutes = new QPlainTextEdit(m_noteView);
    m_minutes->setObjectName(QStringLiteral("meetingMinutes"));
    m_minutes->setReadOnly(true);
    noteLayout->addWidget(m_minutes, 1);
    layout->addWidget(m_noteView);

    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A loaded history is saved again, a failed load is tried again.
        if (!m_meetings)
            return;
        // The results of save and of the other coroutine calls are dropped; the page reads their
        // outcome only in refresh.
        if (m_meetings->historyLoaded())
            QCoro::connect(m_meetings->save(), this, [](bool) { });
        else
            m_meetings->reloadHistory();
    });
    connect(m_join, &QPushButton::clicked, this, [this] {
        if (m_meetings)
            m_meetings->joinSelectedMeeting();
    });
    connect(m_capture, &QPushButton::clicked, this, [this] {
        if (!m_meetings)
            return;
        // Idle starts a transcription and any other state stops it. Refresh keeps the button
        // disabled while another meeting is being captured, because the state is not idle then.
        if (m_meetings->captureState() == MeetingCaptureState::idle)
            QCoro::connect(m_meetings->start(), this, [] {});
        else
            QCoro::connect(m_meetings->stop(), this, [] {});
    });
    connect(m_end, &QPushButton::clicked, this, [this] {
        // End and generate act on the record the page shows (m_shownID), not on whatever the
        // controller selects later.
        if (m_meetings && m_shownID)
            QCoro::connect(m_meetings->endMeeting(*m_shownID), this, [] {});
    });
    connect(m_minutesButton, &QPushButton::clicked, this, [this] {
        if (m_meetings && m_shownID)
            QCoro::connect(m_meetings->generateNotes(*m_shownID), this, [] {});
    });
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_meetings)
            m_meetings->exportSelected();
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, &MeetingNotesPage::notesEdited);

    // Any of these seven signals triggers a full refresh. Repeating it is harmless, since refresh
    // only resets texts and states and rewrites the editors only when their text differs.
    for (auto signal : {&MeetingController::recordsChanged, &MeetingController::selectedIDChanged,
             &MeetingController::captureStateChanged, &MeetingController::errorMessageChanged,
             &MeetingController::saveErrorChanged, &MeetingController::endingIDsChanged,
             &MeetingController::historyLoadedChanged})
        connect(&meetings, signal, this, &MeetingNotesPage::refresh);
    // Fills the page once for the state the controller already holds.
    refresh();
}

MeetingNotesPage::~MeetingNotesPage() = default;

void MeetingNotesPage::notesEdited()
{
    // Skipped while refresh loads stored notes and while no record is shown.
    if (m_updatingNotes || !m_meetings || !m_shownID)
        return;
    m_meetings->updateNotes(m_notes->toPlainText(), *m_shownID);
}

void MeetingNotesPage::refresh()
{
    if (!m_meetings)
        return;
    // A save error outranks the controller's general error message.
    const std::optional<QString> error = m_meetings->saveError() ? m_meetings->saveError() : m_meetings->errorMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_retry->setVisible(m_meetings->saveError().has_value());

    const MeetingRecord *record = m_meetings->selectedRecord();
    m_emptyState->setVisible(!record);
    m_noteView->setVisible(record != nullptr);
    // Clearing m_shownID makes the next selected record count as another record, so its notes are
    // loaded into the editor.
    if (!record) {
        m_shownID.reset();
        return;
    }
    const bool otherRecord = m_shownID != record->id;
    m_shownID = record->id;
    m_title->setText(record->displayTitle());
    m_start->setText(
        SorvelDateFormatting::eventInterval(record->start, record->end, false, CalendarContext::current()));

    const MeetingCaptureState capture = m_meetings->captureState();
    const bool capturesThis = m_meetings->activeID() == record->id;
    m_join->setEnabled(record->url.has_value());
    m_capture->setText(capturesThis ? QStringLiteral("文字起こしを停止") : QStringLiteral("文字起こし"));
    // Stopping this record's capture stays possible until stopping begins. Starting needs an idle
    // capture and a loaded history.
    m_capture->setEnabled(capturesThis ? capture != MeetingCaptureState::stopping
                                       : capture == MeetingCaptureState::idle && m_meetings->historyLoaded());
    m_end->setEnabled(!record->hasEnded() && !m_meetings->endingIDs().contains(record->id));
    // Generating means a summary request exists with no error yet. The button is disabled then,
    // and also while this record is being transcribed.
    const bool generating = record->summaryRequest.has_value() && !record->summaryError;
    m_minutesButton->setText(generating ? QStringLiteral("議事録を生成中…") : QStringLiteral("議事録を生成"));
    m_minutesButton->setEnabled(!generating && !capturesThis);

    // Typing goes on undisturbed; the editor takes the stored notes when another note is shown or
    // when they changed elsewhere.
    if (otherRecord || m_notes->toPlainText() != record->notes) {
        m_updatingNotes = true;
        m_notes->setPlainText(record->notes);
        m_updatingNotes = false;
    }
    QString minutes;
    if (record->summary)
        minutes = record->summary->plainText();
    // An error comes first and any summary follows after a blank line; for example, error E with
    // summary S shows E, an empty line, then S.
    if (record->summaryError)
        minutes = *record->summaryError + (minutes.isEmpty() ? QString() : QStringLiteral("\n\n") + minutes);
    // Rewritten only on change, so the cursor and scroll position survive refreshes that leave the
    // minutes alone.
    if (m_minutes->toPlainText() != minutes)
        m_minutes->setPlainText(minutes);
}
