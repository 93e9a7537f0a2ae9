#pragma once

#include "Models/DisplayedEvent.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"
#include "Views/EventSheets/CalendarViewContext.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class AppStore;
class EventDetailPopover;
class MonthDayCell;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class SceneState;

// The month that contains the selected date as six weeks of seven day cells, Sunday first. Each
// cell shows its day number, up to three chips and a count of the rest. Clicking a number selects
// the day, a chip opens its popover, and a double-click on a cell opens the editor for that day.
// Everything is derived afresh from the store and the navigation state when either changes.
class MonthCalendarView final : public QWidget {
    Q_OBJECT

public:
    MonthCalendarView(AppStore &store, SceneState &sceneState,
        CalendarViewContext context = CalendarViewContext::system(), QWidget *parent = nullptr);
    ~MonthCalendarView() override;

    const QList<MonthDayCell *> &cells() const { return m_cells; }
    const QList<QLabel *> &weekdayLabels() const { return m_weekdays; }
    QScrollArea *scrollArea() const { return m_scrollArea; }

    std::optional<QRect> anchorRect(const EventPopoverAnchor &anchor) const;
    // The detail popover of the events shown here.
    EventDetailPopover *popover() const { return m_popover; }

    // Derives everything afresh from the store and the navigation state now. Changes of either
    // call it by themselves, once per turn of the event loop.
    void refresh();

signals:
    void refreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    void placeCells();
    void createEvent(Date day);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    EventDetailPopover *m_popover = nullptr;
    CalendarViewContext m_context;
    bool m_refreshScheduled = false;

    QList<QLabel *> m_weekdays;
    QHBoxLayout *m_headerLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_grid = nullptr;
    QList<MonthDayCell *> m_cells;
};
