/*
 * Builds the service's error values: each factory sets the kind and only the fields that kind
 * carries. partialSync carries a snapshot with the failed account and calendar ids, and
 * partialOperation carries the operation, the remaining and conflicting destinations and the
 * cause. Each kind maps to one fixed message, and equality compares only the fields its kind uses.
 */
#include "Services/GoogleCalendarServiceError.h"

GoogleCalendarServiceError GoogleCalendarServiceError::reconnectRequired(QUuid accountID)
{
    GoogleCalendarServiceError error(Kind::reconnectRequired);
    error.m_accountID = accountID;
    return error;
}

GoogleCalendarServiceError GoogleCalendarServiceError::syncFailed(QUuid accountID)
{
    GoogleCalendarServiceError error(Kind::syncFailed);
    error.m_accountID = accountID;
    return error;
}

GoogleCalendarServiceError GoogleCalendarServiceError::partialSync(AppSnapshot snapshot, QList<QUuid> failedAccountIDs,
                                                                   QList<QUuid> failedCalendarIDs)
{
    GoogleCalendarServiceError error(Kind::partialSync);
    error.m_snapshot = std::move(snapshot);
    error.m_failedAccountIDs = std::move(failedAccountIDs);
    error.m_failedCalendarIDs = std::move(failedCalendarIDs);
    return error;
}

GoogleCalendarServiceError GoogleCalendarServiceError::partialOperation(GoogleMutationOperation operation,
                                                                        QList<GoogleMutationDestination> remaining,
                                                                        QList<GoogleMutationDestination> conflicting,
                                                                        GoogleMutationFailureCause cause)
{
    GoogleCalendarServiceError error(Kind::partialOperation);
    error.m_operation = operation;
    error.m_remaining = std::move(remaining);
    error.m_conflicting = std::move(conflicting);
    error.m_cause = cause;
    return error;
}

GoogleCalendarServiceError GoogleCalendarServiceError::accountNotFound()
{
    return GoogleCalendarServiceError(Kind::accountNotFound);
}

GoogleCalendarServiceError GoogleCalendarServiceError::authorizationFailed()
{
    return GoogleCalendarServiceError(Kind::authorizationFailed);
}

std::optional<GoogleMutationOperation> GoogleCalendarServiceError::operation() const
{
    // Only partialOperation reports its operation; every other kind answers none.
    if (m_kind == Kind::partialOperation)
        return m_operation;
    return std::nullopt;
}

QString GoogleCalendarServiceError::localizedDescription() const
{
    // The message depends on the kind alone, with no ids or counts in it.
    switch (m_kind) {
    case Kind::reconnectRequired:
        return QStringLiteral("Googleアカウントを再接続してください。");
    case Kind::syncFailed:
        return QStringLiteral("Googleカレンダーを同期できませんでした。時間をおいて再試行してください。");
    case Kind::partialSync:
        return QStringLiteral("一部のGoogleカレンダーを同期できませんでした。失敗した項目を再試行してください。");
    case Kind::partialOperation:
        return QStringLiteral("一部のカレンダーへの変更を完了できませんでした。残りの項目を再試行してください。");
    case Kind::accountNotFound:
        return QStringLiteral("Googleアカウントを確認できませんでした。");
    case Kind::authorizationFailed:
        return QStringLiteral("Googleアカウントの認証を完了できませんでした。");
    }
    // This is reached only when m_kind holds a value outside the enumerators, and it answers a
    // default-constructed string.
    return {};
}

bool GoogleCalendarServiceError::operator==(const GoogleCalendarServiceError &other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Equality never compares the partialSync snapshot, so two partialSync errors with the same
    // failed ids but different snapshots compare equal.
    switch (m_kind) {
    case Kind::reconnectRequired:
    case Kind::syncFailed:
        return m_accountID == other.m_accountID;
    case Kind::partialSync:
        return m_failedAccountIDs == other.m_failedAccountIDs && m_failedCalendarIDs == other.m_failedCalendarIDs;
    case Kind::partialOperation:
        return m_operation == other.m_operation && m_remaining == other.m_remaining
            && m_conflicting == other.m_conflicting && m_cause == other.m_cause;
    case Kind::accountNotFound:
    // These kinds carry no fields, so matching kinds are enough for equality.
    case Kind::authorizationFailed:
        return true;
    }
    // This is reached only for a kind outside the enumerators, which never equals anything.
    return false;
}
