#pragma once

#include <QDialog>
#include <QPointer>

class MeetingCloudSyncSettingsModel;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The sheet of the meeting data bar: the account the data is kept for, the failure line, "今すぐ同期"
// and the folder, the conflicts with their two choices each, and the copy of data made before
// sign-in with its confirmation. It shows the model and forwards every button to it.
class MeetingCloudSyncSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 620;
    static constexpr int kListHeight = 260;

    MeetingCloudSyncSheet(MeetingCloudSyncSettingsModel &model, QWidget *parent);
    ~MeetingCloudSyncSheet() override;

    // The import confirmation while it is shown.
    QMessageBox *confirmation() const;

private:
    void refresh();
    void rebuildConflicts();
    void countForImport();
    void confirmImport();

    QPointer<MeetingCloudSyncSettingsModel> m_model;
    QLabel *m_account = nullptr;
    QLabel *m_failure = nullptr;
    QPushButton *m_syncNow = nullptr;
    QPushButton *m_folder = nullptr;
    QWidget *m_conflictSection = nullptr;
    QScrollArea *m_conflictScroll = nullptr;
    QVBoxLayout *m_conflictRows = nullptr;
    QList<QString> m_shownConflicts;
    QPushButton *m_count = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
