#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class MeetingCloudSync;
class RIRavedStore;

// What the meeting data pane shows and does: whether the server keeps documents, what waits and
// what conflicts, the pane's own failure sentence, and its actions (a pass now, a resolution, the
// count and the copy of data made before sign-in). Everything but the failure sentence, the counts
// and whether an action of its own runs is read from the engine, the cloud client and the capture
// state the view passes on.
class MeetingCloudSyncSettingsModel final : public QObject {
    Q_OBJECT

public:
    // Opens a folder in the desktop's file browser.
    using OpenFolder = std::function<void(const QUrl &)>;

    struct ConflictRow {
        QString key;
        // "会議 <ID>" or "ガイド <ID>".
        QString title;
        bool operator==(const ConflictRow &) const = default;
    };

    MeetingCloudSyncSettingsModel(MeetingCloudSync &sync, RIRavedStore *cloud, OpenFolder openFolder = {},
                                  QObject *parent = nullptr);
    ~MeetingCloudSyncSettingsModel() override;

    // The meeting controller's capture state is idle (the view follows it).
    void setCaptureIdle(bool idle);

    // The session offers "documents".
    bool enabled() const;
    // The session's e-mail, else its user id, else "".
    QString account() const;
    // "送信待ち 3件・競合 0件", or that the server does not keep meeting data.
    QString summary() const;
    // The pane's own failure, else the engine's; none hides the line.
    std::optional<QString> failure() const;
    // A pass runs, a capture is not idle, or an action of the pane is under way.
    bool busy() const;
    bool isSyncing() const;
    QString syncTitle() const;
    bool canSync() const { return enabled() && !busy(); }
    QList<ConflictRow> conflicts() const;
    QPair<int, int> counts() const { return m_counts; }
    // "<account> に会議 2件・ガイド 1件を取り込みますか？"
    QString importQuestion() const;
    // The workspace folder, and the application folder two levels above it.
    QString folder() const;
    QString applicationFolder() const;

    // The pane's actions. The sync pass, the resolution and the import report through changed();
    // count gives whether the counts are ready to be confirmed.
    void syncNow();
    void openFolder();
    void resolve(const QString &key, bool keepLocal);
    QCoro::Task<bool> count();
    void importLegacy();

    static QString resolveFailedText();
    static QString countFailedText();
    static QString importFailedText();

signals:
    void changed();

private:
    // Runs one of the pane's own operations; a failure shows its one sentence, a success clears it.
    QCoro::Task<void> runReporting(std::function<QCoro::Task<void>()> operation, QString failedText);
    void setWorking(bool working);
    void setError(std::optional<QString> error);

    QPointer<MeetingCloudSync> m_sync;
    QPointer<RIRavedStore> m_cloud;
    OpenFolder m_openFolder;
    bool m_captureIdle = true;
    bool m_working = false;
    QPair<int, int> m_counts{0, 0};
    std::optional<QString> m_error;
};
