/*
 * Edits the notes of one meeting record, chosen by ID, and shows whether saving is failing. Each
 * text change sends the whole text to the controller's updateNotes; refresh runs on the
 * controller's record and save-error changes and on a new ID, and reloads the editor only when the
 * stored notes differ from what it holds. m_updating marks those reloads so they are not sent back
 * as edits; with no ID, edits go nowhere and the editor is emptied.
 */
#include "Views/Meeting/MeetingNotesPane.h"

#include "Stores/MeetingController.h"
#include "Support/Theme.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

MeetingNotesPane::MeetingNotesPane(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingNotesPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::make(QStringLiteral("square.and.pencil")).pixmap(16, 16));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("自分のメモ"), this);
    title->setFont(ShellStyle::headline(title->font()));
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("closeNotes"));
    m_close->setFlat(true);
    m_close->setAccessibleName(QStringLiteral("メモを閉じる"));
    header->addWidget(m_close);
    layout->addLayout(header);

    m_saveState = new QLabel(this);
    m_saveState->setObjectName(QStringLiteral("notesSaveState"));
    m_saveState->setFont(ShellStyle::caption(m_saveState->font()));
    layout->addWidget(m_saveState);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("meetingNotes"));
    m_editor->setAccessibleName(QStringLiteral("自分の会議メモ"));
    m_editor->setFont(SorvelTypography::font(m_editor->font(), 14));
    m_editor->document()->setDocumentMargin(10);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit#meetingNotes { background: palette(window); "
                                           "border: 1px solid palette(mid); border-radius: 8px; }"));
    layout->addWidget(m_editor, 1);

    // The button only emits closeRequested; hiding the pane is left to whoever listens.
    connect(m_close, &QPushButton::clicked, this, &MeetingNotesPane::closeRequested);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &MeetingNotesPane::edited);
    // Both record and save-error changes run the same refresh, which updates the label and the
    // text together.
    connect(&controller, &MeetingController::recordsChanged, this, &MeetingNotesPane::refresh);
    connect(&controller, &MeetingController::saveErrorChanged, this, &MeetingNotesPane::refresh);
    // With no record ID yet this only sets the save-state label and leaves the editor empty.
    refresh();
}

MeetingNotesPane::~MeetingNotesPane() = default;

void MeetingNotesPane::setRecordID(const QUuid &id)
{
    // The same ID again does nothing, so the cursor is not touched.
    if (m_recordID == id)
        return;
    m_recordID = id;
    refresh();
}

void MeetingNotesPane::edited()
{
    // Reloads from refresh, a vanished controller and a pane with no record send nothing.
    if (m_updating || !m_controller || !m_recordID)
        return;
    m_controller->updateNotes(m_editor->toPlainText(), *m_recordID);
}

void MeetingNotesPane::refresh()
{
    if (!m_controller)
        return;
    // Only whether a save error exists matters here, not its text; a failure turns the label
    // orange.
    const bool failed = m_controller->saveError().has_value();
    m_saveState->setText(failed ? QStringLiteral("未保存の変更があります") : QStringLiteral("自動保存"));
    SheetParts::setTextColor(m_saveState, failed ? ShellStyle::orange() : ShellStyle::secondaryText(palette()));

    // No ID or an ID the controller no longer has gives empty notes, clearing the editor.
    const MeetingRecord *record = m_recordID ? m_controller->record(*m_recordID) : nullptr;
    const QString notes = record ? record->notes : QString();
    // When the editor already holds the stored notes nothing is reset, so typing in it keeps its
    // cursor and undo history.
    if (m_editor->toPlainText() == notes)
        return;
    // Changed elsewhere (another record shown, a reload): take the stored text and keep the cursor
    // where it was as far as the text allows.
    const int position = m_editor->textCursor().position();
    m_updating = true;
    m_editor->setPlainText(notes);
    QTextCursor cursor = m_editor->textCursor();
    // The old position is clamped to the new length: a cursor at 120 in notes now 80 long lands at
    // 80.
    cursor.setPosition(std::min(position, int(notes.size())));
    m_editor->setTextCursor(cursor);
    m_updating = false;
}
