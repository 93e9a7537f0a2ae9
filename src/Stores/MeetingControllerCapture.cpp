// Live capture: start, stop, transcript results, the level meter, ending a meeting, permissions
// and the meeting started on the spot.

#include "Stores/MeetingController.h"

#include "AI/RIRavedStore.h"
#include "Models/CalendarEvent.h"
#include "Platform/UserDefaults.h"
#include "Services/MeetingAssisting.h"
#include "Services/MeetingCapturing.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingControllerInternals.h"

#include <QScopeGuard>
#include <QSettings>

// start works in three guarded phases. It saves pending edits, marks the record as presented and
// saves again, and only then moves capture to starting. Each save lets other code run, so the
// record is looked up again by id after every await and refused() is checked again. A save that
// returns false ends the start with nothing captured.
QCoro::Task<void> MeetingController::start()
{
    // The QPointer becomes null if the controller is destroyed while this coroutine is suspended,
    // and every check after an await relies on that.
    QPointer<MeetingController> self(this);
    const MeetingRecord *selected = selectedRecord();
    // Tested again after each save: other work runs while the records are written.
    const auto refused = [&] {
        // The start is refused while closing, before history has loaded, when capture is not idle,
        // with no selection, or while endMeeting is ending that same record.
        return !self || m_isClosing || m_captureState != CaptureState::idle || !m_historyLoaded || !selected
            || m_endingIDs.contains(selected->id);
    };
    if (refused())
        co_return;
    const QUuid id = selected->id;
    if (!co_await save())
        co_return;
    // The pointer read before the save may be stale, so the record is fetched again by id. It is
    // null if the record has gone, and refused() then rejects it.
    selected = self ? record(id) : nullptr;
    if (refused())
        co_return;
    // A meeting captured by hand is never opened automatically again.
    modifyRecord(id, [](MeetingRecord &r) { r.wasPresentedAutomatically = true; });
    markDirty(id);
    if (!co_await save())
        co_return;
    selected = self ? record(id) : nullptr;
    if (refused())
        co_return;

    setCaptureState(CaptureState::starting);
    setActiveID(id);
    // This generation ties the result and error handlers and the meter loop to this one capture.
    // stop() replaces m_captureGeneration, so later errors or meter ticks from this start see a
    // mismatch and do nothing.
    const QUuid generation = QUuid::createUuid();
    m_captureGeneration = generation;
    setErrorMessage(std::nullopt);
    // The language comes from the meetingLanguage default, and "ja-JP" is used when that default
    // is unset.
    const QString language
        = UserDefaults::text(*m_deps.defaults, QStringLiteral("meetingLanguage")).value_or(QStringLiteral("ja-JP"));

    // This local copy keeps the transcriber alive across the await even if m_transcriber is
    // replaced meanwhile.
    const std::shared_ptr<MeetingCapturing> transcriber = m_transcriber;
    std::exception_ptr failure;
    // Named, not temporaries of the awaited call: g++ 12 may destroy such temporaries twice.
    MeetingCapturing::ResultHandler onResult = [self, id](const MeetingSegment &segment) {
        if (self)
            self->handleResult(id, segment);
    };
    MeetingCapturing::ErrorHandler onError = [self, id, generation](const QString &message) {
        if (self)
            self->handleCaptureError(id, generation, message);
    };
    // The exception is only stored here because C++ forbids co_await inside a catch handler. The
    // stop() that must follow a failure therefore runs after the try block.
    try {
        co_await transcriber->start(language, m_riRaved.data(), std::move(onResult), std::move(onError));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        // The start asked the sound server again; a server or source gone shows here.
        setHasPermissions(m_transcriber->permissionsGranted());
        // If a stop arrived or a newer start replaced the generation, the failure is dropped and
        // the stopping path does the cleanup.
        if (m_captureGeneration != generation || m_captureState == CaptureState::stopping)
            co_return;
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            setErrorMessage(std::nullopt);
        } catch (const SorvelError &error) {
            setErrorMessage(error.localizedDescription());
        } catch (const std::exception &error) {
            setErrorMessage(QString::fromUtf8(error.what()));
        }
        // Capture is still starting, not recording, so this stop finds no record to finish and
        // writes no recording end.
        co_await stop();
        co_return;
    }
    if (m_captureGeneration != generation || m_captureState != CaptureState::starting)
        co_return; // a stop came while the transcriber started
    setCaptureState(CaptureState::recording);
    // The record may have been deleted during the await, and indexOf returns a negative index in
    // that case.
    if (indexOf(id) >= 0) {
        const Date at = now();
        bool standalone = false;
        modifyRecord(id, [&](MeetingRecord &r) {
            r.beginRecording(at);
            standalone = r.isStandalone();
        });
        // Standalone recordings are queued in m_pendingMetadata so that their metadata is synced.
        if (standalone)
            m_pendingMetadata.insert(id);
        markDirty(id);
    }
    startSupportMonitoring();
    // The meter loop is given this generation, so it ends by itself once a stop or a new start
    // changes m_captureGeneration.
    launch(m_meterTask,
        [this, generation](std::stop_token stop, const BackgroundTask *) { return meterLoop(generation, stop); });
    co_await syncStandaloneMeeting(id);
}

