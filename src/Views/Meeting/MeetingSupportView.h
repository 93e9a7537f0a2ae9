#pragma once

#include "Models/MeetingGuide.h"
#include "Models/MeetingRecord.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class MeetingGuideStore;
class MeetingSupportController;
class QLabel;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SceneState;

// The in-meeting AI assistance panel of one meeting: the guide menu, whether an update runs or
// when the last one arrived, the manual refresh, a paused or unavailable notice, and the latest
// report (understanding, next questions, checklist, each with the utterances it rests on). It
// owns no data: it shows the record it is given and the support controller's state, and sends
// every change to the meeting controller through the actions.
class MeetingSupportView final : public QWidget {
    Q_OBJECT

public:
    // What the panel asks of the meeting controller.
    struct Actions {
        // Chooses the meeting's guide (none removes it).
        std::function<void(const std::optional<MeetingGuide> &, const QUuid &)> selectGuide;
        // One update asked for by the user.
        std::function<QCoro::Task<void>(QUuid)> updateNow;
    };

    MeetingSupportView(MeetingSupportController &assistant, MeetingGuideStore &guides, SceneState &sceneState,
                       Actions actions, QWidget *parent = nullptr);
    ~MeetingSupportView() override;

    // The record shown, without its transcript (MeetingPanelRecord).
    const MeetingRecord &record() const { return m_record; }
    // The embedding view passes a fresh record whenever the meeting's records change.
    void setRecord(const MeetingRecord &record);

    // Chooses from the menu: nothing for the same guide, a confirmation while a report exists,
    // else at once.
    void selectGuide(const std::optional<MeetingGuide> &guide);
    const std::optional<MeetingGuide> &pendingGuide() const { return m_pendingGuide; }
    QMessageBox *guideChangeConfirmation() const;
    QMenu *guideMenu() const { return m_menu; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshStatus();
    void rebuildMenu();
    void rebuildContent();
    void fitReportArea();
    QWidget *questionCard(const MeetingSupportReport::Question &question, QWidget *parent);
    QWidget *checkRow(const MeetingSupportReport::Check &check, QWidget *parent);
    QWidget *evidence(const QList<QUuid> &ids, QWidget *parent);
    void showSettings(bool guides);

    QPointer<MeetingSupportController> m_assistant;
    QPointer<MeetingGuideStore> m_guides;
    QPointer<SceneState> m_sceneState;
    Actions m_actions;
    MeetingRecord m_record;
    std::optional<MeetingSupportReport> m_shownReport;
    // The transcript's segments the shown report cites, by id.
    QHash<QUuid, MeetingSegment> m_shownCited;
    bool m_contentBuilt = false;
    std::optional<MeetingGuide> m_pendingGuide;
    QPointer<QMessageBox> m_confirmation;

    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_statusRow = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_paused = nullptr;
    QWidget *m_unavailable = nullptr;
    QScrollArea *m_area = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QLabel> m_firstLine;
};
