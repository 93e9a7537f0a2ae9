/*
 * Maps each error kind to a fixed English sentence for display. The status code is not part of the
 * text, so every httpFailure reads the same whatever status it carries, and quota, rate-limit and
 * permission kinds each get their own wording.
 */
#include "Google/GoogleCalendarAPIError.h"

QString GoogleCalendarAPIError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::httpFailure:
        return QStringLiteral("The Google Calendar request failed.");
    case Kind::reconnectRequired:
        return QStringLiteral("The Google account must be reconnected.");
    case Kind::authorizationFailure:
        return QStringLiteral("Google Calendar authorization could not be completed.");
    case Kind::unauthorized:
        return QStringLiteral("Google Calendar authorization is no longer valid.");
    case Kind::insufficientScope:
        return QStringLiteral("Google Calendar access does not include the required permission.");
    case Kind::quotaExceeded:
        return QStringLiteral("Google Calendar quota has been exceeded.");
    case Kind::rateLimited:
        return QStringLiteral("Google Calendar is temporarily rate limited.");
    case Kind::permissionDenied:
        return QStringLiteral("Google Calendar denied this operation.");
    case Kind::partialFreeBusyFailure:
        return QStringLiteral("Google Calendar could not determine availability for every calendar.");
    case Kind::syncTokenExpired:
        return QStringLiteral("Google Calendar synchronization must restart.");
    case Kind::preconditionFailed:
        return QStringLiteral("The Google Calendar event changed remotely.");
    case Kind::invalidResponse:
        return QStringLiteral("Google Calendar returned an invalid response.");
    case Kind::transportFailure:
        return QStringLiteral("Google Calendar is unavailable.");
    }
    // Reached only when m_kind holds a value outside the listed kinds, for example one cast from
    // an integer. The caller then gets an empty string instead of a sentence.
    return {};
}
