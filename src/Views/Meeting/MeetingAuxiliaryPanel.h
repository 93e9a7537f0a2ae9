#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

struct MeetingRecord;
class MeetingChatView;
class MeetingController;
class MeetingTranscriptView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The strip under the main content of the meeting page: the chat about the meeting or its live
// transcript, picked by a segmented control, with a close button. Both panels stay built while
// the other shows (or while the strip is closed), so a draft, a scroll position or an open
// proposal survives; the chat keeps an unsent question per meeting.
class MeetingAuxiliaryPanel final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kChat = QStringLiteral("chat");
    static inline const QString kTranscript = QStringLiteral("transcript");

    explicit MeetingAuxiliaryPanel(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingAuxiliaryPanel() override;

    // "chat", "transcript" or empty (closed).
    const QString &shown() const { return m_shown; }
    void setShown(const QString &panel);
    void setRecord(const MeetingRecord &record);
    void refreshCapture();

    MeetingChatView *chat() const { return m_chat; }
    MeetingTranscriptView *transcript() const { return m_transcript; }
    QToolButton *chatSegment() const { return m_chatSegment; }
    QToolButton *transcriptSegment() const { return m_transcriptSegment; }
    QPushButton *closeButton() const { return m_close; }
    // The unsent question kept for the meeting ("" when none).
    QString draft(const QUuid &recordID) const { return m_drafts.value(recordID); }

signals:
    // The picker or the close button changed the shown panel.
    void shownChanged(const QString &panel);

private:
    void makeChat();

    QPointer<MeetingController> m_controller;
    QString m_shown;
    QUuid m_recordID;
    QHash<QUuid, QString> m_drafts;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_chatHolder = nullptr;
    MeetingChatView *m_chat = nullptr;
    MeetingTranscriptView *m_transcript = nullptr;
    QToolButton *m_chatSegment = nullptr;
    QToolButton *m_transcriptSegment = nullptr;
    QPushButton *m_close = nullptr;
};
