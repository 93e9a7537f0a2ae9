#pragma once

#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleCalendarPages.h"
#include "Support/Date.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class GoogleAccessTokenProviding;
class HTTPTransport;
struct HTTPRequest;

// The Google Calendar API v3 for one Google account. A value without state of its own: copies
// share the token provider (whose refresh is single-flight) and the transport; any number of
// calls may run at once. Errors: GoogleCalendarAPIError, or CancellationError when stopped.
//
// Every request carries a fresh bearer token, is re-authorised once after a 401, and is retried
// after a rate limit (429, or 403 with a rate-limit reason) and, where the endpoint allows it,
// after a 500 "backendError": at most three attempts per call, waiting 2^(n-1) s times a factor
// of 0.5 to 1 after attempt n. Path segments, query names and values are percent-encoded so that
// only ASCII letters, digits and "-._~" stay as they are; "." and ".." are refused as segments.
class GoogleCalendarAPIClient {
public:
    // Waits the given seconds before a retry; throws CancellationError when stopped.
    using RetryDelay = std::function<QCoro::Task<void>(double seconds, std::stop_token stop)>;
    // A random factor in [0, 1] for spreading retries.
    using Jitter = std::function<double()>;
    using QueryItems = QList<QPair<QString, QString>>;

    static constexpr int kPageSize = 250;
    static constexpr int kMaximumAttempts = 3;

    // Empty retryDelay and jitter mean the program's: a cancellable timer and a uniform random value.
    GoogleCalendarAPIClient(std::shared_ptr<GoogleAccessTokenProviding> tokenProvider,
                            std::shared_ptr<HTTPTransport> transport, RetryDelay retryDelay = {}, Jitter jitter = {},
                            QUrl apiRoot = {});

    QCoro::Task<GoogleCalendarListPage> listCalendars(std::optional<QString> pageToken, std::stop_token stop = {}) const;
    // Changes since the sync token (deleted events included), or every event without one.
    QCoro::Task<GoogleEventPage> listEvents(QString calendarID, std::optional<QString> syncToken,
                                            std::optional<QString> pageToken, std::stop_token stop = {}) const;
    // Single events overlapping [timeMin, timeMax); timeMax must be later than timeMin.
    QCoro::Task<GoogleEventPage> listEvents(QString calendarID, Date timeMin, Date timeMax,
                                            std::optional<QString> pageToken, std::stop_token stop = {}) const;
    QCoro::Task<GoogleEventDTO> getEvent(QString calendarID, QString eventID, std::stop_token stop = {}) const;
    // When the outcome is uncertain (409, 5xx, a broken connection or an unreadable answer), the
    // event is read back by the id the body carries.
    QCoro::Task<GoogleEventDTO> insertEvent(QString calendarID, GoogleEventInsertDTO event,
                                            std::stop_token stop = {}) const;
    // Sent with If-Match when the patch has an etag; 412 is preconditionFailed.
    QCoro::Task<GoogleEventDTO> updateEvent(QString calendarID, QString eventID, GoogleEventPatchDTO patch,
                                            std::stop_token stop = {}) const;
    // An event that is already gone (404, 410) counts as deleted.
    QCoro::Task<void> deleteEvent(QString calendarID, QString eventID, std::optional<QString> etag,
                                  std::stop_token stop = {}) const;
    // Fails with partialFreeBusyFailure unless every requested calendar has a busy list and no errors.
    QCoro::Task<GoogleFreeBusyResponseDTO> freeBusy(QList<QString> calendarIDs, Date timeMin, Date timeMax,
                                                    QTimeZone timeZone, std::stop_token stop = {}) const;

    // Reply decoding; each throws GoogleCalendarAPIError::invalidResponse for an unreadable envelope.
    static GoogleEventPage decodeEventPage(const QByteArray &body);
    static GoogleCalendarListPage decodeCalendarListPage(const QByteArray &body);
    // A single event with a usable id.
    static GoogleEventDTO decodeEvent(const QByteArray &body);
    // The first non-blank "reason" of the API's error body, trimmed.
    static std::optional<QString> errorReason(const QByteArray &body);
    // The request for the segments and query under the API root; throws invalidResponse when no
    // address can be formed.
    static HTTPRequest makeRequest(const QUrl &apiRoot, const QList<QString> &pathSegments, const QueryItems &query);
    static QByteArray percentEncoded(const QString &text);

    const QUrl &apiRoot() const { return m_apiRoot; }

private:
    enum class Operation { read, incrementalSync, insert, update, delete_ };

    QCoro::Task<QByteArray> successfulData(HTTPRequest request, Operation operation, QSet<int> additionalSuccessStatusCodes,
                                           bool allowsBackendRetry, std::stop_token stop) const;
    QCoro::Task<QString> accessToken(std::optional<QString> rejectedAccessToken, std::stop_token stop) const;
    QCoro::Task<GoogleEventPage> fetchEventPage(HTTPRequest request, Operation operation, std::stop_token stop) const;

    std::shared_ptr<GoogleAccessTokenProviding> m_tokenProvider;
    std::shared_ptr<HTTPTransport> m_transport;
    RetryDelay m_retryDelay;
    Jitter m_jitter;
    QUrl m_apiRoot;
};
