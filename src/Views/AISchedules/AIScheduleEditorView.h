#pragma once

#include "Views/AISchedules/AIScheduleEditorForm.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RIRavedStore;
class SceneState;

// The sheet in which the user writes or changes one AI schedule. It edits its own copy and writes
// nothing itself: the save action given by the opener stores the copy, and a success closes the
// sheet. While a save runs the sheet cannot be closed.
class AIScheduleEditorView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 640;

    AIScheduleEditorView(RIRavedStore *cloud, SceneState *sceneState, AISchedule schedule,
                         AIScheduleEditorForm::SaveAction save, QWidget *parent = nullptr);
    ~AIScheduleEditorView() override;

    AIScheduleEditorForm *form() const { return m_form; }

    // Closes the sheet unless a save runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    void showPickerTime();
    void openSettings();

    QPointer<SceneState> m_sceneState;
    AIScheduleEditorForm *m_form = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_sessionNotice = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_prompt = nullptr;
    QDateTimeEdit *m_firstRun = nullptr;
    QLineEdit *m_timeZone = nullptr;
    QComboBox *m_recurrence = nullptr;
    QCheckBox *m_paused = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_save = nullptr;
};
