#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

class QByteArray;
class QObject;
class RIRavedStore;
struct MeetingGuide;
struct MeetingGuideProposal;
struct MeetingRecord;
struct MeetingSupportInput;
struct MeetingSupportReport;

// The one way meeting features reach the cloud's meeting AI: POST "meeting-ai/<operation>" through
// the cloud client's request routine. A small value made once per workspace; it remembers the
// cloud client's connection id of that moment, and once the connection changes (the workspace is
// being replaced) every request ends as a cancellation. Request bodies write dates as seconds
// since 2001. Main thread only.
class MeetingAIClient {
public:
    static constexpr qsizetype kTitleTranscriptLimit = 12000;
    static constexpr qsizetype kTitleTranscriptHalf = 6000;
    static constexpr qsizetype kTitleNotesLength = 2000;
    static constexpr qsizetype kTitleSummaryLength = 2000;
    static constexpr qsizetype kTitleLimit = 80;
    static constexpr int kGuideMessagesSent = 12;
    static constexpr qsizetype kGuideMessageLimit = 4000;
    static constexpr qsizetype kProposalReplyLimit = 4000;

    MeetingAIClient() = default;
    // The cloud client (may be null) and its connection id read now.
    explicit MeetingAIClient(RIRavedStore *cloud);

    RIRavedStore *cloud() const;
    const std::optional<QString> &connectionID() const { return m_connectionID; }

    // A cloud client with a session that offers "managed-openai", on the connection this client
    // was made for.
    bool isAvailable() const;
    // Calls onChange whenever isAvailable may have changed (sign-in, sign-out, reconnection).
    // The connections end with the receiver.
    void observeAvailability(QObject *receiver, std::function<void()> onChange) const;

    // A title for the meeting from its final transcript, notes and support summary; trimmed, 1 to
    // 80 characters and on one line, else MeetingAIError.
    QCoro::Task<QString> meetingTitle(MeetingRecord record, std::stop_token stop = {}) const;
    // The AI's revision of a guide and its reply to the last consultation line; the last 12 lines
    // are sent. Over-long guides and answers fail with MeetingAIError.
    QCoro::Task<MeetingGuideProposal> guideProposal(MeetingGuide guide, std::stop_token stop = {}) const;
    // One in-meeting support report, unchecked (the merge checks it against the input).
    QCoro::Task<MeetingSupportReport> support(MeetingSupportInput input, std::stop_token stop = {}) const;

    // The "title" body for a record: exactly "transcript", "notes" and "summary".
    static QByteArray titleBody(const MeetingRecord &record);

private:
    // Fails before sending when there is no cloud client, the connection changed (a cancellation)
    // or meeting AI is not available.
    void checkUsable() const;
    template <typename T>
    QCoro::Task<T> request(QString operation, QByteArray body, std::stop_token stop) const;

    QPointer<RIRavedStore> m_cloud;
    std::optional<QString> m_connectionID;
};
