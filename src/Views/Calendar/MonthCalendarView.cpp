/*
 * The month page: a weekday header, a divider, and a scroll area with a grid of 42 MonthDayCell
 * widgets placed by hand, plus an event detail popover. Snapshot changes and selected-date changes
 * go through scheduleRefresh, which merges a burst of signals into one queued refresh. refresh
 * rebuilds the cells from MonthViewModel, then calls placeCells, which makes every row as high as
 * the fullest cell. The cell callbacks write into SceneState: they select a date, select an event
 * for the popover, or open the new-event editor. The popover finds its chip through anchorRect and
 * syncs after each refresh and on scrolling.
 */
#include "Views/Calendar/MonthCalendarView.h"

#include "Views/AISchedules/AICalendarStrip.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/Parts/EventAccountColor.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Calendar/MonthDayCell.h"
#include "Views/Calendar/MonthViewModel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kWeekdayRowHeight = 28;

} // namespace

MonthCalendarView::MonthCalendarView(AppStore &store, SceneState &sceneState, CalendarViewContext context, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("monthView"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kWeekdayRowHeight);
    auto *headerLayout = new QHBoxLayout(header);
    m_headerLayout = headerLayout;
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(header);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(CalendarStyle::font(font(), CalendarStyle::caption));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
        label->setPalette(palette);
        headerLayout->addWidget(label, 1);
        m_weekdays.append(label);
    }
    layout->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, CalendarStyle::separator(dividerPalette));
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Not widget-resizable: placeCells sets the grid size itself, so the grid can grow taller than
    // the viewport and scroll.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("monthGrid"));
    for (int i = 0; i < 42; ++i) {
        auto *cell = new MonthDayCell(m_grid);
        // Each callback checks the stored pointers and does nothing once the store or scene state
        // is gone.
        cell->setDaySelected([this](Date day) {
            if (m_sceneState)
                m_sceneState->setSelectedDate(day);
        });
        // The anchor holds the event id and the day of the clicked cell, so an event shown on
        // several days anchors to the chip that was clicked.
        cell->setChipAction([this](const DisplayedEvent &event, Date day) {
            if (m_store && m_sceneState)
                m_sceneState->selectEvent(
                    EventPopoverAnchor {event.id(), EventPopoverAnchor::Surface::month(day)}, m_store->events());
        });
        cell->setCreateRequested([this](Date day) { createEvent(day); });
        m_cells.append(cell);
    }
    m_scrollArea->setWidget(m_grid);
    // A strip is attached only where forView returns one; other cells have none.
    for (MonthDayCell *cell : std::as_const(m_cells))
        if (AICalendarStrip *strip = AICalendarStrip::forView(cell, sceneState, {}, true))
            cell->setScheduleStrip(strip);
    // A resize of the viewport changes the column widths and row heights, so the cells are placed
    // again.
    m_scrollArea->viewport()->installEventFilter(this);
    // A cell whose content changed height (its day's runs arrived) asks for new rows.
    m_grid->installEventFilter(this);
    layout->addWidget(m_scrollArea, 1);

    m_popover = new EventDetailPopover(store, sceneState, this,
        [this](const EventPopoverAnchor &anchor) { return anchorRect(anchor); }, m_context.detailActions,
        m_context.calendar);
    // Scrolling moves the chips on screen, so the popover syncs its position.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, m_popover, &EventDetailPopover::sync);

    connect(&store, &AppStore::snapshotChanged, this, &MonthCalendarView::scheduleRefresh);
    connect(&sceneState, &SceneState::selectedDateChanged, this, &MonthCalendarView::scheduleRefresh);
    refresh();
}

MonthCalendarView::~MonthCalendarView() = default;

void MonthCalendarView::scheduleRefresh()
{
    // The flag stops a second queued call. refresh clears it first, so a change that arrives
    // during a refresh schedules another one.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(this, &MonthCalendarView::refresh, Qt::QueuedConnection);
}

