/*
 * Builds the editor's left column once and connects each control so that a user change goes
 * straight into the editor's draft through updateDraft; the guest entry goes to the editor's
 * guestEntry instead. The editor calls refresh to show the draft again, and refresh writes a
 * control only where it differs, so typing keeps its cursor. Texts too long to lay out quickly
 * show a cut start, read-only, while the draft keeps them whole. Guest rows are rebuilt only when
 * the draft's guests differ from those last shown. refreshStore hands the tag picker the store's
 * tags and events apart from refresh.
 */
#include "Views/EventSheets/EventEditorForm.h"

#include "Stores/AppStore.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/EventSheets/EventDateRow.h"
#include "Views/EventSheets/EventEditorModel.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/EventSheets/TagPickerView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns a titled box and hands its inner vertical layout back through content, so the caller can
// add rows to it. The box owns that layout.
QGroupBox *group(const QString &title, QWidget *parent, QVBoxLayout *&content)
{
    auto *box = new QGroupBox(title, parent);
    content = new QVBoxLayout(box);
    content->setContentsMargins(8, 8, 8, 8);
    content->setSpacing(12);
    return box;
}

using PaneStyle::plainLabel;

// The width in which a line edit shows its text.
qreal textWidth(const QLineEdit &field)
{
    // Builds a frame option that matches the field, asks the field's style for the contents
    // rectangle and removes the text margins. For example, 200 px of contents with 2 px margins on
    // each side gives 196 − 4 = 192. The max keeps the width at 1 or more for a field narrower
    // than its margins.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    // It keeps two pixels free at either side of the text.
    return std::max(contents.marginsRemoved(field.textMargins()).width() - 4, 1);
}

} // namespace

// m_editor is a reference, so the editor must outlive the form.
EventEditorForm::EventEditorForm(EventEditorView &editor)
    : m_editor(editor)
{
    setObjectName(QStringLiteral("editorForm"));
    build();
}

EventEditorForm::~EventEditorForm() = default;

