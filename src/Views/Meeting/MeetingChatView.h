#pragma once

#include "Models/MeetingRecord.h"

#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The question-and-answer panel of one meeting: the turns with their questions, answers rendered
// from Markdown, errors with a retry, a thinking sign for the turn that waits and, per answer,
// the notes and transcript passages it rests on; below them the question field. It owns no data:
// the embedding view passes the record (and keeps the draft per meeting), and every question
// goes to the meeting controller through the actions.
class MeetingChatView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        // Any turn of any meeting waits for its answer.
        std::function<bool()> isChatPending;
        // Hands a question to the controller; true when it took it.
        std::function<QCoro::Task<bool>(QString, QUuid)> ask;
        // Asks again for a failed turn (turn id, record id).
        std::function<QCoro::Task<void>(QUuid, QUuid)> retry;
    };

    explicit MeetingChatView(Actions actions, QWidget *parent = nullptr);
    ~MeetingChatView() override;

    // The record shown, without its transcript (MeetingPanelRecord).
    const MeetingRecord &record() const { return m_record; }
    // The embedding view passes a fresh record whenever the records change (that is also when
    // the pending state changes).
    void setRecord(const MeetingRecord &record);

    const QString &question() const { return m_question; }
    void setQuestion(const QString &question);
    // Whether the auxiliary panel shows the chat: the question field takes the focus when it
    // becomes shown and gives it up when hidden (the first value given moves no focus).
    void setPanelVisible(bool visible);

    bool canSend() const;
    bool isSubmitting() const { return m_submitting; }
    void send();
    // The turn whose evidence is open, if any.
    const std::optional<QUuid> &evidenceID() const { return m_evidenceID; }
    void toggleEvidence(const QUuid &turnID);

signals:
    // The draft changed (typed or cleared after sending); the embedding view keeps it.
    void questionChanged(const QString &question);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> submit(QString question, QUuid recordID);
    void refreshInput();
    void rebuildTurns();
    QWidget *turnBlock(const MeetingChatTurn &turn, QWidget *parent);
    QWidget *answerBlock(const MeetingChatTurn &turn, QWidget *parent);
    void scrollToBottom();

    Actions m_actions;
    // The record shown, without its transcript, and whether it has notes or a transcript.
    MeetingRecord m_record;
    bool m_hasContent = false;
    std::optional<QList<MeetingChatTurn>> m_shownChat;
    bool m_shownPending = false;
    QString m_question;
    bool m_submitting = false;
    std::optional<QUuid> m_evidenceID;
    std::optional<bool> m_panelVisible;

    QScrollArea *m_area = nullptr;
    QWidget *m_separator = nullptr;
    QLineEdit *m_input = nullptr;
    QToolButton *m_sendButton = nullptr;
    QLabel *m_limit = nullptr;
};
