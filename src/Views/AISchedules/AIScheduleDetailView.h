#pragma once

#include "AI/AIRun.h"
#include "Support/Date.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <optional>

class AIScheduleDetailModel;
class AIScheduleEditorView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RIRavedStore;
class SceneState;

// The sheet of one AI schedule: its title, the tapped occurrence, its repeat and zone, its
// instruction and the whole run history, with pause or resume, run now, edit and delete. It reads
// the schedule afresh from the cloud state whenever that changes.
class AIScheduleDetailView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 660;
    static constexpr int kHeight = 600;

    AIScheduleDetailView(RIRavedStore &cloud, SceneState *sceneState, QUuid scheduleID,
                         std::optional<Date> occurrenceDate, QWidget *parent = nullptr);
    ~AIScheduleDetailView() override;

    AIScheduleDetailModel *model() const { return m_model; }
    // The editor sheet while it is open.
    AIScheduleEditorView *editor() const;

    // Opens the editor with the current schedule.
    void edit();
    // Asks before deleting; a confirmed and successful delete closes the sheet.
    void confirmDeletion();

private:
    void refresh();
    void rebuildBody();

    QPointer<RIRavedStore> m_cloud;
    QPointer<SceneState> m_sceneState;
    AIScheduleDetailModel *m_model = nullptr;
    QPointer<AIScheduleEditorView> m_editor;
    QLabel *m_title = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_dateLine = nullptr;
    QLabel *m_scheduleLine = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_actions = nullptr;
    QPushButton *m_pause = nullptr;
    // What the scroll area was last built from, so that an unrelated change keeps its position.
    std::optional<QString> m_builtPrompt;
    QList<AIRun> m_builtRuns;
};
