#pragma once

#include "Models/CalendarEvent.h"
#include "Models/Tag.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/Parts/NewestResultRunner.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class FlowLayout;
class QLabel;
class QProgressBar;

// The tag section of the event editor: a chip for no tag ("なし") and one per tag, wrapped over as
// many rows as the width needs, and below them the chosen tag's minutes this week against its
// weekly target. It owns no data: the editor hands in the store's tags and events, the draft's
// start and the draft's tag, and learns of a click through tagChosen(). The week's minutes are
// counted off the UI thread (a pass over every event); until the count of a newly chosen tag
// arrives, its progress is not shown.
class TagPickerView final : public QWidget {
    Q_OBJECT

public:
    explicit TagPickerView(QWidget *parent = nullptr, CalendarContext calendar = CalendarContext::current());
    ~TagPickerView() override;

    void setTags(QList<Tag> tags);
    // The events whose minutes count toward the progress (the editor passes every event).
    void setEvents(QList<CalendarEvent> events);
    // The progress shown is that of the week containing this date.
    void setWeekContaining(Date date);
    // The chosen tag; absent means no tag. An id that names no tag selects no chip.
    void setSelection(std::optional<QUuid> tagID);

    const std::optional<QUuid> &selection() const { return m_selection; }

    // For tests: the chip buttons in their order, the progress part and its pieces.
    QList<QWidget *> chipButtons() const;
    QWidget *progressSection() const { return m_progress; }
    QLabel *progressHeader() const { return m_progressHeader; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QWidget *warning() const { return m_warning; }
    // True while a count runs.
    bool isCounting() const { return m_counter.isRunning(); }

signals:
    // A chip was clicked (the already selected one too); the selection is already updated.
    void tagChosen(std::optional<QUuid> tagID);

private:
    void rebuildChips();
    void refreshSelection();
    void refreshProgress();

    CalendarContext m_calendar;
    QList<Tag> m_tags;
    QList<CalendarEvent> m_events;
    Date m_weekContaining;
    std::optional<QUuid> m_selection;

    // The week's minutes of one tag for one week and version of the events.
    struct CountedMinutes {
        QUuid tagID;
        Date week;
        quint64 eventsVersion = 0;
        qint64 minutes = 0;
    };
    std::optional<CountedMinutes> m_counted;
    std::optional<CountedMinutes> m_requested;
    quint64 m_eventsVersion = 0;
    NewestResultRunner<CountedMinutes> m_counter;

    FlowLayout *m_flow = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_progressHeader = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QWidget *m_warning = nullptr;
};
