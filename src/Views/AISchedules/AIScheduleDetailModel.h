#pragma once

#include "AI/AIRun.h"
#include "AI/AISchedule.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

struct CalendarContext;
class RIRavedStore;

// The state and actions of the AI schedule detail: the schedule and its runs as the cloud state
// holds them now, the one action that may run at a time and its failure sentence. The sheet shows
// it and forwards its buttons here.
class AIScheduleDetailModel final : public QObject {
    Q_OBJECT

public:
    AIScheduleDetailModel(RIRavedStore &cloud, QUuid scheduleID, std::optional<Date> occurrenceDate,
                          QObject *parent = nullptr);
    ~AIScheduleDetailModel() override;

    const QUuid &scheduleID() const { return m_scheduleID; }
    const std::optional<Date> &occurrenceDate() const { return m_occurrenceDate; }
    // The first schedule of the cloud state with the id; none once it is gone.
    std::optional<AISchedule> schedule() const;
    // The schedule's runs in the cloud's order.
    QList<AIRun> runs() const;
    bool working() const { return m_working; }
    const std::optional<QString> &message() const { return m_message; }

    // Each starts its cloud operation and returns at once; ignored while another runs.
    void togglePause();
    void runNow();
    // afterSuccess runs only when the schedule was deleted (it closes the sheet).
    void deleteSchedule(std::function<void()> afterSuccess);

    // Texts of the sheet. Dates are written in Japanese in the given calendar's zone.
    static QString title(const std::optional<AISchedule> &schedule);
    static QString dateText(Date date, const CalendarContext &calendar);
    static QString recurrenceText(const std::optional<EventRecurrence> &recurrence);
    static QString scheduleLine(const AISchedule &schedule);
    static QString runHeader(const AIRun &run, const CalendarContext &calendar);
    static QString pauseTitle(const AISchedule &schedule);

signals:
    // The cloud state, the busy state or the message changed.
    void changed();

private:
    using Operation = std::function<QCoro::Task<void>()>;
    void perform(Operation operation, std::function<void()> afterSuccess = {});
    QCoro::Task<void> run(Operation operation, std::function<void()> afterSuccess);

    QPointer<RIRavedStore> m_cloud;
    QUuid m_scheduleID;
    std::optional<Date> m_occurrenceDate;
    bool m_working = false;
    std::optional<QString> m_message;
};
