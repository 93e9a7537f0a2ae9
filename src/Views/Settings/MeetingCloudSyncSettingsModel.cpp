/*
 * Turns the sync engine's state and the cloud client's session into the texts and switches of the
 * meeting data pane, and runs the pane's own actions. Engine signals, session changes, the capture
 * state, the working flag and the pane's failure sentence all funnel into the single changed()
 * signal, so a view re-reads every getter rather than tracking fields. The resolution, count and
 * import actions set the working flag before they await and clear it afterwards, and busy() makes
 * any new action refuse while a pass, a capture or one of these runs. Each awaiting action keeps a
 * QPointer to the model so nothing is touched once the model has been destroyed mid-await.
 */
#include "Views/Settings/MeetingCloudSyncSettingsModel.h"

#include "AI/RIRavedStore.h"
#include "Services/MeetingCloudSync.h"
#include "Support/ObservedValue.h"
#include "Support/PrivateFiles.h"
#include "Support/UuidText.h"

#include <QDesktopServices>
#include <QDir>

MeetingCloudSyncSettingsModel::MeetingCloudSyncSettingsModel(MeetingCloudSync &sync, RIRavedStore *cloud,
                                                             OpenFolder openFolder, QObject *parent)
    : QObject(parent)
    , m_sync(&sync)
    , m_cloud(cloud)
    , m_openFolder(std::move(openFolder))
{
    // Without a supplied opener the folder goes to the desktop through QDesktopServices; a caller
    // can pass its own function instead.
    if (!m_openFolder)
        m_openFolder = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Entries, error and syncing changes all become changed(), because summary(), conflicts(),
    // failure() and busy() read straight from the engine.
    connect(&sync, &MeetingCloudSync::entriesChanged, this, &MeetingCloudSyncSettingsModel::changed);
    connect(&sync, &MeetingCloudSync::errorMessageChanged, this, &MeetingCloudSyncSettingsModel::changed);
    connect(&sync, &MeetingCloudSync::isSyncingChanged, this, &MeetingCloudSyncSettingsModel::changed);
    // The cloud client is optional; without it enabled() stays false and there is no session
    // signal to follow.
    if (cloud)
        connect(cloud, &RIRavedStore::sessionChanged, this, &MeetingCloudSyncSettingsModel::changed);
}

MeetingCloudSyncSettingsModel::~MeetingCloudSyncSettingsModel() = default;

QString MeetingCloudSyncSettingsModel::resolveFailedText()
{
    return QStringLiteral("競合の解決を保存できませんでした。保存先を確認してください。");
}

QString MeetingCloudSyncSettingsModel::countFailedText()
{
    return QStringLiteral("ログイン前のデータを読み込めませんでした。元ファイルを確認してください。");
}

QString MeetingCloudSyncSettingsModel::importFailedText()
{
    return QStringLiteral("取り込みを完了できませんでした。元データは保持しています。再試行してください。");
}

void MeetingCloudSyncSettingsModel::setCaptureIdle(bool idle)
{
    if (assignIfChanged(m_captureIdle, idle))
        emit changed();
}

bool MeetingCloudSyncSettingsModel::enabled() const
{
    // Every link must be present: no client, no session, or a session without "documents" each
    // gives false, which also makes canSync() false.
    return m_cloud && m_cloud->session() && m_cloud->session()->offers(QStringLiteral("documents"));
}

QString MeetingCloudSyncSettingsModel::account() const
{
    if (!m_cloud || !m_cloud->session())
        return QString();
    // Falls back to the user id when the session carries no e-mail.
    return m_cloud->session()->email.value_or(m_cloud->session()->userID);
}

QString MeetingCloudSyncSettingsModel::summary() const
{
    // m_sync is a QPointer, so once the engine is gone the unsupported sentence is shown instead
    // of counts.
    if (!enabled() || !m_sync)
        return QStringLiteral("このサーバーは会議データの同期に未対応です");
    // With 3 pending and no conflicts this gives "送信待ち 3件・競合 0件".
    return QStringLiteral("送信待ち %1件・競合 %2件").arg(m_sync->pendingCount()).arg(m_sync->conflicts().size());
}

std::optional<QString> MeetingCloudSyncSettingsModel::failure() const
{
    // The pane's own sentence wins over the engine's, so a failed resolution or import stays
    // visible even while the engine reports something else.
    if (m_error)
        return m_error;
    if (m_sync)
        return m_sync->errorMessage();
    return std::nullopt;
}

bool MeetingCloudSyncSettingsModel::isSyncing() const
{
    return m_sync && m_sync->isSyncing();
}

bool MeetingCloudSyncSettingsModel::busy() const
{
    // Any one of the three is enough.
    return isSyncing() || !m_captureIdle || m_working;
}

QString MeetingCloudSyncSettingsModel::syncTitle() const
{
    return isSyncing() ? QStringLiteral("同期中…") : QStringLiteral("今すぐ同期");
}