void EventEditorForm::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    // 1. Kind: a segmented switch (its label "種類" names it for assistive technology only).
    auto *kinds = new QWidget(this);
    kinds->setAccessibleName(QStringLiteral("種類"));
    kinds->setMaximumWidth(280);
    auto *kindLayout = new QHBoxLayout(kinds);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->setSpacing(0);
    // A QButtonGroup is exclusive by default, so at most one kind button is checked at a time.
    auto *kindGroup = new QButtonGroup(kinds);
    const auto kindButton = [&](const QString &title, const QString &symbol, EventKind kind) {
        auto *button = new QToolButton(kinds);
        button->setText(title);
        button->setIcon(SymbolIcon::make(symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kindGroup->addButton(button);
        kindLayout->addWidget(button);
        // A click writes only the draft's kind; refresh sets both buttons' checked state again
        // from draft.kind.
        connect(button, &QToolButton::clicked, this, [this, kind] {
            m_editor.updateDraft([kind](EventDraft &draft) { draft.kind = kind; });
        });
        return button;
    };
    m_kindEvent = kindButton(QStringLiteral("予定"), QStringLiteral("calendar"), EventKind::event);
    m_kindTask = kindButton(QStringLiteral("タスク"), QStringLiteral("checkmark.circle"), EventKind::task);
    layout->addWidget(kinds);

    // 2. Title.
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(plainLabel(QStringLiteral("タイトル"), this));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("予定のタイトル"));
    m_title->setMinimumWidth(330);
    // The filter receives the title's resize events, so a cut, read-only title is cut again to fit
    // its new width.
    m_title->installEventFilter(this);
    editsDraft(m_title, &EventDraft::title);
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    // 3. Date and time.
    QVBoxLayout *dates = nullptr;
    layout->addWidget(group(QStringLiteral("日時"), this, dates));
    m_start = new EventDateRow(QStringLiteral("開始"), this);
    // Only the start date goes into the draft here; refresh passes it back to the row together
    // with isAllDay and the calendar.
    connect(m_start, &EventDateRow::edited, this, [this](Date date) {
        m_editor.updateDraft([date](EventDraft &draft) { draft.start = date; });
    });
    dates->addWidget(m_start);
    m_end = new EventDateRow(QStringLiteral("終了"), this);
    connect(m_end, &EventDateRow::edited, this, [this](Date date) {
        m_editor.updateDraft([date](EventDraft &draft) { draft.end = date; });
    });
    dates->addWidget(m_end);
    m_allDay = new QCheckBox(QStringLiteral("終日"), this);
    // toggled also fires on setChecked, which is why refresh blocks this box's signals before
    // setting it.
    connect(m_allDay, &QCheckBox::toggled, this, [this](bool on) {
        m_editor.updateDraft([on](EventDraft &draft) { draft.isAllDay = on; });
    });
    dates->addWidget(m_allDay);
    auto *recurrenceRow = new QHBoxLayout;
    recurrenceRow->addWidget(plainLabel(QStringLiteral("繰り返し"), this));
    m_recurrence = new QComboBox(this);
    m_recurrence->setAccessibleName(QStringLiteral("繰り返し"));
    m_recurrence->addItem(QStringLiteral("繰り返しなし"));
    m_recurrence->addItem(QStringLiteral("毎日"));
    m_recurrence->addItem(QStringLiteral("毎週"));
    m_recurrence->addItem(QStringLiteral("毎月"));
    // activated fires only on a user's choice, not on setCurrentIndex, so refresh does not loop
    // back through here. Index 0 means no repetition and index 2 gives weekly. The clamp keeps any
    // other index inside the array. refresh maps back as the enum's integer value plus one, so
    // this item order must follow that value.
    connect(m_recurrence, &QComboBox::activated, this, [this](int index) {
        static const std::optional<EventRecurrence> values[] = {
            std::nullopt, EventRecurrence::daily, EventRecurrence::weekly, EventRecurrence::monthly};
        m_editor.updateDraft([index](EventDraft &draft) { draft.recurrence = values[std::clamp(index, 0, 3)]; });
    });
    recurrenceRow->addWidget(m_recurrence);
    recurrenceRow->addStretch(1);
    dates->addLayout(recurrenceRow);

    // 4. Guests, meeting link and place.
    QVBoxLayout *people = nullptr;
    layout->addWidget(group(QStringLiteral("参加者と場所"), this, people));
    auto *guestList = new QWidget(this);
    m_guestRows = new QVBoxLayout(guestList);
    m_guestRows->setContentsMargins(0, 0, 0, 0);
    people->addWidget(guestList);
    auto *entryRow = new QHBoxLayout;
    m_guestField = new QLineEdit(this);
    m_guestField->setObjectName(QStringLiteral("guestField"));
    m_guestField->setPlaceholderText(QStringLiteral("ゲストの名前またはメール"));
    m_guestField->installEventFilter(this);
    // The typed text becomes the editor's guest entry, not part of the draft. Add stays enabled
    // only for text that is not blank, so "  " disables it.
    connect(m_guestField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_editor.guestEntry() = text;
        m_addGuest->setEnabled(!text.trimmed().isEmpty());
    });
    entryRow->addWidget(m_guestField, 1);
    m_addGuest = new QPushButton(QStringLiteral("追加"), this);
    m_addGuest->setObjectName(QStringLiteral("addGuest"));
    // Not an auto-default button; Return in the guest field is handled by eventFilter.
    m_addGuest->setAutoDefault(false);
    connect(m_addGuest, &QPushButton::clicked, this, &EventEditorForm::addGuest);
    entryRow->addWidget(m_addGuest);
    people->addLayout(entryRow);
    m_meet = new QCheckBox(QStringLiteral("Google Meet を追加"), this);
    m_meet->setObjectName(QStringLiteral("meetToggle"));
    // setMeetEnabled decides how the draft records a meeting link; refresh reads the state back
    // through meetEnabled.
    connect(m_meet, &QCheckBox::toggled, this, [this](bool on) {
        m_editor.updateDraft([on](EventDraft &draft) { EventEditorModel::setMeetEnabled(draft, on); });
    });
    people->addWidget(m_meet);
    m_location = new QLineEdit(this);
    m_location->setObjectName(QStringLiteral("locationField"));
    m_location->setPlaceholderText(QStringLiteral("場所"));
    m_location->installEventFilter(this);
    editsDraft(m_location, &EventDraft::location);
    people->addWidget(m_location);

    // 5. Notes and notification.
    QVBoxLayout *notes = nullptr;
    layout->addWidget(group(QStringLiteral("メモと通知"), this, notes));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEditor"));
    m_notes->setAccessibleName(QStringLiteral("メモ"));
    m_notes->setMinimumHeight(70);
    // A few lines; longer notes scroll inside it.
    m_notes->setMaximumHeight(140);
    m_notes->setTabChangesFocus(true);
    // A read-only box shows only a cut start, so an edit to it must never reach the draft.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_notes->isReadOnly())
            return;
        // The box's plain text would turn every line break into "\n" and every no-break space into
        // a space: only what was typed changes.
        const QString box = m_notes->document()->toRawText();
        // editedNotes applies the change between the previous box text and the new one to the
        // shown notes, and the new box text is kept for the next comparison. The draft is updated
        // only when the notes really changed.
        m_shownNotes = EventEditorModel::editedNotes(m_shownNotes, m_notesBox, box);
        m_notesBox = box;
        if (m_shownNotes != m_editor.draft().notes)
            m_editor.updateDraft([this](EventDraft &draft) { draft.notes = m_shownNotes; });
    });
    notes->addWidget(m_notes);
    auto *notificationRow = new QHBoxLayout;
    notificationRow->addWidget(plainLabel(QStringLiteral("通知"), this));
    m_notification = new QComboBox(this);
    m_notification->setAccessibleName(QStringLiteral("通知"));
    // Each choice keeps its minutes as item data, which the handler below reads back and refresh
    // looks up with findData.
    for (const auto &[title, minutes] : EventEditorModel::notificationChoices())
        m_notification->addItem(title, minutes);
    connect(m_notification, &QComboBox::activated, this, [this](int index) {
        const int minutes = m_notification->itemData(index).toInt();
        m_editor.updateDraft([minutes](EventDraft &draft) { EventEditorModel::setNotificationMinutes(draft, minutes); });
    });
    notificationRow->addWidget(m_notification);
    notificationRow->addStretch(1);
    notes->addLayout(notificationRow);

    // 6. Tag.
    m_tags = new TagPickerView(this, m_editor.calendar());
    connect(m_tags, &TagPickerView::tagChosen, this, [this](std::optional<QUuid> tagID) {
        m_editor.updateDraft([&tagID](EventDraft &draft) { draft.tagID = tagID; });
    });
    layout->addWidget(m_tags);
    layout->addStretch(1);
    // Fills the picker with the store's tags and events as soon as the form exists.
    refreshStore();
}

