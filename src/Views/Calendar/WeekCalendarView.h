#pragma once

#include "Models/DisplayedEvent.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"
#include "Views/EventSheets/CalendarViewContext.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class AICalendarStrip;
class AppStore;
class EventDetailPopover;
class QScrollArea;
class QTimer;
class SceneState;
class TimeGrid;
class WeekAllDayRow;
class WeekHeaderRow;

// The week that contains the selected date: a header with one button per day, the all-day row,
// the AI schedule strip and the time grid from 00:00 to 24:00 in a vertical scroll area. Every
// list is derived afresh from the store and the navigation state when either changes; clicks
// select events, drags on empty grid ask for the editor with a pending draft, and moved or
// resized blocks are saved through the store at once.
class WeekCalendarView final : public QWidget {
    Q_OBJECT

public:
    WeekCalendarView(AppStore &store, SceneState &sceneState, CalendarViewContext context = CalendarViewContext::system(),
        QWidget *parent = nullptr);
    ~WeekCalendarView() override;

    // The shown days, Sunday first; the AI schedule strip shows the same days.
    const QList<Date> &days() const { return m_days; }
    const QList<DisplayedEvent> &displayedEvents() const { return m_events; }
    TimeGrid *timeGrid() const { return m_grid; }
    QScrollArea *gridScrollArea() const { return m_scrollArea; }
    WeekHeaderRow *headerRow() const { return m_header; }
    WeekAllDayRow *allDayRow() const { return m_allDay; }

    // The place of the AI schedule strip, between the all-day row and the grid. Empty and hidden
    // until a strip is put in; the view does not own what the strip shows.
    QWidget *scheduleStripSlot() const { return m_stripSlot; }
    void setScheduleStrip(QWidget *strip);

    // Where the element with this anchor is drawn, in this view's coordinates; nothing when it is
    // not on screen in this view.
    std::optional<QRect> anchorRect(const EventPopoverAnchor &anchor) const;
    // The detail popover of the events shown here.
    EventDetailPopover *popover() const { return m_popover; }

    // Derives everything afresh from the store and the navigation state now. Changes of either
    // call it by themselves, once per turn of the event loop.
    void refresh();

signals:
    // The shown days changed (another week).
    void daysChanged();
    // Every refresh from the store or the selected date.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh();
    // 07:00 at the top, from the scroll area's first size until the grid's first paint.
    void scrollToFirstHour();
    void gridPainted();
    void createEvent(const DateInterval &interval);
    void select(const EventPopoverAnchor &anchor);
    QColor accountColor(const DisplayedEvent &event) const;
    // "H:mm – H:mm" of a timed block, kept for the zone of the last refresh.
    QString timeText(const CalendarEvent &event);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    EventDetailPopover *m_popover = nullptr;
    CalendarViewContext m_context;
    // The user's calendar as read at the last refresh.
    CalendarContext m_calendar;
    QHash<std::pair<Date, Date>, QString> m_timeTexts;
    QList<Date> m_days;
    QList<DisplayedEvent> m_events;
    bool m_refreshScheduled = false;
    bool m_initialScrollPending = true;
    // The last refresh read a loaded store; its first paint is logged.
    bool m_shownCalendarIsLoaded = false;
    bool m_paintedLoadedCalendar = false;

    WeekHeaderRow *m_header = nullptr;
    WeekAllDayRow *m_allDay = nullptr;
    QWidget *m_stripSlot = nullptr;
    // The AI schedule strip of the window's cloud client; none outside a window that has one.
    QPointer<AICalendarStrip> m_strip;
    QScrollArea *m_scrollArea = nullptr;
    TimeGrid *m_grid = nullptr;
    QTimer *m_clock = nullptr;
};
