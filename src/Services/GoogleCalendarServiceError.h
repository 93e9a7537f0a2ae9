/*
 * Represents every failure of the Google calendar service as one value: each static factory sets a
 * Kind and fills only the payload fields that case uses, leaving the others empty or at their
 * defaults. It also derives GoogleMutationPartialFailure, so a caller can read the operation and
 * the remaining and conflicting destinations of a partial write through that interface.
 * SorvelError supplies the user-facing text through localizedDescription. The free/busy and
 * mutation code throw these values, and callers tell cases apart by kind() and the matching
 * accessor.
 */
#pragma once

#include "Models/AppSnapshot.h"
#include "Services/GoogleAccountService.h"
#include "Support/SorvelError.h"

#include <QList>
#include <QUuid>

#include <optional>

// Why a partial write stopped, read through cause(): a Google request failed, or the run was
// cancelled.
enum class GoogleMutationFailureCause { requestFailure, cancellation };

// The error of the Google calendar service. Only partialOperation is a partial write.
class GoogleCalendarServiceError : public SorvelError, public GoogleMutationPartialFailure {
public:
    enum class Kind { reconnectRequired, syncFailed, partialSync, partialOperation, accountNotFound, authorizationFailed };

    static GoogleCalendarServiceError reconnectRequired(QUuid accountID);
    static GoogleCalendarServiceError syncFailed(QUuid accountID);
    // Takes a snapshot together with the IDs of the accounts and the calendars that failed.
    static GoogleCalendarServiceError partialSync(AppSnapshot snapshot, QList<QUuid> failedAccountIDs,
                                                  QList<QUuid> failedCalendarIDs);
    static GoogleCalendarServiceError partialOperation(GoogleMutationOperation operation,
                                                       QList<GoogleMutationDestination> remaining,
                                                       QList<GoogleMutationDestination> conflicting,
                                                       GoogleMutationFailureCause cause);
    static GoogleCalendarServiceError accountNotFound();
    static GoogleCalendarServiceError authorizationFailed();

    Kind kind() const { return m_kind; }
    // The account of reconnectRequired and syncFailed.
    const std::optional<QUuid> &accountID() const { return m_accountID; }
    const std::optional<AppSnapshot> &snapshot() const { return m_snapshot; }
    const QList<QUuid> &failedAccountIDs() const { return m_failedAccountIDs; }
    const QList<QUuid> &failedCalendarIDs() const { return m_failedCalendarIDs; }
    GoogleMutationFailureCause cause() const { return m_cause; }

    std::optional<GoogleMutationOperation> operation() const override;
    // Both destination lists are returned by value as copies of the stored lists.
    QList<GoogleMutationDestination> remainingDestinations() const override { return m_remaining; }
    QList<GoogleMutationDestination> conflictingDestinations() const override { return m_conflicting; }

    QString localizedDescription() const override;

    // Same case and same payload, lists in the same order. The snapshot of partialSync is not
    // compared.
    bool operator==(const GoogleCalendarServiceError &other) const;

private:
    // Private, so instances are built only through the factories above, each of which pairs a Kind
    // with its own payload.
    explicit GoogleCalendarServiceError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<QUuid> m_accountID;
    std::optional<AppSnapshot> m_snapshot;
    QList<QUuid> m_failedAccountIDs;
    QList<QUuid> m_failedCalendarIDs;
    GoogleMutationOperation m_operation = GoogleMutationOperation::create;
    QList<GoogleMutationDestination> m_remaining;
    QList<GoogleMutationDestination> m_conflicting;
    GoogleMutationFailureCause m_cause = GoogleMutationFailureCause::requestFailure;
};
