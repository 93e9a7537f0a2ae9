#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class MeetingController;
class QLabel;
class QLineEdit;
class QPushButton;

// The editable title of a meeting started on the spot. Every edit goes to the controller (which
// keeps at most 100 characters); leaving the field or the field going away writes the title back
// to the meeting's calendar event. Under it: the title being written by the AI, or its failure
// with a retry, or the offer to have it written.
class MeetingTitleField final : public QWidget {
    Q_OBJECT

public:
    MeetingTitleField(MeetingController &controller, const QUuid &recordID, QWidget *parent = nullptr);
    ~MeetingTitleField() override;

    const QUuid &recordID() const { return m_recordID; }
    QLineEdit *field() const { return m_field; }
    QLabel *generatingLabel() const { return m_generating; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *generateButton() const { return m_generate; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void writeBack();
    void generate();

    QPointer<MeetingController> m_controller;
    QUuid m_recordID;
    QLineEdit *m_field = nullptr;
    QLabel *m_generating = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_generate = nullptr;
};
