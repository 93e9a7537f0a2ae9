/*
 * Builds the week view as a column of children: header row, all-day row, an optional strip slot
 * and the scrolling time grid. It routes their callbacks into the store and the navigation state.
 * Store snapshot changes and selected-date changes go through scheduleRefresh, which queues one
 * refresh per event-loop turn; refresh recomputes the days and events, pushes them into every
 * child and then re-syncs the popover. The popover finds its element through anchorRect, which
 * asks the all-day row or searches the grid's blocks. The grid starts at 07:00 until its first
 * paint, and a one-minute timer keeps its current-time position updated.
 */
#include "Views/Calendar/WeekCalendarView.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/StartLog.h"
#include "Support/CalendarMath.h"
#include "Views/AISchedules/AICalendarStrip.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/Parts/EventAccountColor.h"
#include "Views/Calendar/EventChipAccessibility.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekAllDayRow.h"
#include "Views/Calendar/WeekHeaderRow.h"
#include "Views/Calendar/WeekViewModel.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <QCoroTask>

namespace {

// The grid opens scrolled to 07:00.
constexpr int kInitialScrollHour = 7;
// The grid's "now" is refreshed once per minute (60,000 ms), independent of store refreshes.
constexpr int kClockPeriodMs = 60'000;

// QFrame::HLine draws in the WindowText role, so that role is overridden with the separator
// colour; the fixed height of 1 keeps the layout from stretching the rule.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, CalendarStyle::separator(palette));
    line->setPalette(palette);
    return line;
}

} // namespace

