#pragma once

#include "AI/AISchedule.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <optional>

class RIRavedStore;

// The state and rules of the AI schedule editor: the working copy every control edits, the save in
// progress and its failure, the message line and when saving is allowed. The sheet only shows it
// and forwards input.
//
// The date-time edit of this Qt version cannot show another time zone than the computer's, so the
// form converts explicitly: the picker shows the first run as the clocks of the schedule's own zone
// read it (the fallback zone while the identifier names none), and a reading the user sets is
// turned back into an instant through that zone.
class AIScheduleEditorForm final : public QObject {
    Q_OBJECT

public:
    using SaveAction = std::function<QCoro::Task<void>(AISchedule)>;

    AIScheduleEditorForm(RIRavedStore *cloud, AISchedule schedule, SaveAction save,
                         QTimeZone fallbackZone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    ~AIScheduleEditorForm() override;

    // The save action both openers pass: the cloud client's save, its failure passed on.
    static SaveAction cloudSave(RIRavedStore &cloud);

    const AISchedule &schedule() const { return m_schedule; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool hasSession() const;

    // The failure of the last save, else the working copy's first broken rule; none hides the line.
    std::optional<QString> message() const;
    bool canSave() const;

    void setTitle(const QString &title);
    void setPrompt(const QString &prompt);
    void setTimeZoneID(const QString &timeZoneID);
    void setRecurrence(std::optional<EventRecurrence> recurrence);
    void setIsPaused(bool isPaused);

    QTimeZone pickerZone() const;
    // The first run as the picker's zone reads it, carried in a date-time of spec Qt::UTC whose
    // fields are that reading (the edit works in UTC so that no zone of the computer interferes).
    // Invalid when the first run is not a finite time.
    QDateTime pickerDateTime() const;
    // Sets the first run from a reading of the picker (its date, hours and minutes; the seconds of
    // the current first run are kept). A reading the zone's clocks skip moves forward by the gap.
    void setPickerDateTime(const QDateTime &reading);

    // Sends the working copy as it stands; afterSuccess closes the sheet. Does nothing while saving
    // is not allowed.
    void save(std::function<void()> afterSuccess);

signals:
    // The working copy, the saving state, the failure or the cloud session changed.
    void changed();

private:
    QCoro::Task<void> run(AISchedule schedule, std::function<void()> afterSuccess);
    template <typename T>
    void assign(T &field, T value);

    QPointer<RIRavedStore> m_cloud;
    AISchedule m_schedule;
    SaveAction m_save;
    QTimeZone m_fallbackZone;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
};
