#pragma once

#include "Views/Settings/MeetingCloudSyncSettingsModel.h"

#include <QPointer>
#include <QWidget>

class MeetingCloudSync;
class MeetingCloudSyncSheet;
class QLabel;
class QPushButton;
class RIRavedStore;

// The meeting data bar along the bottom of the cloud settings pane: whether the server keeps the
// account's meeting data, what waits and what conflicts, and "同期・取り込み…", which opens the sheet
// where the user syncs now, resolves conflicts and copies data made before sign-in.
class MeetingCloudSyncSettingsView final : public QWidget {
    Q_OBJECT

public:
    MeetingCloudSyncSettingsView(MeetingCloudSync &sync, RIRavedStore *cloud, QWidget *parent = nullptr,
                                 MeetingCloudSyncSettingsModel::OpenFolder openFolder = {});
    ~MeetingCloudSyncSettingsView() override;

    MeetingCloudSyncSettingsModel *model() const { return m_model; }
    // The sheet while it is shown.
    MeetingCloudSyncSheet *sheet() const;
    void showDetails();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MeetingCloudSyncSettingsModel *m_model = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_details = nullptr;
    QPointer<MeetingCloudSyncSheet> m_sheet;
};
