/*
 * Gives each failure kind its user sentence: fixed ones for refusals and unusable cloud data, the
 * carried reason for file-system failures.
 */
#include "Services/MeetingCloudSyncError.h"

QString MeetingCloudSyncError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::refused:
        return QStringLiteral("The file couldn’t be saved.");
    case Kind::unusableCloudData:
        return QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
    case Kind::fileSystem:
        break;
    }
    // With no reason given, the save sentence is shown.
    return m_reason.isEmpty() ? QStringLiteral("The file couldn’t be saved.") : m_reason;
}
