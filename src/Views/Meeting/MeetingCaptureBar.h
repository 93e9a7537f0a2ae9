#pragma once

#include <QPointer>
#include <QWidget>

class MeetingController;
class MeetingLevelMeter;
class OutsideTextLabel;
class QLabel;
class QPushButton;

// The strip along the foot of the window while live transcription is not idle: the capture
// state and the captured meeting's title, the microphone and computer-audio meters, the way back
// to that meeting's notes and the button that ends the transcription. No state of its own.
class MeetingCaptureBar final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingCaptureBar(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingCaptureBar() override;

    QPushButton *returnButton() const { return m_return; }
    QPushButton *pauseButton() const { return m_pause; }
    MeetingLevelMeter *microphoneMeter() const { return m_microphone; }
    MeetingLevelMeter *systemMeter() const { return m_system; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *titleLabel() const;

private:
    void refresh();

    QPointer<MeetingController> m_controller;
    QLabel *m_status = nullptr;
    OutsideTextLabel *m_title = nullptr;
    MeetingLevelMeter *m_microphone = nullptr;
    MeetingLevelMeter *m_system = nullptr;
    QPushButton *m_return = nullptr;
    QPushButton *m_pause = nullptr;
};
