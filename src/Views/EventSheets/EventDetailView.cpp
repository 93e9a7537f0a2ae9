/*
 * Shows one event's details inside the popover and turns its buttons into scene-state changes,
 * action callbacks and store requests. build creates every widget once, and render fills them.
 * Each render rebuilds an EventDetailModel from the current event and the store's full lists, then
 * shows or hides sections to match it. The detail rows and guest rows are deleted and rebuilt on
 * each render, while the header, actions and replies are only updated. Deleting and replying run
 * as coroutines that hold QPointers, so they can check after each await whether the view and the
 * store still exist. Failures raise a single feedback alert.
 */
#include "Views/EventSheets/EventDetailView.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/ColorDot.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/PaneMessageBox.h"
#include "Views/Parts/SymbolIcon.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using PaneStyle::plainLabel;

// The outer margin of the header and of the scrolling column. The three heights bound the view:
// sizeHint asks for 560, and the view is never shorter than 400 or taller than 640, with the
// column scrolling beyond that.
constexpr int kInset = 18;
constexpr int kMinimumHeight = 400;
constexpr int kIdealHeight = 560;
constexpr int kMaximumHeight = 640;

// Sets the palette's ButtonText role as well, after PaneStyle has set the text colour, so widgets
// that paint with that role take the same colour.
void setColor(QWidget *widget, const QColor &color)
{
    PaneStyle::setTextColor(widget, color);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// A plain one-pixel horizontal rule in the separator colour, placed between the sections of the
// column.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    setColor(line, CalendarStyle::separator(line->palette()));
    return line;
}

// The symbol is rendered as a centred side-by-side-pixel pixmap in the given colour, so the icon
// does not follow the label's palette afterwards.
QLabel *symbolLabel(const QString &symbol, const QColor &color, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::make(symbol, color).pixmap(side, side));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The event is held by value and replaced through setEvent. build must run before render, because
// render writes into the widgets that build creates.
EventDetailView::EventDetailView(AppStore &store, SceneState &sceneState, CalendarEvent event, EventDetailActions actions,
    std::function<CalendarContext()> calendar, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_event(std::move(event))
    , m_actions(std::move(actions))
    , m_calendar(std::move(calendar))
{
    setObjectName(QStringLiteral("eventDetail"));
    // Only the height can vary. The popover caps this view's size hint at its maximum and fits it
    // to the screen, and the column scrolls for the rest.
    setFixedWidth(fixedWidth);
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kMaximumHeight);
    build();
    render();
}

EventDetailView::~EventDetailView() = default;

// The popover's adjustSize starts from this ideal height, not from the height the content needs.
QSize EventDetailView::sizeHint() const
{
    return QSize(fixedWidth, kIdealHeight);
}

