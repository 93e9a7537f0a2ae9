/*
 * Holds the editor's working state: the original guide, the draft, the consultation input, the
 * last proposal with the draft it was based on, and the error line. Every change to that state is
 * announced through changed. send() appends the question to the draft and starts consult(), which
 * awaits the client under a shared stop source held in m_request. When the answer arrives,
 * consult() re-reads the current draft and drops the result if the request was stopped or the
 * model is gone. Proposals are only stored by consult(); applyProposal() and discardProposal()
 * clear them.
 */
#include "Views/Settings/MeetingGuideEditorModel.h"

#include "Stores/MeetingGuideStore.h"
#include "Support/SorvelError.h"
#include "Support/UnicodeText.h"


// Members are initialised in declaration order, so m_original copies the guide before m_draft
// moves from it.
MeetingGuideEditorModel::MeetingGuideEditorModel(MeetingGuideStore &store, MeetingAIClient client,
                                                 MeetingGuide original, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_client(std::move(client))
    , m_original(original)
    , m_draft(std::move(original))
{
}

// Stopping the source lets a pending consult() end early. The QPointer check in consult() keeps it
// away from this object's members once the object is gone.
MeetingGuideEditorModel::~MeetingGuideEditorModel()
{
    if (m_request)
        m_request->request_stop();
}

void MeetingGuideEditorModel::setName(const QString &name)
{
    // Equal values are ignored, so widgets that echo the model's own text back emit no further
    // changed.
    if (m_draft.name == name)
        return;
    m_draft.name = name;
    emit changed();
}

void MeetingGuideEditorModel::setInstructions(const QString &instructions)
{
    if (m_draft.instructions == instructions)
        return;
    m_draft.instructions = instructions;
    emit changed();
}

void MeetingGuideEditorModel::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit changed();
}

bool MeetingGuideEditorModel::proposalIsCurrent() const
{
    // A proposal is current only when a base exists and both the name and the instructions still
    // match it under UnicodeText::canonicallyEqual rather than plain ==.
    return m_proposalBase && UnicodeText::canonicallyEqual(m_proposalBase->name, m_draft.name)
           && UnicodeText::canonicallyEqual(m_proposalBase->instructions, m_draft.instructions);
}

void MeetingGuideEditorModel::setReviewsProposal(bool reviews)
{
    if (m_reviewsProposal == reviews)
        return;
    m_reviewsProposal = reviews;
    emit changed();
}

bool MeetingGuideEditorModel::canSave() const
{
    // Saving waits for a running consultation and for a draft with no validation message.
    return !m_draft.validationMessage() && !m_request;
}

bool MeetingGuideEditorModel::canSend() const
{
    // For example, a message of only spaces trims to empty and cannot be sent. A message longer
    // than 4000 by UnicodeText::longerThan cannot be sent either.
    return !m_request && isAvailable() && !m_message.trimmed().isEmpty()
           && !UnicodeText::longerThan(m_message, kMessageLimit);
}

bool MeetingGuideEditorModel::hasUnsavedWork() const
{
    // The message is tested untrimmed, so even a typed space keeps the discard confirmation.
    return !(m_draft == m_original) || !m_message.isEmpty() || m_proposal;
}

QString MeetingGuideEditorModel::counterText() const
{
    // For example, instructions of 42 graphemes give "42 / 12,000文字".
    return QString::number(UnicodeText::graphemeCount(m_draft.instructions)) + QStringLiteral(" / 12,000文字");
}

void MeetingGuideEditorModel::send()
{
    const QString text = m_message.trimmed();
    if (text.isEmpty() || m_request)
        return;
    // The question is appended before the snapshot is taken, so the request includes it.
    m_draft.messages.append(MeetingGuideMessage{QUuid::createUuid(), QStringLiteral("user"), text});
    m_message.clear();
    const MeetingGuide snapshot = m_draft;
    m_error.reset();
    // Each request gets a fresh stop source. consult() compares it with m_request to know whether
    // it is still the current one.
    m_request = std::make_shared<std::stop_source>();
    emit changed();
    // The coroutine is started with this object as context and an empty continuation. All results
    // are handled inside consult().
    QCoro::connect(consult(snapshot, text, m_request), this, [] {});
}

QCoro::Task<void> MeetingGuideEditorModel::consult(MeetingGuide snapshot, QString sent,
                                                   std::shared_ptr<std::stop_source> request)
{
    // The model may be destroyed while the coroutine awaits. self becomes null in that case.
    const QPointer<MeetingGuideEditorModel> self(this);
    // The client is a value; this frame keeps its own copy in case the editor goes first.
    const MeetingAIClient client = m_client;
    std::optional<MeetingGuideProposal> proposal;
    std::exception_ptr failure;
    try {
        proposal = co_await client.guideProposal(snapshot, request->get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool cancelled = request->stop_requested();
    // cancelRequest() may already have cleared m_request, and a later send() may have set a new
    // one. Resetting only a matching pointer keeps a newer request alive.
    if (m_request == request)
        m_request.reset();
    if (!cancelled) {
        if (proposal) {
            // The reply joins the draft as it is now, not the snapshot that was sent.
            m_draft.messages.append(MeetingGuideMessage{QUuid::createUuid(), QStringLiteral("assistant"), proposal->reply});
            // A reply that leaves the name and instructions as sent only adds a chat line and
            // keeps any earlier proposal.
            const bool changesGuide = !UnicodeText::canonicallyEqual(proposal->name, snapshot.name)
                                      || !UnicodeText::canonicallyEqual(proposal->instructions, snapshot.instructions);
            if (changesGuide) {
                m_proposal = std::move(proposal);
                // The base is the snapshot that was sent, not the current draft, so later edits
                // make the proposal stale.
                m_proposalBase = std::move(snapshot);
            }
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const SorvelError &e) {
                // SorvelError contributes its localized description, and any other std::exception
                // contributes its what() text.
                m_error = e.localizedDescription();
            } catch (const std::exception &e) {
                m_error = QString::fromUtf8(e.what());
            }
            // The unsent question goes back into the input, but only if the user has not typed
            // something new meanwhile.
            if (m_message.isEmpty())
                m_message = sent;
        }
    }
    // Both signals are emitted for answered, failed and cancelled requests alike, but not after
    // the model is gone.
    emit changed();
    emit requestFinished();
}

void MeetingGuideEditorModel::applyProposal()
{
    // A stale or missing proposal is refused here as well as in the review's disabled button.
    if (!m_proposal || !proposalIsCurrent())
        return;
    m_draft.name = m_proposal->name;
    m_draft.instructions = m_proposal->instructions;
    m_proposal.reset();
    // Clearing the review flag makes the open review close itself on the changed signal.
    m_reviewsProposal = false;
    emit changed();
}

void MeetingGuideEditorModel::discardProposal()
{
    m_proposal.reset();
    m_reviewsProposal = false;
    emit changed();
}

bool MeetingGuideEditorModel::save()
{
    // m_store is a QPointer. If the store is gone, save fails without setting an error message.
    if (!m_store)
        return false;
    if (m_store->save(m_draft))
        return true;
    setError(m_store->errorMessage());
    return false;
}

void MeetingGuideEditorModel::cancelRequest()
{
    if (!m_request)
        return;
    // m_request is reset at once, so isRequesting() and canSave() change immediately. The later
    // answer sees stop_requested() and is dropped.
    m_request->request_stop();
    m_request.reset();
    emit changed();
}

void MeetingGuideEditorModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit changed();
}
