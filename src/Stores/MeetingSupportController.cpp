/*
 * Runs one support request at a time for MeetingSupportController and turns failures into
 * per-meeting texts via describe. update builds the input, sends it through a copy of the client
 * and applies the report only if its generation token is still current. cancel and each newer
 * update replace the token, so a late answer or failure is dropped.
 */
#include "Stores/MeetingSupportController.h"

#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportInput.h"
#include "Models/MeetingSupportReport.h"
#include "Support/SorvelError.h"

#include <QPointer>

namespace {

// Exceptions that are neither a SorvelError nor a std::exception give an empty text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError &e) {
        return e.localizedDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

} // namespace

MeetingSupportController::MeetingSupportController(RIRavedStore *cloud, QObject *parent)
    : QObject(parent)
    , m_client(cloud)
{
}

// Stops the running request. The update frame then finds self null and returns without touching
// the controller.
MeetingSupportController::~MeetingSupportController()
{
    if (m_request)
        m_request->request_stop();
}

QCoro::Task<void> MeetingSupportController::update(MeetingRecord record, bool manually, Apply apply,
                                                   std::stop_token stop)
{
    const QUuid id = record.id;
    if (m_updatingID || !record.support)
        co_return;
    if (!manually && m_errors.contains(id))
        co_return;
    const QUuid token = QUuid::createUuid();
    m_generation = token;

    std::optional<MeetingSupportInput> input;
    try {
        // make may throw, which is shown unless cancelled or superseded. It may also give no
        // input, which clears the error and sends nothing.
        input = MeetingSupportInput::make(record);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (m_generation == token && !stop.stop_requested() && !isCancellation(error))
            setError(id, describe(error));
        co_return;
    }
    if (!input) {
        setError(id, std::nullopt);
        co_return;
    }

    // updatingID is set before the await, so every other update returns at once while this one
    // runs.
    setUpdatingID(id);
    setError(id, std::nullopt);
    auto request = std::make_shared<std::stop_source>();
    m_request = request;
    // A stop of the caller's token is forwarded to this request's own stop source for as long as
    // the frame lives.
    const std::stop_callback callerStopped(stop, [request] { request->request_stop(); });
    QPointer<MeetingSupportController> self(this);
    // The client is a value; this frame keeps its own copy in case the controller goes first.
    const MeetingAIClient client = m_client;

    std::optional<MeetingSupportReport> report;
    std::exception_ptr failure;
    try {
        report = co_await client.support(*input, request->get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    // An apply that throws turns into a failure and is reported like a failed request.
    if (report && m_generation == token && !stop.stop_requested()) {
        // updatingID still names the meeting while its answer is merged.
        try {
            apply(*report, *input);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Clears the running state only if no cancel or newer update replaced the token.
    release(token);
    if (failure && m_generation == token && !stop.stop_requested() && !isCancellation(failure))
        setError(id, describe(failure));
}

void MeetingSupportController::cancel()
{
    m_generation = QUuid::createUuid();
    if (m_request) {
        m_request->request_stop();
        m_request.reset();
    }
    setUpdatingID(std::nullopt);
}

void MeetingSupportController::release(const QUuid &token)
{
    if (m_generation != token)
        return;
    m_request.reset();
    setUpdatingID(std::nullopt);
}

void MeetingSupportController::setUpdatingID(std::optional<QUuid> id)
{
    if (m_updatingID == id)
        return;
    m_updatingID = id;
    emit updatingIDChanged();
}

// Returns early when nothing would change. With no entry and no message, both sides are empty and
// absent, so it returns. With an entry of an empty text and no message, the texts match but
// presence differs, so the entry is removed.
void MeetingSupportController::setError(const QUuid &meetingID, std::optional<QString> message)
{
    if (m_errors.value(meetingID) == message.value_or(QString()) && m_errors.contains(meetingID) == bool(message))
        return;
    if (message)
        m_errors.insert(meetingID, *message);
    else
        m_errors.remove(meetingID);
    emit errorsChanged();
}