// Called once. It creates every section in column order: rows, the busy-block note, guests,
// actions and replies, followed by a stretch that keeps them at the top. render later chooses
// which sections are visible.
void EventDetailView::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    headerLayout->setSpacing(12);
    auto *dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 7, 0, 0);
    m_dot = new ColorDot(QColor(), 12, header);
    dotColumn->addWidget(m_dot);
    dotColumn->addStretch(1);
    headerLayout->addLayout(dotColumn);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A title from outside may be of any length: two lines at most, cut with "…".
    m_title = new OutsideTextLabel(EventDetailModel::titleLines, header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_title);
    m_kind = plainLabel(QString(), header);
    m_kind->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    setColor(m_kind, CalendarStyle::secondary(palette()));
    titles->addWidget(m_kind);
    headerLayout->addLayout(titles, 1);
    // Each icon button is aligned to the top of the header, so it stays level with the first title
    // line when the title wraps to two lines.
    const auto iconButton = [&](const QString &symbol, const QString &tip, const QString &name) {
        auto *button = new QToolButton(header);
        button->setIcon(SymbolIcon::make(symbol));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(name);
        headerLayout->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    m_edit = iconButton(QStringLiteral("pencil"), QStringLiteral("編集"), QStringLiteral("予定を編集"));
    m_edit->setObjectName(QStringLiteral("editEvent"));
    m_delete = iconButton(QStringLiteral("trash"), QStringLiteral("削除"), QStringLiteral("予定を削除"));
    m_delete->setObjectName(QStringLiteral("deleteEvent"));
    // The first icon is replaced with a red trash symbol.
    m_delete->setIcon(SymbolIcon::make(QStringLiteral("trash"), CalendarStyle::red()));
    connect(m_edit, &QAbstractButton::clicked, this, &EventDetailView::edit);
    connect(m_delete, &QAbstractButton::clicked, this, &EventDetailView::confirmDeletion);
    root->addWidget(header);
    root->addWidget(divider(this));

    // The detail column in a scroll area.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the scroll area's width and the horizontal bar is off, so the content
    // only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(scroll);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    columnLayout->setSpacing(15);

    // renderRows refills this layout and uses its parent widget as the parent of each new row.
    auto *rows = new QWidget(column);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(15);
    columnLayout->addWidget(rows);

    // Always built and hidden unless the model reports an orphaned busy block.
    auto *note = new QFrame(column);
    note->setObjectName(QStringLiteral("busyBlockNote"));
    note->setFrameShape(QFrame::StyledPanel);
    auto *noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(8, 8, 8, 8);
    noteLayout->addWidget(symbolLabel(QStringLiteral("shield.lock.fill"), CalendarStyle::secondary(palette()), 14, note),
        0, Qt::AlignTop);
    QLabel *noteText = plainLabel(
        QStringLiteral("この項目はSorvelが自動管理するプライバシーブロックです。元の予定が見つからないため、ここでは編集や削除ができません。"),
        note);
    noteText->setWordWrap(true);
    noteText->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
    setColor(noteText, CalendarStyle::secondary(palette()));
    noteLayout->addWidget(noteText, 1);
    m_busyBlockNote = note;
    columnLayout->addWidget(note);

    m_guestsDivider = divider(column);
    columnLayout->addWidget(m_guestsDivider);
    m_guests = new QWidget(column);
    m_guests->setObjectName(QStringLiteral("guests"));
    m_guestRows = new QVBoxLayout(m_guests);
    m_guestRows->setContentsMargins(0, 0, 0, 0);
    m_guestRows->setSpacing(9);
    columnLayout->addWidget(m_guests);

    m_actionsDivider = divider(column);
    columnLayout->addWidget(m_actionsDivider);
    m_actionsRow = new QWidget(column);
    auto *actionsLayout = new QHBoxLayout(m_actionsRow);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    const auto actionButton = [&](const QString &title, const QString &symbol) {
        auto *button = new QPushButton(SymbolIcon::make(symbol), title, m_actionsRow);
        actionsLayout->addWidget(button);
        return button;
    };
    m_join = actionButton(QStringLiteral("ブラウザで参加"), QStringLiteral("video.fill"));
    m_join->setObjectName(QStringLiteral("join"));
    m_meetingNote = actionButton(QStringLiteral("会議ノート"), QStringLiteral("text.bubble"));
    m_meetingNote->setObjectName(QStringLiteral("meetingNote"));
    m_mail = actionButton(QStringLiteral("メール"), QStringLiteral("envelope"));
    m_mail->setObjectName(QStringLiteral("mail"));
    m_mail->setToolTip(QStringLiteral("ゲスト全員宛のメールを作成"));
    actionsLayout->addStretch(1);
    columnLayout->addWidget(m_actionsRow);
    // Clicking does nothing without a join link. Feedback appears when no openJoinLink action is
    // set or when it returns false, for example when the browser could not be opened.
    connect(m_join, &QAbstractButton::clicked, this, [this] {
        if (m_model.joinURL && !(m_actions.openJoinLink && m_actions.openJoinLink(*m_model.joinURL)))
            setFeedback(QStringLiteral("標準ブラウザで会議を開けませんでした。"));
    });
    connect(m_meetingNote, &QAbstractButton::clicked, this, [this] {
        // The event and the scene-state pointer are copied before the action runs, so the lines
        // after it read no member of this view. A missing meeting-note action falls back to
        // switching the navigation to meetings.
        const CalendarEvent event = m_event;
        const QPointer<SceneState> sceneState = m_sceneState;
        if (m_actions.openMeetingNote)
            m_actions.openMeetingNote(event);
        else if (sceneState)
            sceneState->selectNavigation(NavigationItem::meetings);
        // Clearing both the ID and the anchor ends the selection, and the popover's next sync
        // closes itself in response.
        if (sceneState) {
            sceneState->setSelectedEventID(std::nullopt);
            sceneState->setSelectedEventAnchor(std::nullopt);
        }
    });
    // The link is built on each press from the current event, so its subject always matches the
    // title being shown.
    connect(m_mail, &QAbstractButton::clicked, this, [this] {
        if (!m_model.showsMail)
            return;
        const std::optional<QUrl> link = EventDetailModel::mailLink(m_event);
        if (!(link && m_actions.openMail && m_actions.openMail(*link)))
            setFeedback(QStringLiteral("メールアプリを開けませんでした。"));
    });

    m_repliesDivider = divider(column);
    columnLayout->addWidget(m_repliesDivider);
    m_repliesSection = new QWidget(column);
    auto *repliesLayout = new QVBoxLayout(m_repliesSection);
    repliesLayout->setContentsMargins(0, 0, 0, 0);
    repliesLayout->setSpacing(8);
    m_replyPicker = new QWidget(m_repliesSection);
    auto *pickerLayout = new QVBoxLayout(m_replyPicker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(8);
    QLabel *replyHeading = plainLabel(QStringLiteral("参加回答"), m_replyPicker);
    replyHeading->setFont(CalendarStyle::font(font(), CalendarStyle::headline, QFont::Bold));
    pickerLayout->addWidget(replyHeading);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The order of these choices must match the statuses array in render, which checks the
    // segments by index.
    const std::pair<QString, GuestStatus> choices[] = {{QStringLiteral("参加"), GuestStatus::accepted},
        {QStringLiteral("未定"), GuestStatus::tentative}, {QStringLiteral("不参加"), GuestStatus::declined}};
    for (const auto &[title, status] : choices) {
        auto *segment = new QToolButton(m_replyPicker);
        segment->setText(title);
        segment->setCheckable(true);
        segment->setAccessibleDescription(QStringLiteral("参加回答"));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const GuestStatus chosen = status;
        // A click toggles a checkable segment's own check state. render resets every segment to
        // the stored reply before the request starts.
        connect(segment, &QToolButton::clicked, this, [this, chosen] {
            // The picker keeps no value: it shows the stored reply until the saved event returns.
            render();
            respond(chosen);
        });
        segments->addWidget(segment);
        m_replies.append(segment);
    }
    pickerLayout->addLayout(segments);
    repliesLayout->addWidget(m_replyPicker);
    auto *task = new QPushButton(m_repliesSection);
    task->setObjectName(QStringLiteral("taskCompletion"));
    m_task = task;
    // The result is ignored. The new completion state comes back as a store change, which the
    // popover passes in through setEvent, and render then relabels the button.
    connect(task, &QPushButton::clicked, this, [this] {
        if (m_store)
            QCoro::connect(m_store->toggleTaskCompletion(m_event.id), this, [](bool) { });
    });
    repliesLayout->addWidget(task, 0, Qt::AlignLeft);
    columnLayout->addWidget(m_repliesSection);
    columnLayout->addStretch(1);

    scroll->setWidget(column);
    root->addWidget(scroll, 1);
}

// Keeps every widget and any open dialog, and rebuilds only the model and the rows derived from
// it.
void EventDetailView::setEvent(const CalendarEvent &event)
{
    m_event = event;
    render();
}

QLabel *EventDetailView::titleLabel() const
{
    return m_title;
}

QMessageBox *EventDetailView::deleteConfirmation() const
{
    return m_confirmation;
}

QMessageBox *EventDetailView::feedbackAlert() const
{
    return m_feedbackAlert;
}

// Finds each row's text label by the object name renderRows gives it. The result is empty when the
// model has no rows.
QList<QLabel *> EventDetailView::rowLabels() const
{
    QList<QLabel *> labels;
    for (QWidget *row : m_rows)
        labels.append(row->findChild<QLabel *>(QStringLiteral("rowText")));
    return labels;
}

// Without a store, the view keeps whatever it last showed. m_calendar is called once per render,
// and the model is recomputed from scratch each time, so nothing shown depends on earlier renders.
void EventDetailView::render()
{
    if (!m_store)
        return;
    const CalendarContext calendar = m_calendar();
    m_model = EventDetailModel::make(
        m_event, m_store->events(), m_store->calendars(), m_store->accounts(), m_store->tags(), calendar);

    m_dot->setColor(m_model.calendarColor);
    QFont titleFont = CalendarStyle::font(font(), CalendarStyle::title3, QFont::DemiBold);
    titleFont.setStrikeOut(m_model.isStruckThrough);
    m_title->setFont(titleFont);
    m_title->setFullText(m_model.title);
    m_kind->setText(m_model.kindLine);
    m_edit->setVisible(!m_model.isOrphanedBusyBlock);
    m_delete->setVisible(!m_model.isOrphanedBusyBlock);
    // Stays disabled while a deletion is in progress, even when a store change triggers a render
    // partway through, because m_isDeleting outlives renders.
    m_delete->setEnabled(!m_isDeleting);

    renderRows();
    m_busyBlockNote->setVisible(m_model.isOrphanedBusyBlock);
    renderGuests();

    m_actionsDivider->setVisible(m_model.showsActions);
    m_actionsRow->setVisible(m_model.showsActions);
    m_join->setVisible(m_model.joinURL.has_value());
    m_meetingNote->setVisible(m_model.showsMeetingNote);
    m_mail->setVisible(m_model.showsMail);

    const bool replies = m_model.showsReplies();
    m_repliesDivider->setVisible(replies);
    m_repliesSection->setVisible(replies);
    m_replyPicker->setVisible(m_model.selfGuest.has_value());
    const GuestStatus statuses[] = {GuestStatus::accepted, GuestStatus::tentative, GuestStatus::declined};
    // The fixed count of 3 matches the three segments build appends to m_replies. With no self
    // guest, none of them is checked.
    for (int i = 0; i < 3; ++i)
        m_replies[i]->setChecked(m_model.selfGuest && m_model.selfGuest->status == statuses[i]);
    // The task button needs a task that is not an orphaned block. The replies section around it
    // also hides whenever showsReplies is false.
    m_task->setVisible(m_model.isTask && !m_model.isOrphanedBusyBlock);
    m_task->setText(m_model.isCompleted ? QStringLiteral("未完了に戻す") : QStringLiteral("完了にする"));
    m_task->setIcon(SymbolIcon::make(
        m_model.isCompleted ? QStringLiteral("arrow.uturn.backward.circle") : QStringLiteral("checkmark.circle")));
}

// Every row widget is deleted and rebuilt on each render. Deleting a widget also removes it from
// its layout, so a text selection inside a row is lost on each store change.
void EventDetailView::renderRows()
{
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    const QColor secondary = CalendarStyle::secondary(palette());
    for (const EventDetailModel::Row &row : std::as_const(m_model.rows)) {
        auto *widget = new QWidget(m_rowsLayout->parentWidget());
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(11);
        // A row without a tint draws its symbol in the secondary colour.
        QLabel *icon = symbolLabel(row.symbol, row.tint.value_or(secondary), 15, widget);
        icon->setFixedWidth(18);
        layout->addWidget(icon, 0, Qt::AlignTop);
        // Locations and notes come from outside: plain text, selectable, never a link, and only
        // the lines the row shows are laid out.
        auto *text = new OutsideTextLabel(row.maxLines, widget);
        text->setFullText(row.text);
        text->setObjectName(QStringLiteral("rowText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text, 1);
        m_rowsLayout->addWidget(widget);
        m_rows.append(widget);
    }
}

void EventDetailView::renderGuests()
{
    // Empties the guest layout completely, including the heading, by deleting each item's widget
    // and then the item itself.
    while (QLayoutItem *item = m_guestRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no guests, both the divider and the section hide and no heading is built.
    const bool shows = !m_model.guests.isEmpty();
    m_guestsDivider->setVisible(shows);
    m_guests->setVisible(shows);
    if (!shows)
        return;
    QLabel *heading = plainLabel(QStringLiteral("ゲスト"), m_guests);
    heading->setFont(CalendarStyle::font(font(), CalendarStyle::headline, QFont::Bold));
    m_guestRows->addWidget(heading);
    const QColor secondary = CalendarStyle::secondary(palette());
    for (const EventDetailModel::GuestRow &guest : std::as_const(m_model.guests)) {
        auto *row = new QWidget(m_guests);
        row->setObjectName(QStringLiteral("guestRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(9);
        layout->addWidget(symbolLabel(QStringLiteral("person.crop.circle.fill"), secondary, 18, row));
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        QLabel *name = plainLabel(guest.name, row);
        name->setObjectName(QStringLiteral("guestName"));
        names->addWidget(name);
        // A guest without an address gets a single name line and no address line.
        if (!guest.email.isEmpty()) {
            QLabel *email = plainLabel(guest.email, row);
            email->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
            setColor(email, secondary);
            names->addWidget(email);
        }
        layout->addLayout(names, 1);
        QLabel *reply = plainLabel(guest.reply, row);
        reply->setObjectName(QStringLiteral("guestReply"));
        reply->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
        setColor(reply, secondary);
        layout->addWidget(reply);
        m_guestRows->addWidget(row);
    }
}

void EventDetailView::edit()
{
    if (!m_sceneState)
        return;
    // The editor opens first, then the popover closes.
    m_sceneState->setEditorPresentation(EditorPresentation::edit(m_event.id));
    m_sceneState->setSelectedEventID(std::nullopt);
    m_sceneState->setSelectedEventAnchor(std::nullopt);
}

void EventDetailView::confirmDeletion()
{
    // While m_confirmation holds a box, a second press on delete opens no further dialog.
    if (m_confirmation)
        return;
    QMessageBox *box = PaneMessageBox::make(this, QMessageBox::Warning, QStringLiteral("この予定を削除しますか？"),
        QStringLiteral("同じグループの予定と自動生成されたブロックも削除されます。"));
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    QPushButton *remove = box->addButton(QStringLiteral("予定を削除"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so pressing Return or Escape keeps the
    // event.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // A press during a running deletion starts no second request. The coroutine receives QPointers
    // rather than this, so it can tell afterwards whether the view and the store still exist.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_isDeleting)
            return;
        QCoro::connect(runDeletion(this, m_store, m_sceneState, m_event.id), this, [] { });
    });
    m_confirmation = box;
    box->open();
}

// The view, the store and the scene state may all be destroyed during the await. Each one is
// therefore checked before use once it resumes. On success the selection is cleared, which closes
// the popover. On failure, the store's last error appears as feedback when there is one, and the
// delete button is enabled again.
QCoro::Task<void> EventDetailView::runDeletion(
    QPointer<EventDetailView> view, QPointer<AppStore> store, QPointer<SceneState> sceneState, QUuid eventID)
{
    if (!store || !view)
        co_return;
    view->m_isDeleting = true;
    view->m_delete->setEnabled(false);
    store->clearPersistenceMessage();
    const bool deleted = co_await store->deleteEvent(eventID);
    if (deleted && sceneState) {
        sceneState->setSelectedEventID(std::nullopt);
        sceneState->setSelectedEventAnchor(std::nullopt);
    }
    // Clearing the selection may lead to this view being removed, so the view is checked again
    // before its flag and button are touched.
    if (!view)
        co_return;
    if (!deleted && store && store->lastError())
        view->setFeedback(*store->lastError());
    view->m_isDeleting = false;
    view->m_delete->setEnabled(true);
}

// Nothing is sent when replyDraft returns none. The draft covers the event's whole group, as
// replyDraft builds it from the store's lists.
void EventDetailView::respond(GuestStatus status)
{
    if (!m_store)
        return;
    const std::optional<EventDraft> draft = EventDetailModel::replyDraft(
        m_event, m_store->events(), m_store->calendars(), m_store->accounts(), status, m_calendar());
    if (!draft)
        return;
    QCoro::connect(runReply(this, m_store, *draft, m_event.id), this, [] { });
}

// The view is not needed for the save itself and may vanish during the await. It is used
// afterwards only to show a failure, and only if it still exists. A successful save shows nothing
// here; the saved event returns through the store.
QCoro::Task<void> EventDetailView::runReply(
    QPointer<EventDetailView> view, QPointer<AppStore> store, EventDraft draft, QUuid eventID)
{
    if (!store)
        co_return;
    store->clearPersistenceMessage();
    const bool saved = co_await store->saveEvent(std::move(draft), eventID);
    if (!saved && view && store && store->lastError())
        view->setFeedback(*store->lastError());
}

// At most one alert is open at a time. Passing nullopt closes the current alert, and new text
// closes it and opens a fresh box. When the box finishes, m_feedback is cleared.
void EventDetailView::setFeedback(std::optional<QString> text)
{
    m_feedback = std::move(text);
    if (!m_feedback) {
        if (m_feedbackAlert)
            m_feedbackAlert->close();
        return;
    }
    if (m_feedbackAlert)
        m_feedbackAlert->close();
    // Store sentences may carry outside text (a calendar's name): the box shows plain text only.
    QMessageBox *box = PaneMessageBox::make(this, QMessageBox::NoIcon, QStringLiteral("Sorvel"), *m_feedback);
    box->setObjectName(QStringLiteral("feedbackAlert"));
    // The only button is both the default and the escape button, so Return or Escape dismisses the
    // alert.
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QMessageBox::finished, this, [this] { m_feedback.reset(); });
    m_feedbackAlert = box;
    box->open();
}