// Children are added to the layout top to bottom in display order. refresh() runs only at the very
// end because it uses m_header, m_allDay, m_grid and m_popover, so each of them must already
// exist.
WeekCalendarView::WeekCalendarView(AppStore &store, SceneState &sceneState, CalendarViewContext context, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("weekView"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new WeekHeaderRow(this);
    // A header click only changes the selected date; the selectedDateChanged connection made below
    // then schedules the refresh that moves the view.
    m_header->setDaySelected([this](Date day) {
        if (m_sceneState)
            m_sceneState->setSelectedDate(day);
    });
    layout->addWidget(m_header);
    layout->addWidget(separator(this));

    m_allDay = new WeekAllDayRow(this);
    // The anchor carries the chip's column day, so for an item spanning several days the popover
    // attaches to the chip that was clicked, not the first one.
    m_allDay->setChipAction([this](const DisplayedEvent &event, Date day) {
        select(EventPopoverAnchor {event.id(), EventPopoverAnchor::Surface::weekAllDay(day)});
    });
    layout->addWidget(m_allDay);
    layout->addWidget(separator(this));

    m_stripSlot = new QWidget(this);
    m_stripSlot->setObjectName(QStringLiteral("scheduleStripSlot"));
    auto *stripLayout = new QVBoxLayout(m_stripSlot);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(separator(m_stripSlot));
    m_stripSlot->hide();
    layout->addWidget(m_stripSlot);
    // forView may return null; the slot then stays hidden from the hide() call above.
    m_strip = AICalendarStrip::forView(this, sceneState, {}, false);
    if (m_strip)
        setScheduleStrip(m_strip);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("timeGridScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The grid is created without a parent; QScrollArea::setWidget below takes ownership of it.
    m_grid = new TimeGrid;
    m_grid->setCreateHandler([this](DateInterval interval) { createEvent(interval); });
    // The handler captures a QPointer to the store rather than this, and the immediately invoked
    // coroutine takes its arguments by value into its frame. The returned task can therefore
    // outlive this lambda, and it skips the save when the store is gone.
    m_grid->setMoveHandler([store = QPointer<AppStore>(&store)](DisplayedEvent event, DateInterval interval) {
        return [](QPointer<AppStore> store, QUuid id, DateInterval interval) -> QCoro::Task<void> {
            // Failures are the store's to report; the grid redraws from its state either way.
            if (store)
                co_await store->moveEvent(id, interval);
        }(store, event.id(), interval);
    });
    // Day and lane are both recorded so anchorRect can pick the exact block when one event is
    // split across days or lanes.
    m_grid->setBlockAction([this](const TimeGridBlock &block) {
        select(EventPopoverAnchor {
            block.layout.id(), EventPopoverAnchor::Surface::weekTimed(block.day, block.layout.lane)});
    });
    // The time text is passed as a lambda, so timeText (and its cache) is only consulted if the
    // painter asks for it.
    m_grid->setBlockPainter([this](QPainter &painter, const TimeGridBlock &block) {
        const CalendarEvent &primary = block.layout.event.primary;
        EventChipView::paint(painter, block.frame, primary, accountColor(block.layout.event), EventChipView::Style::timed,
            palette(), font(), [&] { return timeText(primary); });
    });
    m_scrollArea->setWidget(m_grid);
    layout->addWidget(m_scrollArea, 1);
    // The grid's height is fixed, so where 07:00 lies is known as soon as the scroll area has a
    // size: the first paint already shows it at the top.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &WeekCalendarView::scrollToFirstHour);
    // The first grid paint ends the pending initial scroll and may log the loaded week.
    connect(m_grid, &TimeGrid::painted, this, &WeekCalendarView::gridPainted);

    // Header and all-day columns line up with the grid's, which lose the width of a scroll bar
    // beside them (none where the style lays its bars over the content).
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // Inset = scroll bar width minus the style's overlap, clamped at 0. For example, a 15-wide bar
    // with overlap 0 gives 15; an overlay style reporting 15 of overlap gives 0.
    QStyleOptionSlider barOption;
    barOption.initFrom(bar);
    barOption.orientation = Qt::Vertical;
    const int inset = std::max(
        0, bar->sizeHint().width() - bar->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, &barOption, bar));
    m_header->setTrailingInset(inset);
    m_allDay->setTrailingInset(inset);

    m_clock = new QTimer(this);
    m_clock->setInterval(kClockPeriodMs);
    connect(m_clock, &QTimer::timeout, this, [this] { m_grid->setNow(m_context.now()); });
    m_clock->start();

    // The popover gets anchorRect as a callback, so it can re-locate its element on each sync
    // instead of storing a rectangle.
    m_popover = new EventDetailPopover(store, sceneState, this,
        [this](const EventPopoverAnchor &anchor) { return anchorRect(anchor); }, m_context.detailActions,
        m_context.calendar);
    // Scrolling moves blocks relative to the view, so each scroll step re-syncs the popover;
    // anchorRect returns nothing once the block scrolls fully out.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, m_popover, &EventDetailPopover::sync);

    // Both sources go through scheduleRefresh, so a store change and a date change in the same
    // turn cost one refresh.
    connect(&store, &AppStore::snapshotChanged, this, &WeekCalendarView::scheduleRefresh);
    connect(&sceneState, &SceneState::selectedDateChanged, this, &WeekCalendarView::scheduleRefresh);
    refresh();
}

WeekCalendarView::~WeekCalendarView() = default;

// The slot's last layout item is always the separator added in the constructor. The loop removes
// everything above it, freeing old widgets with deleteLater, and the new strip goes in at index 0
// so the separator stays underneath. A null strip empties and hides the slot.
void WeekCalendarView::setScheduleStrip(QWidget *strip)
{
    auto *stripLayout = static_cast<QVBoxLayout *>(m_stripSlot->layout());
    while (stripLayout->count() > 1) {
        QLayoutItem *item = stripLayout->takeAt(0);
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (strip)
        stripLayout->insertWidget(0, strip);
    m_stripSlot->setVisible(strip != nullptr);
}

// m_refreshScheduled is the only guard: at most one queued refresh exists at a time, and refresh
// itself clears the flag.
void WeekCalendarView::scheduleRefresh()
{
    // The store publishes one change as several field changes: derive once they are all in.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(this, &WeekCalendarView::refresh, Qt::QueuedConnection);
}

void WeekCalendarView::refresh()
{
    // The flag is cleared first, so a change arriving during this refresh queues a fresh one
    // instead of being lost.
    m_refreshScheduled = false;
    if (!m_store || !m_sceneState)
        return;
    // Cached time texts were formatted in the previous zone, so a zone change drops them before
    // m_calendar is replaced.
    const CalendarContext calendar = m_context.calendar();
    if (calendar.timeZone != m_calendar.timeZone)
        m_timeTexts.clear();
    m_calendar = calendar;
    const QList<Date> days = WeekViewModel::days(m_sceneState->selectedDate(), calendar);
    // Compared before assigning, so daysChanged fires only when the week actually differs, such as
    // after navigating to another week.
    const bool daysChangedNow = days != m_days;
    m_days = days;
    m_events = WeekViewModel::displayedEvents(m_days, m_store->snapshot(), calendar);
    m_shownCalendarIsLoaded = m_store->didLoad();
    setWindowTitle(WeekViewModel::weekTitle(m_days, calendar));

    m_header->setDays(WeekViewModel::header(m_days, m_context.now(), calendar));
    // One list per shown day, index-aligned with m_days, each filtered from the same m_events.
    QList<QList<DisplayedEvent>> allDay;
    for (const Date day : std::as_const(m_days))
        allDay.append(WeekViewModel::allDayEvents(day, m_events, calendar));
    m_allDay->setContent(
        m_days, allDay, [this](const DisplayedEvent &event) { return accountColor(event); }, calendar);
    m_grid->setNow(m_context.now());
    m_grid->setContent(m_days, m_events, calendar);
    if (m_strip)
        m_strip->setDays(m_days);
    if (daysChangedNow)
        emit daysChanged();
    // Blocks may have moved to other places or lanes: the popover follows its element, or goes.
    m_popover->sync();
    emit refreshed();
}

// Texts are keyed by the event's start and end, so all blocks sharing a time range share one
// string. The cache is bounded crudely: once it holds more than 4096 entries it is emptied
// entirely before the next insert. Texts use m_calendar, which is why a zone change clears the
// cache in refresh.
QString WeekCalendarView::timeText(const CalendarEvent &event)
{
    // Hundreds of blocks are painted at a time; their times are formatted once.
    const std::pair<Date, Date> key {event.start, event.end};
    if (const auto found = m_timeTexts.constFind(key); found != m_timeTexts.constEnd())
        return *found;
    if (m_timeTexts.size() > 4096)
        m_timeTexts.clear();
    return *m_timeTexts.insert(key, EventChipAccessibility::value(event, m_calendar));
}

// With the store gone this returns a default-constructed (invalid) QColor.
QColor WeekCalendarView::accountColor(const DisplayedEvent &event) const
{
    if (!m_store)
        return {};
    return EventAccountColor::of(event, m_store->calendars(), m_store->accounts());
}

// Order matters: the draft is stored before the presentation changes, because the editor reads the
// pending draft when it appears.
void WeekCalendarView::createEvent(const DateInterval &interval)
{
    if (!m_store || !m_sceneState)
        return;
    // The draft first: the editor reads it when the presentation appears.
    m_sceneState->setPendingEventDraft(WeekViewModel::createDraft(interval, m_store->calendars()));
    m_sceneState->setEditorPresentation(EditorPresentation::create());
}

// The store's full event list is passed along with the anchor; nothing happens once either store
// or scene state is gone.
void WeekCalendarView::select(const EventPopoverAnchor &anchor)
{
    if (m_store && m_sceneState)
        m_sceneState->selectEvent(anchor, m_store->events());
}

// All-day anchors are answered by the row's chip rectangle mapped into view coordinates. Timed
// anchors match the first grid block with the same id, day and lane, and return only its visible
// part. For example, a block spanning view y −10…40 under a viewport starting at 0 yields y 0…40;
// a block entirely above 0 yields nothing.
std::optional<QRect> WeekCalendarView::anchorRect(const EventPopoverAnchor &anchor) const
{
    const EventPopoverAnchor::Surface &surface = anchor.surface;
    if (surface.kind() == EventPopoverAnchor::Surface::Kind::weekAllDay) {
        if (const auto rect = m_allDay->chipRect(anchor.eventID, surface.day()))
            return QRect(m_allDay->mapTo(this, rect->topLeft()), rect->size());
        return std::nullopt;
    }
    if (surface.kind() != EventPopoverAnchor::Surface::Kind::weekTimed)
        return std::nullopt;
    for (const TimeGridBlock &block : m_grid->blocks()) {
        if (block.layout.id() != anchor.eventID || block.day != surface.day() || block.layout.lane != surface.lane())
            continue;
        const QRect frame = block.frame.toAlignedRect();
        const QRect inView(m_grid->mapTo(this, frame.topLeft()), frame.size());
        // Scrolled out of sight counts as not shown; a partly visible block keeps its visible part.
        const QRect viewport(m_scrollArea->viewport()->mapTo(this, QPoint(0, 0)), m_scrollArea->viewport()->size());
        const QRect visible = inView.intersected(viewport);
        if (visible.isEmpty())
            return std::nullopt;
        return visible;
    }
    return std::nullopt;
}

// Only non-spontaneous shows (programmatic show(), not window-system exposes) re-apply the initial
// scroll, and only while it is still pending.
void WeekCalendarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        scrollToFirstHour();
}

// Target offset = 7 × hourHeight; with an hourHeight of 50 that is 350 pixels. After the first
// grid paint this does nothing, so later range changes keep the user's position.
void WeekCalendarView::scrollToFirstHour()
{
    if (m_initialScrollPending)
        m_scrollArea->verticalScrollBar()->setValue(kInitialScrollHour * static_cast<int>(TimeGridMetrics::hourHeight));
}

// The log fires at most once: on the first paint that follows a refresh which read a loaded store.
void WeekCalendarView::gridPainted()
{
    // From now on the scroll position is the user's.
    m_initialScrollPending = false;
    if (m_paintedLoadedCalendar || !m_shownCalendarIsLoaded)
        return;
    m_paintedLoadedCalendar = true;
    qCInfo(lcStart) << "week painted:" << m_events.size() << "events shown";
}
