#pragma once

#include "AI/MeetingAIClient.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class RIRavedStore;
struct MeetingRecord;
struct MeetingSupportInput;
struct MeetingSupportReport;

// Runs the in-meeting support requests of one workspace: builds the request for a meeting, sends
// it through the workspace's meeting AI client and hands the answer to the caller's apply step.
// At most one request runs at a time for all meetings. Each update takes a fresh generation
// token; an answer or error that arrives after a cancel or a newer update changes nothing.
// The last failure per meeting is kept in errors, which pauses that meeting's automatic updates
// until the user asks for one. Cancellations are never shown. Main thread only.
class MeetingSupportController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QUuid> updatingID READ updatingID NOTIFY updatingIDChanged)
    Q_PROPERTY(QHash<QUuid, QString> errors READ errors NOTIFY errorsChanged)

public:
    // Merges a report into the record it answers; throws to refuse it.
    using Apply = std::function<void(const MeetingSupportReport &, const MeetingSupportInput &)>;

    // The client takes the cloud client's connection id of this moment and keeps it.
    explicit MeetingSupportController(RIRavedStore *cloud, QObject *parent = nullptr);
    ~MeetingSupportController() override;

    // The meeting whose request runs; none when idle.
    const std::optional<QUuid> &updatingID() const { return m_updatingID; }
    // The last support error per meeting.
    const QHash<QUuid, QString> &errors() const { return m_errors; }
    const MeetingAIClient &client() const { return m_client; }

    // One support update of the record (a copy taken by the caller). Does nothing while any
    // request runs, without a guide, or (automatic) while the meeting has an error. Never throws;
    // failures end in errors. A stop of the caller's token counts like a cancel for this update.
    QCoro::Task<void> update(MeetingRecord record, bool manually, Apply apply, std::stop_token stop = {});
    // Gives up the running request: its answer and its failure are dropped.
    void cancel();

signals:
    void updatingIDChanged();
    void errorsChanged();

private:
    void release(const QUuid &token);
    void setUpdatingID(std::optional<QUuid> id);
    void setError(const QUuid &meetingID, std::optional<QString> message);

    MeetingAIClient m_client;
    std::optional<QUuid> m_updatingID;
    QHash<QUuid, QString> m_errors;
    QUuid m_generation = QUuid::createUuid();
    std::shared_ptr<std::stop_source> m_request;
};
