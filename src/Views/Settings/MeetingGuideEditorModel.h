#pragma once

#include "AI/MeetingAIClient.h"
#include "Models/MeetingGuide.h"
#include "Models/MeetingGuideProposal.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

class MeetingGuideStore;

// What the guide editor holds while it is open: the draft guide with its consultation history,
// the consultation input, and the AI's last proposal with the draft it was made from. A proposal
// is applied only on request and only while the draft still has the name and instructions it was
// based on. Nothing reaches the library until save(). One consultation runs at a time; it reads
// the draft again when its answer arrives, so edits made meanwhile survive. Characters are
// counted as the user sees them. Main thread only.
class MeetingGuideEditorModel final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMessageLimit = 4000;

    MeetingGuideEditorModel(MeetingGuideStore &store, MeetingAIClient client, MeetingGuide original,
                            QObject *parent = nullptr);
    // Cancels a running consultation.
    ~MeetingGuideEditorModel() override;

    const MeetingGuide &original() const { return m_original; }
    const MeetingGuide &draft() const { return m_draft; }
    void setName(const QString &name);
    void setInstructions(const QString &instructions);
    const QString &message() const { return m_message; }
    void setMessage(const QString &message);

    const std::optional<MeetingGuideProposal> &proposal() const { return m_proposal; }
    const std::optional<MeetingGuide> &proposalBase() const { return m_proposalBase; }
    // The draft still has the name and instructions the proposal was based on.
    bool proposalIsCurrent() const;
    bool reviewsProposal() const { return m_reviewsProposal; }
    void setReviewsProposal(bool reviews);
    const std::optional<QString> &error() const { return m_error; }
    bool isRequesting() const { return bool(m_request); }
    bool isAvailable() const { return m_client.isAvailable(); }
    const MeetingAIClient &client() const { return m_client; }

    bool canSave() const;
    bool canSend() const;
    // Closing would lose something: an edit, typed consultation text or an open proposal.
    bool hasUnsavedWork() const;
    // "<characters of the instructions> / 12,000文字".
    QString counterText() const;

    // Sends the trimmed input as a new consultation line.
    void send();
    void applyProposal();
    void discardProposal();
    // Saves the draft; false keeps the editor open with the store's message.
    bool save();
    // Gives up the running consultation; its answer is dropped.
    void cancelRequest();

signals:
    void changed();
    // A consultation ended (answered, failed or cancelled).
    void requestFinished();

private:
    QCoro::Task<void> consult(MeetingGuide snapshot, QString sent, std::shared_ptr<std::stop_source> request);
    void setError(std::optional<QString> error);

    QPointer<MeetingGuideStore> m_store;
    MeetingAIClient m_client;
    MeetingGuide m_original;
    MeetingGuide m_draft;
    QString m_message;
    std::optional<MeetingGuideProposal> m_proposal;
    std::optional<MeetingGuide> m_proposalBase;
    bool m_reviewsProposal = false;
    std::optional<QString> m_error;
    std::shared_ptr<std::stop_source> m_request;
};