// modifyRecord returns false when no record has this id, so results for a deleted record mark
// nothing dirty.
void MeetingController::handleResult(const QUuid &recordID, const MeetingSegment &segment)
{
    // No generation test: final results that arrive while capture stops still belong here.
    if (modifyRecord(recordID, [&segment](MeetingRecord &r) {
            r.updateTranscript(segment.id, segment.source, segment.text, segment.timestamp, segment.isFinal);
        }))
        markDirty(recordID);
}

void MeetingController::handleCaptureError(const QUuid &recordID, const QUuid &generation, const QString &message)
{
    // A warning while this capture stops (such as incomplete final results) is shown, nothing more.
    if (m_captureState == CaptureState::stopping && m_activeID == recordID) {
        setErrorMessage(message);
        return;
    }
    // A generation that does not match belongs to an earlier capture, and its error is ignored.
    if (m_captureGeneration != generation)
        return;
    setErrorMessage(message);
    // This is a plain callback that cannot await, so the stop task is handed to keep instead.
    keep(stop());
}

// meterLoop samples both levels every kMeterInterval. It runs until the token fires, the
// controller is destroyed, or the capture generation changes.
QCoro::Task<void> MeetingController::meterLoop(QUuid generation, std::stop_token stop)
{
    QPointer<MeetingController> self(this);
    const Sleep sleep = m_deps.sleep;
    while (!stop.stop_requested() && self && m_captureGeneration == generation) {
        setMicrophoneLevel(m_transcriber->level(MeetingAudioSource::microphone));
        setSystemLevel(m_transcriber->level(MeetingAudioSource::system));
        try {
            // The sleep throws CancellationError when the stop token fires, which ends the loop at
            // once.
            co_await sleep(kMeterInterval, stop);
        } catch (const CancellationError &) {
            co_return;
        }
    }
}

// stop lets only one stop run at a time. A second caller while one is running waits for that same
// task and does not start another.
QCoro::Task<void> MeetingController::stop()
{
    QPointer<MeetingController> self(this);
    // The support monitor and the assistant are cancelled on every call, including a call that
    // only joins a running stop.
    cancel(m_supportMonitor);
    m_assistant->cancel();
    if (m_stopping) {
        co_await waitFor(m_stopping);
        co_return;
    }
    cancel(m_meterTask);
    setMicrophoneLevel(0);
    setSystemLevel(0);
    std::optional<QUuid> finishing;
    // Only a capture that reached recording gets finishRecording. A stop during starting leaves
    // the record untouched.
    if (m_captureState == CaptureState::recording)
        finishing = m_activeID;
    // The time is taken before the transcriber is awaited, so the recording ends at the moment of
    // the request and not when the transcriber finishes.
    const Date requestedAt = now();
    // A fresh generation invalidates the pending start, the error handler and the meter loop of
    // the capture being stopped.
    m_captureGeneration = QUuid::createUuid();
    setCaptureState(CaptureState::stopping);
    // The stop runs as a task held in m_stopping, so callers that arrive concurrently can join it
    // through waitFor.
    launch(m_stopping, [this, finishing, requestedAt](std::stop_token, const BackgroundTask *task) {
        return stopTask(finishing, requestedAt, task);
    });
    co_await waitFor(m_stopping);
}

QCoro::Task<void> MeetingController::stopTask(
    std::optional<QUuid> finishing, Date requestedAt, const BackgroundTask *task)
{
    QPointer<MeetingController> self(this);
    const std::shared_ptr<MeetingCapturing> transcriber = m_transcriber;
    // The transcriber is stopped before the record is finished. Final results delivered through
    // handleResult, which has no generation test, therefore land before the recording is closed.
    co_await transcriber->stop();
    if (!self)
        co_return;
    // A record deleted while the transcriber stopped is skipped, but the state still returns to
    // idle.
    if (finishing && indexOf(*finishing) >= 0) {
        bool standalone = false;
        modifyRecord(*finishing, [&](MeetingRecord &r) {
            r.finishRecording(requestedAt);
            standalone = r.isStandalone();
        });
        if (standalone)
            m_pendingMetadata.insert(*finishing);
        markDirty(*finishing);
        co_await syncStandaloneMeeting(*finishing);
        if (!self)
            co_return;
    }
    setActiveID(std::nullopt);
    setCaptureState(CaptureState::idle);
    // Released before the save is awaited: once idle, a new capture may start, and its stop must
    // not join this finished one.
    release(m_stopping, task);
    // The save's result is ignored here, and a failed save leaves the record dirty.
    co_await save();
}

