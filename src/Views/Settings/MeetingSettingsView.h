#pragma once

#include <QPointer>
#include <QWidget>

class MeetingController;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The settings pane of meetings: the four meeting defaults (opening notes at a meeting's start,
// transcription when they opened themselves, the recognition language, minutes at the end),
// what each feature sends where and whether the account offers it, the audio permissions, and the
// ways to the guides, the cloud settings and the meeting notes. Reads and writes the controller's
// user defaults; everything else comes from the controller.
class MeetingSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingSettingsView(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingSettingsView() override;

    QCheckBox *autoOpen() const { return m_autoOpen; }
    QCheckBox *autoTranscribe() const { return m_autoTranscribe; }
    QCheckBox *autoSummary() const { return m_autoSummary; }
    QComboBox *language() const { return m_language; }
    QPushButton *permissionButton() const { return m_permission; }
    QLabel *supportAvailable() const { return m_supportAvailable; }
    QWidget *supportUnavailable() const { return m_supportUnavailable; }
    QLabel *transcriptionAvailable() const { return m_transcriptionAvailable; }
    QWidget *transcriptionUnavailable() const { return m_transcriptionUnavailable; }
    QLabel *errorLabel() const { return m_error; }

private:
    void refresh();
    void openSection(int section);

    QPointer<MeetingController> m_controller;
    QCheckBox *m_autoOpen = nullptr;
    QCheckBox *m_autoTranscribe = nullptr;
    QCheckBox *m_autoSummary = nullptr;
    QComboBox *m_language = nullptr;
    QPushButton *m_permission = nullptr;
    QLabel *m_supportAvailable = nullptr;
    QWidget *m_supportUnavailable = nullptr;
    QLabel *m_supportAvailableText = nullptr;
    QLabel *m_transcriptionAvailable = nullptr;
    QWidget *m_transcriptionUnavailable = nullptr;
    QLabel *m_error = nullptr;
};
