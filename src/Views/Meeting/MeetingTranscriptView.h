#pragma once

#include <QWidget>

struct MeetingRecord;
class MeetingTranscriptList;
class QToolButton;
enum class MeetingCaptureState;

// The live transcript of the shown meeting: its header with the "最新の発言に追従" toggle over the
// rows of the utterances.
class MeetingTranscriptView final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingTranscriptView(QWidget *parent = nullptr);
    ~MeetingTranscriptView() override;

    void setRecord(const MeetingRecord &record);
    void setCaptureState(MeetingCaptureState state);

    MeetingTranscriptList *list() const { return m_list; }
    QToolButton *followToggle() const { return m_follow; }

private:
    MeetingTranscriptList *m_list = nullptr;
    QToolButton *m_follow = nullptr;
};