// endMeeting stops any capture of the meeting, stamps meetingEndedAt, saves, starts a title
// request and then, unless disabled, generates minutes.
QCoro::Task<void> MeetingController::endMeeting(QUuid id)
{
    if (m_isClosing || !m_historyLoaded || m_endingIDs.contains(id))
        co_return;
    const MeetingRecord *ending = record(id);
    if (!ending || ending->hasEnded())
        co_return;
    QPointer<MeetingController> self(this);
    // Adding the id blocks start() and any repeated endMeeting for this record. The scope guard
    // removes it on every exit path, including each early co_return.
    setEndingIDs(m_endingIDs + QSet<QUuid> {id});
    const auto finished = qScopeGuard([self, id] {
        if (self)
            self->setEndingIDs(self->m_endingIDs - QSet<QUuid> {id});
    });

    if (m_activeID == id) {
        // Stopping first writes the recording end before meetingEndedAt, so the ended record never
        // holds an open recording.
        co_await stop();
        if (!self)
            co_return;
    }
    // The record may have been deleted, or a quit may have begun, while the stop ran.
    if (m_isClosing || indexOf(id) < 0)
        co_return;
    const Date endedAt = now();
    modifyRecord(id, [endedAt](MeetingRecord &r) {
        r.meetingInProgress = false;
        r.meetingEndedAt = endedAt;
    });
    markDirty(id);
    if (!co_await save() || !self)
        co_return;
    // A previous title task is left to finish.
    launch(m_titleTask,
        [this, id](std::stop_token stop, const BackgroundTask *task) { return titleTask(id, stop, task); });
    // Only a flag equal to false skips the minutes.
    if (defaultsFlag(QStringLiteral("meetingAutoSummary")) == false)
        co_return;
    // The minutes carry the record's title: an untitled meeting's minutes wait until the title
    // request under way has come (or failed), or they would go out with an empty one. That is the
    // one asked for above, or one the user asked for before, which the task above then left alone.
    co_await namingFinished(id);
    if (!self)
        co_return;
    const MeetingRecord *ended = record(id);
    // Minutes are requested only with a signed-in session, a record that still exists, and no
    // summary yet.
    if (m_riRaved && m_riRaved->session() && ended && !ended->summary)
        co_await generateNotes(id);
}

QCoro::Task<void> MeetingController::requestPermissions()
{
    // A request already in progress makes this call return at once, so only one permission prompt
    // runs.
    if (m_isRequestingPermissions)
        co_return;
    QPointer<MeetingController> self(this);
    setIsRequestingPermissions(true);
    setErrorMessage(std::nullopt);
    const std::shared_ptr<MeetingCapturing> transcriber = m_transcriber;
    std::optional<QString> failure;
    try {
        co_await transcriber->requestPermissions();
    } catch (const SorvelError &error) {
        failure = error.localizedDescription();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(failure);
    // The permission state is read from the transcriber after the request whether or not it threw.
    // The requesting flag is cleared only if the controller survived.
    setHasPermissions(m_transcriber->permissionsGranted());
    setIsRequestingPermissions(false);
}

QCoro::Task<void> MeetingController::checkPermissions()
{
    QPointer<MeetingController> self(this);
    const std::shared_ptr<MeetingCapturing> transcriber = m_transcriber;
    co_await transcriber->checkPermissions();
    // The local transcriber copy is read here, not m_transcriber, so the answer comes from the
    // object that was checked.
    if (self)
        self->setHasPermissions(transcriber->permissionsGranted());
}

void MeetingController::beginNewMeeting()
{
    // The creating flag is set before the task launches, so a second call made meanwhile is
    // refused.
    if (m_isClosing || !m_historyLoaded || m_isCreatingMeeting || m_captureState != CaptureState::idle)
        return;
    setIsCreatingMeeting(true);
    launch(
        m_creationTask, [this](std::stop_token stop, const BackgroundTask *task) { return createMeeting(stop, task); });
}

QCoro::Task<void> MeetingController::createMeeting(std::stop_token stop, const BackgroundTask *task)
{
    QPointer<MeetingController> self(this);
    // The guard clears the creating flag and releases the task handle on every exit path.
    const auto finished = qScopeGuard([self, task] {
        if (self) {
            self->setIsCreatingMeeting(false);
            release(self->m_creationTask, task);
        }
    });
    const Date startsAt = now();
    // The new event spans one second, from now to now plus one second.
    const Date endsAt = startsAt.addingTimeInterval(1);
    QPointer<AppStore> store = m_store;
    if (!store)
        co_return;
    // The store is loaded before it creates anything, and a store destroyed during the load ends
    // the task.
    co_await store->load(stop);
    if (!store)
        co_return;
    // The store waits for its transaction without giving up, so a quit still gets the event.
    const std::optional<CalendarEvent> event = co_await store->createStandaloneMeeting(QString(), startsAt, endsAt);
    if (!self)
        co_return;
    if (!event) {
        std::optional<QString> reason;
        if (store)
            reason = store->lastError();
        // The generic message is used when the store has gone or gives no lastError.
        setErrorMessage(reason.value_or(QStringLiteral("会議を作成できませんでした。")));
        co_return;
    }
    // After a quit or a cancellation the event still exists, but it is not opened and no capture
    // starts.
    if (m_isClosing || stop.stop_requested())
        co_return;
    setErrorMessage(std::nullopt);
    open(*event);
    // Permissions are requested only when missing, and capture starts only if they are then
    // granted.
    if (!m_hasPermissions) {
        co_await requestPermissions();
        if (!self)
            co_return;
    }
    if (!m_isClosing && m_hasPermissions)
        co_await start();
}