// The member pointer lets one helper serve both title and location. textEdited fires only for user
// edits, not for setText, so showing the draft never writes it back.
void EventEditorForm::editsDraft(QLineEdit *field, QString EventDraft::*text)
{
    connect(field, &QLineEdit::textEdited, this, [this, field, text](const QString &edited) {
        // A field that shows only the start of its text is read-only; should an input method write
        // into it all the same, it shows its start again and the draft keeps the text.
        if (field->isReadOnly()) {
            showInField(field, m_editor.draft().*text);
            return;
        }
        m_editor.updateDraft([&](EventDraft &draft) { draft.*text = edited; });
    });
}

// Static: it works only on the field it is given and touches no form state.
void EventEditorForm::showInField(QLineEdit *field, const QString &text)
{
    // Typing keeps the field equal to the draft: it is not set again, which would move the cursor.
    if (!field->isReadOnly() && field->text() == text)
        return;
    // A line edit lays out all it holds at every change. A text from outside that it cannot lay out
    // quickly (a pile of combining marks, a megabyte) shows the start that its width holds, cut with
    // "…", read-only: the draft keeps the whole text, and no edit can splice onto a part the field
    // does not show.
    const bool whole = EventEditorModel::fieldHoldsWhole(text);
    // A text too long to hold whole is cut to one line at the field's text width. Making the field
    // read-only means no edit can join onto a part the field does not show.
    const QString shown = whole ? text : OutsideText::lines(text, field->font(), textWidth(*field), 1).constFirst();
    field->setReadOnly(!whole);
    // setText only on a change, which spares a relayout and a cursor move.
    if (field->text() != shown)
        field->setText(shown);
}