QList<MeetingCloudSyncSettingsModel::ConflictRow> MeetingCloudSyncSettingsModel::conflicts() const
{
    QList<ConflictRow> rows;
    if (!m_sync)
        return rows;
    for (const MeetingCloudSync::Entry &entry : m_sync->conflicts()) {
        // Only the meetings kind gets "会議 "; every other kind is labelled "ガイド ".
        const QString prefix = entry.kind == MeetingDocumentKind::meetings ? QStringLiteral("会議 ")
                                                                          : QStringLiteral("ガイド ");
        // The row key is entry.id(), which resolve() later passes back to the engine unchanged.
        rows.append({entry.id(), prefix + UuidText::upper(entry.documentID)});
    }
    return rows;
}

QString MeetingCloudSyncSettingsModel::importQuestion() const
{
    // The counts are those of the last successful count(); before one succeeds both are 0.
    return account() + QStringLiteral(" に会議 %1件・ガイド %2件を取り込みますか？").arg(m_counts.first).arg(m_counts.second);
}

QString MeetingCloudSyncSettingsModel::folder() const
{
    return m_sync ? m_sync->directory() : QString();
}

// For a workspace folder "/data/app/users/w1", appending "/../.." and cleaning gives "/data/app".
QString MeetingCloudSyncSettingsModel::applicationFolder() const
{
    // The workspace folder is "users/<workspace id>" inside the application folder.
    return QDir::cleanPath(folder() + QStringLiteral("/../.."));
}

void MeetingCloudSyncSettingsModel::syncNow()
{
    // canSync() already requires a document-keeping session and no busy state, so a pass never
    // starts on top of another action.
    if (!m_sync || !canSync())
        return;
    // Not tied to the pane: the pass goes on when the sheet closes.
    QCoro::connect(m_sync->sync(), m_sync.data(), [] { });
}

void MeetingCloudSyncSettingsModel::openFolder()
{
    const QString path = folder();
    // The folder is empty once the engine is gone; there is then nothing to create or open.
    if (path.isEmpty())
        return;
    // Nothing may have been written yet; the folder is the account's own either way.
    PrivateFiles::ensureFolder(path);
    m_openFolder(QUrl::fromLocalFile(path));
}

void MeetingCloudSyncSettingsModel::resolve(const QString &key, bool keepLocal)
{
    // Refused while busy, so a resolution never overlaps a pass, a capture or another action of
    // the pane.
    if (!m_sync || busy())
        return;
    QPointer<MeetingCloudSync> sync = m_sync;
    // The lambda holds the engine through a QPointer and copies the key and choice, so it refers
    // to nothing in the model.
    auto operation = [sync, key, keepLocal] { return sync->resolve(key, keepLocal); };
    QCoro::connect(runReporting(std::move(operation), resolveFailedText()), this, [] { });
}

QCoro::Task<void> MeetingCloudSyncSettingsModel::runReporting(std::function<QCoro::Task<void>()> operation,
                                                           QString failedText)
{
    // The model may be destroyed while the operation is awaited; this guard tells afterwards
    // whether it still exists.
    QPointer<MeetingCloudSyncSettingsModel> self(this);
    setWorking(true);
    bool failed = false;
    try {
        // Any exception counts as failure and is swallowed here, so none reaches the caller's
        // empty continuation.
        co_await operation();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    setWorking(false);
    // A success clears an earlier failure sentence, including one left by count().
    if (failed)
        setError(std::move(failedText));
    else
        setError(std::nullopt);
}

QCoro::Task<bool> MeetingCloudSyncSettingsModel::count()
{
    // Returning false keeps the sheet from asking for confirmation.
    if (!m_sync || busy())
        co_return false;
    QPointer<MeetingCloudSyncSettingsModel> self(this);
    setWorking(true);
    std::optional<QPair<int, int>> counted;
    try {
        // An exception leaves counted empty, the same as an empty result, and both end in the
        // count failure sentence.
        counted = co_await m_sync->countLegacy(applicationFolder());
    } catch (...) {
    }
    if (!self)
        co_return false;
    setWorking(false);
    if (!counted) {
        setError(countFailedText());
        co_return false;
    }
    // A failure sentence shown before stays until an import or resolution succeeds.
    m_counts = *counted;
    // m_counts has no setter of its own, so the change is announced here.
    emit changed();
    co_return true;
}

void MeetingCloudSyncSettingsModel::importLegacy()
{
    if (!m_sync || busy())
        return;
    QPointer<MeetingCloudSync> sync = m_sync;
    // The root is computed now and captured by value, so the import uses the folder of the moment
    // the user confirmed.
    auto operation = [sync, root = applicationFolder()] { return sync->importLegacy(root); };
    QCoro::connect(runReporting(std::move(operation), importFailedText()), this, [] { });
}

void MeetingCloudSyncSettingsModel::setWorking(bool working)
{
    // changed() is emitted only when assignIfChanged reports a new value, so setting the same flag
    // twice stays silent.
    if (assignIfChanged(m_working, working))
        emit changed();
}

void MeetingCloudSyncSettingsModel::setError(std::optional<QString> error)
{
    if (assignIfChanged(m_error, std::move(error)))
        emit changed();
}