void MonthCalendarView::refresh()
{
    m_refreshScheduled = false;
    if (!m_store || !m_sceneState)
        return;
    const CalendarContext calendar = m_context.calendar();
    const Date selected = m_sceneState->selectedDate();
    // The padded days decide which events are collected. The cells then combine the days, those
    // events and the context's current time.
    const QList<Date> days = MonthViewModel::paddedMonthDays(selected, calendar);
    const QList<DisplayedEvent> events = MonthViewModel::displayedEvents(days, m_store->snapshot(), calendar);
    const QList<MonthViewModel::DayCell> cells = MonthViewModel::cells(selected, days, events, m_context.now(), calendar);

    setWindowTitle(MonthViewModel::monthTitle(selected, calendar));
    const QList<QString> symbols = MonthViewModel::weekdaySymbols(selected, calendar);
    for (qsizetype i = 0; i < m_weekdays.size(); ++i)
        m_weekdays[i]->setText(symbols.value(i));

    const QList<CalendarSource> calendars = m_store->calendars();
    const QList<Account> accounts = m_store->accounts();
    const auto colorOf = [&](const DisplayedEvent &event) { return EventAccountColor::of(event, calendars, accounts); };
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        // Cells past the model's count are hidden; placeCells skips them when measuring and
        // anchorRect skips them when searching.
        m_cells[i]->setVisible(i < cells.size());
        if (i < cells.size())
            m_cells[i]->setCell(cells[i], colorOf, calendar);
    }
    // Placement comes after setCell because the heights depend on the new content. The popover
    // syncs afterwards because its chip may have moved or gone.
    placeCells();
    m_popover->sync();
    emit refreshed();
}

bool MonthCalendarView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        || (watched == m_grid && event->type() == QEvent::LayoutRequest))
        placeCells();
    return QWidget::eventFilter(watched, event);
}

void MonthCalendarView::placeCells()
{
    const QSize viewport = m_scrollArea->viewport()->size();
    // Each column has at least 10 points: a 700 wide viewport gives columns of 100.
    const double columnWidth = std::max(viewport.width() / 7.0, 10.0);
    // Rows are as high as the fullest cell needs, runs, chips and "+N件" included.
    int content = 0;
    for (const MonthDayCell *cell : std::as_const(m_cells))
        if (!cell->isHidden())
            content = std::max(content, cell->heightForWidth(static_cast<int>(std::floor(columnWidth))));
    const double rowHeight = MonthViewModel::rowHeight(viewport.height(), content);
    // Six rows, rounded once for the whole grid.
    const int gridHeight = static_cast<int>(std::round(rowHeight * 6));
    // With a scroll bar the viewport narrows; the grid always takes its full width.
    m_grid->resize(viewport.width(), gridHeight);
    // The weekday columns line up with the day columns, which lose the scroll bar's width.
    const int scrollBar = m_scrollArea->width() - viewport.width();
    // The right margin equals the scroll bar's width: a 716 wide area with a 700 wide viewport
    // gives 16.
    m_headerLayout->setContentsMargins(0, 0, std::max(scrollBar, 0), 0);
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / 7;
        const int column = i % 7;
        // Edges are rounded from cumulative positions, so cells touch without gaps and widths
        // differ by at most a pixel. At 100.5 per column, column 0 spans 0 to 101 and column 1
        // spans 101 to 201.
        const int left = static_cast<int>(std::round(column * columnWidth));
        const int right = static_cast<int>(std::round((column + 1) * columnWidth));
        const int top = static_cast<int>(std::round(row * rowHeight));
        const int bottom = static_cast<int>(std::round((row + 1) * rowHeight));
        m_cells[i]->setGeometry(left, top, right - left, bottom - top);
    }
}

void MonthCalendarView::createEvent(Date day)
{
    if (!m_sceneState)
        return;
    // The day becomes the selected date before the editor is presented.
    m_sceneState->setSelectedDate(day);
    m_sceneState->presentNewEventEditor();
}

std::optional<QRect> MonthCalendarView::anchorRect(const EventPopoverAnchor &anchor) const
{
    // Only anchors on the month surface are found here.
    if (anchor.surface.kind() != EventPopoverAnchor::Surface::Kind::month)
        return std::nullopt;
    for (MonthDayCell *cell : m_cells) {
        if (!cell->isVisible() || cell->cell().day != anchor.surface.day())
            continue;
        for (EventChipView *chip : cell->chips()) {
            if (chip->event().id() != anchor.eventID)
                continue;
            // The chip's rectangle in this view's coordinates, clipped to the viewport. A chip
            // scrolled fully out of view gives no rectangle.
            const QRect rect(chip->mapTo(this, QPoint(0, 0)), chip->size());
            const QRect viewport(m_scrollArea->viewport()->mapTo(this, QPoint(0, 0)), m_scrollArea->viewport()->size());
            const QRect visible = rect.intersected(viewport);
            if (visible.isEmpty())
                return std::nullopt;
            return visible;
        }
    }
    // No visible cell of that day has a chip for the event.
    return std::nullopt;
}