// The check uses m_shownNotes, not the box's text, because a cut box shows less than the notes it
// stands for.
void EventEditorForm::showNotes(const QString &notes)
{
    if (notes == m_shownNotes)
        return;
    // The box lays out only the lines it shows, but each of them whole: notes from outside that it
    // cannot edit quickly show their start, read-only, and the draft keeps them whole.
    const bool whole = EventEditorModel::notesBoxHoldsWhole(notes);
    m_shownNotes = notes;
    // Without the blocker, setPlainText would run the textChanged handler and send the shown text
    // back into the draft.
    const QSignalBlocker blocker(m_notes);
    m_notes->setReadOnly(!whole);
    m_notes->setPlainText(whole ? notes : OutsideText::shownPart(notes, kShownNotesUnits));
    // The raw text is the baseline for the next edit. For cut notes it stays empty, because the
    // handler returns early while the box is read-only.
    m_notesBox = whole ? m_notes->document()->toRawText() : QString();
}

void EventEditorForm::refresh()
{
    const EventDraft &draft = m_editor.draft();
    const CalendarContext calendar = m_editor.calendar();
    m_kindEvent->setChecked(draft.kind == EventKind::event);
    m_kindTask->setChecked(draft.kind == EventKind::task);
    // Fields are only written when they differ, so typing keeps its cursor.
    showInField(m_title, draft.title);
    // The date rows show dates according to isAllDay and the calendar, so they are set again on
    // every refresh.
    m_start->setValue(draft.start, draft.isAllDay, calendar);
    m_end->setValue(draft.end, draft.isAllDay, calendar);
    {
        // Blocked so that showing the draft does not issue another draft update through toggled.
        const QSignalBlocker blocker(m_allDay);
        m_allDay->setChecked(draft.isAllDay);
    }
    m_recurrence->setCurrentIndex(draft.recurrence ? static_cast<int>(*draft.recurrence) + 1 : 0);

    // Comparing the whole guest list avoids rebuilding every row on each keystroke elsewhere in
    // the form.
    if (m_shownGuests != draft.guests)
        rebuildGuests();
    if (m_guestField->text() != m_editor.guestEntry())
        m_guestField->setText(m_editor.guestEntry());
    m_addGuest->setEnabled(!m_editor.guestEntry().trimmed().isEmpty());

    // Without a store, creating a meeting link is never offered, and the box is shown disabled
    // with the hint tooltip.
    const bool canCreateMeet = m_editor.store()
        && EventEditorModel::canCreateMeet(draft, m_editor.store()->calendars());
    {
        const QSignalBlocker blocker(m_meet);
        m_meet->setChecked(EventEditorModel::meetEnabled(draft));
    }
    m_meet->setEnabled(canCreateMeet);
    m_meet->setToolTip(canCreateMeet ? QStringLiteral("保存時にGoogleがMeetリンクを発行します")
                                     : QStringLiteral("Googleカレンダーを選択するとMeetを追加できます"));
    showInField(m_location, draft.location);
    showNotes(draft.notes);
    // A reminder the picker does not offer selects no choice; the list stays as it is until one is picked.
    m_notification->setCurrentIndex(m_notification->findData(EventEditorModel::notificationMinutes(draft)));

    // The picker is given the draft's start date and selected tag.
    m_tags->setWeekContaining(draft.start);
    m_tags->setSelection(draft.tagID);
}

