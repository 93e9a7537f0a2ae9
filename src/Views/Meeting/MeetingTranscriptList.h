#pragma once

#include "Models/MeetingSegment.h"
#include "Stores/MeetingCaptureState.h"
#include "Support/CalendarContext.h"
#include "Views/Meeting/MeetingTranscriptLayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class QTextLayout;

// The rows of the live transcript: per utterance its time, its text and, when the AI proposed
// another wording, a collapsed "AIによる表記の補正案" with the proposal. Drawn, not built of widgets,
// so a meeting of thousands of utterances costs only the rows on screen; an appended or updated
// utterance measures only itself. Clicking a row selects it for copying (Ctrl+C or the context
// menu); clicking the proposal line opens or closes it. While following, every change of the
// transcript scrolls to its end.
class MeetingTranscriptList final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kSpacing = 22;
    static constexpr int kRowSpacing = 7;
    static constexpr int kHorizontalInset = 20;
    static constexpr int kBottomInset = 24;
    static constexpr int kLineSpacing = 5;

    explicit MeetingTranscriptList(QWidget *parent = nullptr);
    ~MeetingTranscriptList() override;

    void setCalendar(const CalendarContext &calendar);
    // The transcript and its proposals; a change scrolls to the end while following (the first
    // transcript shown does not).
    void setTranscript(const QList<MeetingSegment> &segments, const QHash<QUuid, QString> &corrections);
    void setCaptureState(MeetingCaptureState state);
    bool follows() const { return m_follows; }
    void setFollows(bool follows);

    const QList<MeetingSegment> &segments() const { return m_segments; }
    bool isExpanded(const QUuid &segmentID) const { return m_expanded.contains(segmentID); }
    void setExpanded(const QUuid &segmentID, bool expanded);
    std::optional<QUuid> selectedID() const { return m_selected; }
    void selectRow(qsizetype row);
    // Puts the selected row's text on the clipboard.
    void copySelection() const;
    // The row the pointer at the viewport position is over, or -1.
    qsizetype rowAt(const QPoint &viewportPosition) const;
    // Whether the transcript is scrolled to its end.
    bool isAtEnd() const;
    int contentHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int textWidth() const;
    int measure(qsizetype row) const;
    // Heights of the parts of a row at the current width.
    int textHeight(const QString &text, const QFont &font) const;
    int disclosureHeight() const;
    void relayout(qsizetype from);
    void updateScrollRange();
    void scrollToEnd();
    std::optional<QString> correctionAt(qsizetype row) const;
    QRect disclosureRect(qsizetype row) const;

    CalendarContext m_calendar;
    QList<MeetingSegment> m_segments;
    QHash<QUuid, QString> m_corrections;
    QSet<QUuid> m_expanded;
    std::optional<QUuid> m_selected;
    MeetingCaptureState m_captureState = MeetingCaptureState::idle;
    bool m_follows = true;
    bool m_hasTranscript = false;
    int m_measuredWidth = -1;
    MeetingTranscriptLayout m_layout {kSpacing};
};
