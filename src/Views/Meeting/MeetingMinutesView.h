#pragma once

#include "Models/MeetingRecord.h"
#include "Support/CalendarContext.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class MeetingController;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

// The AI minutes of an ended meeting: whether they were edited, a copy button, a notice when the
// meeting changed since they were made, the three sections with items edited in place (each typed
// change goes to the controller), and per item its evidence, shown from what the minutes were
// made from. The evidence selection is the page's state: it is cleared when another meeting is
// shown or new minutes arrive.
class MeetingMinutesView final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingMinutesView(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingMinutesView() override;

    void setCalendar(const CalendarContext &calendar) { m_calendar = calendar; }
    // The record shown; it must have minutes. The scroll position stays as it is: new minutes or
    // evidence of the same record keep the reader's place.
    void setRecord(const MeetingRecord &record);
    // Brings the top of the minutes into view, as for another meeting.
    void showFromTop();

    const QStringList &evidence() const { return m_evidence; }
    // Opens the evidence panel for the sources (empty closes it); a new selection scrolls to it.
    void setEvidence(const QStringList &selection);
    // The item editors of a section in order, and their evidence buttons.
    QList<QTextEdit *> itemEditors(int section) const;
    QList<QPushButton *> evidenceButtons(int section) const;
    QLabel *statusLabel() const { return m_status; }
    QLabel *staleNotice() const { return m_stale; }
    QPushButton *copyButton() const { return m_copy; }
    QWidget *evidencePanel() const { return m_evidencePanel; }
    QScrollArea *scrollArea() const { return m_area; }

private:
    struct Row {
        QTextEdit *editor = nullptr;
        QPushButton *evidence = nullptr;
    };
    void rebuild();
    void refreshTexts();
    void rebuildEvidence();
    void itemEdited(int section, qsizetype row);

    QPointer<MeetingController> m_controller;
    CalendarContext m_calendar;
    MeetingRecord m_record;
    QStringList m_evidence;
    // The shape of the sections as built: the lists' lengths.
    QList<qsizetype> m_builtShape;
    bool m_updating = false;

    QScrollArea *m_area = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_copy = nullptr;
    QLabel *m_stale = nullptr;
    QWidget *m_sections = nullptr;
    QList<QList<Row>> m_rows;
    QWidget *m_evidencePanel = nullptr;
};
