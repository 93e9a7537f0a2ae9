/*
 * Declares the client's error value: a kind from a closed list and, for httpFailure only, the HTTP
 * status. Equality and the message text both come from these two fields alone.
 */
#pragma once

#include "Support/SorvelError.h"

// The one error of the calendar REST client; callers inspect it case by case.
class GoogleCalendarAPIError : public SorvelError {
public:
    enum class Kind {
        httpFailure,
        reconnectRequired,
        authorizationFailure,
        unauthorized,
        insufficientScope,
        quotaExceeded,
        rateLimited,
        permissionDenied,
        partialFreeBusyFailure,
        syncTokenExpired,
        preconditionFailed,
        invalidResponse,
        transportFailure,
    };

    // Leaves the status at 0, so Kind::httpFailure built here is not equal to one made by
    // httpFailure(code) unless that code is 0.
    explicit GoogleCalendarAPIError(Kind kind) : m_kind(kind) {}
    // The only public way to set a nonzero status.
    static GoogleCalendarAPIError httpFailure(int statusCode) { return GoogleCalendarAPIError(Kind::httpFailure, statusCode); }

    Kind kind() const { return m_kind; }
    // The HTTP status of httpFailure; 0 otherwise.
    int statusCode() const { return m_statusCode; }
    QString localizedDescription() const override;

    // Compares status as well, so httpFailure(404) differs from httpFailure(500). Any other two
    // errors of one kind are equal, since their status is always 0.
    bool operator==(const GoogleCalendarAPIError &other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode;
    }

private:
    // Private, so no other kind can carry a status.
    GoogleCalendarAPIError(Kind kind, int statusCode) : m_kind(kind), m_statusCode(statusCode) {}

    Kind m_kind;
    int m_statusCode = 0;
};