void EventEditorForm::refreshStore()
{
    // Only when the store changes: handing the picker its events starts a count of the week.
    if (AppStore *store = m_editor.store()) {
        // Only when a store is present; otherwise the picker keeps what it had.
        m_tags->setTags(store->tags());
        m_tags->setEvents(store->events());
    }
}

void EventEditorForm::rebuildGuests()
{
    const EventDraft &draft = m_editor.draft();
    m_shownGuests = draft.guests;
    // deleteLater defers each deletion to the event loop, so a row whose remove button is still
    // emitting clicked is not destroyed under it.
    for (QWidget *row : std::as_const(m_guestRowWidgets))
        row->deleteLater();
    m_guestRowWidgets.clear();
    const QColor secondary = CalendarStyle::secondary(palette());
    for (const Guest &guest : draft.guests) {
        // Rows are parented to the guest list widget, the owner of m_guestRows.
        auto *row = new QWidget(m_guestRows->parentWidget());
        row->setObjectName(QStringLiteral("guestRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(row);
        icon->setPixmap(SymbolIcon::make(QStringLiteral("person.crop.circle"), secondary).pixmap(18, 18));
        layout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *name = plainLabel(guest.name, row);
        name->setFont(CalendarStyle::font(font(), CalendarStyle::subheadline));
        texts->addWidget(name);
        QLabel *email = plainLabel(guest.email, row);
        email->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
        PaneStyle::makeSecondary(email);
        texts->addWidget(email);
        layout->addLayout(texts, 1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeGuest"));
        remove->setIcon(SymbolIcon::make(QStringLiteral("xmark.circle.fill"), secondary));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("ゲストを削除"));
        remove->setAccessibleName(guest.name + QStringLiteral("を削除"));
        // The guest's id is captured, so the button removes that guest even if the list order has
        // changed since the row was built.
        const QUuid id = guest.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            m_editor.updateDraft([&id](EventDraft &draft) { EventEditorModel::removeGuest(draft, id); });
        });
        layout->addWidget(remove);
        m_guestRows->addWidget(row);
        m_guestRowWidgets.append(row);
    }
}

// Works on a copy of the draft, so an entry that addGuest refuses leaves the draft untouched. Only
// the guest list is written back.
void EventEditorForm::addGuest()
{
    QString &entry = m_editor.guestEntry();
    EventDraft draft = m_editor.draft();
    if (!EventEditorModel::addGuest(draft, entry, [] { return QUuid::createUuid(); }))
        return;
    m_editor.updateDraft([&draft](EventDraft &current) { current.guests = draft.guests; });
}

// Moves keyboard focus to the control that stands for the requested field.
void EventEditorForm::focus(EventEditorView::FocusedField field)
{
    switch (field) {
    case EventEditorView::FocusedField::title:
        m_title->setFocus();
        break;
    case EventEditorView::FocusedField::guest:
        m_guestField->setFocus();
        break;
    case EventEditorView::FocusedField::location:
        m_location->setFocus();
        break;
    case EventEditorView::FocusedField::notes:
        m_notes->setFocus();
        break;
    }
}

// Runs for the title, location and guest fields, the ones with this filter installed.
bool EventEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    // A field that shows the start of its text shows as much as its new width holds.
    if (event->type() == QEvent::Resize && (watched == m_title || watched == m_location)) {
        auto *field = static_cast<QLineEdit *>(watched);
        if (field->isReadOnly())
            showInField(field, field == m_title ? m_editor.draft().title : m_editor.draft().location);
    }
    // Return in the guest field adds the guest instead of saving the sheet.
    if (watched == m_guestField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addGuest();
            // Returning true consumes the key, so neither the field nor the sheet handles it as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
