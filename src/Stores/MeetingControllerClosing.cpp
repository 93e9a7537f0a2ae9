// Settling everything before quit and sign-out, and the text export of a note.

#include "Stores/MeetingController.h"

#include "Models/MeetingCaptureError.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingControllerInternals.h"

#include <QSaveFile>

QCoro::Task<bool> MeetingController::prepareToQuit()
{
    QPointer<MeetingController> self(this);
    // From here on nothing new starts: no monitor pass, capture, title request or support update.
    setIsClosing(true);
    // Both stay stored, to be waited for below, so nothing of theirs lands after the final save.
    if (m_creationTask)
        m_creationTask->stop.request_stop();
    if (m_titleTask)
        m_titleTask->stop.request_stop();
    cancel(m_monitor);
    cancel(m_refresh);
    QObject::disconnect(m_sleepObserver);
    m_sleepObserver = {};

    co_await stop();
    if (!self)
        co_return false;
    co_await waitFor(m_creationTask);
    if (!self)
        co_return false;
    co_await waitFor(m_titleTask);
    if (!self)
        co_return false;
    co_await syncPendingMeetings();
    if (!self)
        co_return false;
    if (QPointer<AppStore> store = m_store)
        co_await store->prepareForLogout();
    if (!self)
        co_return false;
    const bool saved = co_await save();
    if (!self)
        co_return false;
    if (saved && m_pendingMetadata.isEmpty())
        co_return true;
    setIsClosing(false);
    startMonitoring();
    co_return false;
}

QCoro::Task<void> MeetingController::prepareForLogout()
{
    QPointer<MeetingController> self(this);
    const bool settled = co_await prepareToQuit();
    if (settled)
        co_return;
    QString message = QStringLiteral("変更を保存できませんでした。再保存してからログアウトしてください。");
    if (self && m_saveError)
        message = *m_saveError;
    else if (self && m_errorMessage)
        message = *m_errorMessage;
    throw MeetingCaptureError(message);
}

void MeetingController::exportSelected()
{
    const MeetingRecord *selected = selectedRecord();
    if (!selected)
        return;
    const QUuid id = selected->id;
    if (!m_deps.chooseExportFile)
        return;
    const std::optional<QString> path = m_deps.chooseExportFile();
    // The dialog ran its own event loop: the note may have changed or gone meanwhile.
    const MeetingRecord *exported = record(id);
    if (!path || !exported)
        return;
    QSaveFile file(*path);
    const QByteArray text = exported->plainText(m_deps.calendar()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        setErrorMessage(QStringLiteral("テキストを書き出せませんでした。別の保存先を選んでください。"));
}
