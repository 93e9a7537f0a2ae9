/*
 * Edits a meeting's stored start and end through a trigger button and a popup with two pickers and
 * a save button. `refresh` keeps the trigger's text and enabled state in line with the
 * controller's record whenever records or the active meeting change. `open` seeds the pickers from
 * the stored times and places the popup next to the trigger. Picker edits enable save only when
 * `canSave` allows, and `save` sends the times to the controller as a coroutine. Pickers and
 * `Date` are converted through `m_calendar`, so `setCalendar` affects both the shown and the saved
 * times.
 */
#include "Views/Meeting/MeetingTimeEditor.h"

#include "Stores/MeetingController.h"
#include "Views/Meeting/MeetingTimeEditorModel.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Parts/WindowPlacement.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pickers show wall-clock times of the calendar's zone (Qt 6.4 pickers have no zone).
QDateTime wallClock(Date date, const CalendarContext &calendar)
{
    // Keeps only date, hour and minute without a zone, so a stored 9:05:42 in the calendar's zone
    // shows as 9:05 whatever the machine's zone is.
    const QDateTime local = calendar.localDateTime(date);
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

} // namespace

MeetingTimeEditor::MeetingTimeEditor(MeetingController &controller, const QUuid &recordID, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_recordID(recordID)
    , m_calendar(CalendarContext::current())
{
    setObjectName(QStringLiteral("meetingTimeEditor"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_trigger = new QToolButton(this);
    m_trigger->setObjectName(QStringLiteral("meetingTimes"));
    m_trigger->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_trigger->setAutoRaise(true);
    m_trigger->setFont(ShellStyle::caption(m_trigger->font()));
    m_trigger->setIcon(SymbolIcon::make(QStringLiteral("calendar"), ShellStyle::secondaryText(palette())));
    layout->addWidget(m_trigger);

    // A `Qt::Popup` frame closes itself on a click outside; as a child of this editor it is
    // destroyed with it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("meetingTimesPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(m_popup);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *form = new QFormLayout;
    m_start = new QDateTimeEdit(m_popup);
    m_start->setObjectName(QStringLiteral("meetingStart"));
    m_start->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    m_start->setCalendarPopup(true);
    m_end = new QDateTimeEdit(m_popup);
    m_end->setObjectName(QStringLiteral("meetingEnd"));
    m_end->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
    m_end->setCalendarPopup(true);
    form->addRow(QStringLiteral("開始"), m_start);
    form->addRow(QStringLiteral("終了"), m_end);
    column->addLayout(form);
    m_save = new QPushButton(QStringLiteral("保存"), m_popup);
    m_save->setObjectName(QStringLiteral("saveMeetingTimes"));
    column->addWidget(m_save, 0, Qt::AlignRight);

    connect(m_trigger, &QToolButton::clicked, this, &MeetingTimeEditor::open);
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, &MeetingTimeEditor::refreshSave);
    connect(m_end, &QDateTimeEdit::dateTimeChanged, this, &MeetingTimeEditor::refreshSave);
    // `save` returns a task; `QCoro::connect` runs it with an empty continuation bound to this
    // editor.
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(save(), this, [] {}); });
    connect(&controller, &MeetingController::recordsChanged, this, &MeetingTimeEditor::refresh);
    connect(&controller, &MeetingController::activeIDChanged, this, &MeetingTimeEditor::refresh);
    refresh();
}

MeetingTimeEditor::~MeetingTimeEditor() = default;

void MeetingTimeEditor::setCalendar(const CalendarContext &calendar)
{
    m_calendar = calendar;
    refresh();
}

bool MeetingTimeEditor::isOpen() const
{
    return m_popup->isVisible();
}

void MeetingTimeEditor::open()
{
    const MeetingRecord *record = m_controller ? m_controller->record(m_recordID) : nullptr;
    // A disabled trigger means the meeting is being recorded, so a direct call to `open` is
    // ignored then as well.
    if (!record || !m_trigger->isEnabled())
        return;
    m_start->setDateTime(wallClock(record->start, m_calendar));
    m_end->setDateTime(wallClock(record->end, m_calendar));
    // Called directly because setting the same values may emit no `dateTimeChanged`, which would
    // leave the save button's state from the last opening.
    refreshSave();
    m_popup->adjustSize();
    // The trigger's rectangle is in global coordinates; the popup goes below it or above it within
    // the screen area around it.
    const QRect trigger(m_trigger->mapToGlobal(QPoint(0, 0)), m_trigger->size());
    m_popup->setGeometry(WindowPlacement::belowOrAbove(
        trigger, m_popup->size(), WindowPlacement::availableArea(m_trigger, trigger.center())));
    m_popup->show();
}

Date MeetingTimeEditor::editedStart() const
{
    // Reads the picker as a wall-clock time in the calendar's zone, the inverse of `wallClock`.
    return m_calendar.date(m_start->date(), m_start->time());
}

Date MeetingTimeEditor::editedEnd() const
{
    return m_calendar.date(m_end->date(), m_end->time());
}

void MeetingTimeEditor::refreshSave()
{
    m_save->setEnabled(MeetingTimeEditorModel::canSave(editedStart(), editedEnd()));
}

QCoro::Task<void> MeetingTimeEditor::save()
{
    // `m_saving`, together with the disabled popup, stops a second save from starting while one is
    // awaited.
    if (m_saving || !m_controller)
        co_return;
    m_saving = true;
    m_popup->setEnabled(false);
    // The editor may be destroyed during the await, so `self` is checked before any member is
    // touched afterwards.
    QPointer<MeetingTimeEditor> self(this);
    QPointer<MeetingController> controller = m_controller;
    const bool stored = co_await controller->updateTimes(m_recordID, editedStart(), editedEnd());
    if (!self)
        co_return;
    // On failure, the popup stays open with the edited times so they can be saved again.
    if (stored)
        m_popup->hide();
    m_saving = false;
    m_popup->setEnabled(true);
}

void MeetingTimeEditor::refresh()
{
    const MeetingRecord *record = m_controller ? m_controller->record(m_recordID) : nullptr;
    if (!record)
        return;
    // While this meeting records, the trigger shows 録音中 instead of an end time, and it cannot open
    // the popup.
    const bool recording = m_controller->activeID() == m_recordID;
    m_trigger->setText(MeetingTimeEditorModel::triggerText(record->start, record->end, recording, m_calendar));
    m_trigger->setEnabled(!recording);
}
