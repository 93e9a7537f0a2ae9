#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/AISchedules/AIOccurrence.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AIScheduleDetailView;
class QHBoxLayout;
class RIRavedStore;
class SceneState;

// The AI schedules of the account on the calendar: one column per shown day with a tile for each
// occurrence (time, title and run status); a tile opens the schedule's detail. It owns no data and
// rebuilds its tiles whenever the cloud state changes. The week view shows it with a leading
// symbol column as wide as its hour labels; a month day cell shows it compact for its one day.
class AICalendarStrip final : public QWidget {
    Q_OBJECT

public:
    AICalendarStrip(RIRavedStore &cloud, SceneState *sceneState, QList<Date> days, bool compact,
                    QWidget *parent = nullptr);
    ~AICalendarStrip() override;

    // The strip of a calendar view inside the main window, with the cloud client of the view
    // environment and the view as its parent; none where no cloud client is installed (the view
    // then shows no strip). The week view passes its days and compact false, a month day cell its
    // one day and compact true.
    static AICalendarStrip *forView(QWidget *view, SceneState &sceneState, QList<Date> days, bool compact);

    const QList<Date> &days() const { return m_days; }
    // A calendar view that moves to other days hands them over here.
    void setDays(QList<Date> days);
    bool isCompact() const { return m_compact; }

    // The calendar and clock the tiles are computed in (the user's, by default).
    void setCalendar(CalendarContext calendar);
    void setClock(std::function<Date()> now);

    // The occurrence whose detail is open.
    const std::optional<AIOccurrence> &selected() const { return m_selected; }
    AIScheduleDetailView *detail() const;
    // What a tap on a tile does: opens the occurrence's detail.
    void select(const AIOccurrence &occurrence);

private:
    void rebuild();
    QWidget *makeColumn(Date day);

    QPointer<RIRavedStore> m_cloud;
    QPointer<SceneState> m_sceneState;
    QList<Date> m_days;
    bool m_compact = false;
    CalendarContext m_calendar = CalendarContext::current();
    std::function<Date()> m_now = Date::now;
    std::optional<AIOccurrence> m_selected;
    QPointer<AIScheduleDetailView> m_detail;
    QHBoxLayout *m_row = nullptr;
    QList<QWidget *> m_columns;
};
