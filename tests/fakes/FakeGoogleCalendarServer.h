#pragma once

#include "FakeHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The Google Calendar API v3 on loopback, speaking its wire format to the real
// QNetworkAccessManager: the calendar list, event listings with page tokens and sync tokens
// (deleted events as cancelled stubs, 410 for an expired token), single events, inserts (409 for a
// repeated id), patches and deletes with If-Match (412 on a stale etag) and free/busy. Every
// request needs "Authorization: Bearer <accepted token>", else 401.
//
// Faults are scripted per method, path and query with script(): the next matching requests get
// the given replies first (rate limits with Retry-After, 5xx, a 401 once...). Paths are the API's
// decoded paths, e.g. "/calendar/v3/calendars/primary/events".
class FakeGoogleCalendarServer {
public:
    struct Fault {
        QByteArray method;
        QString path;
        // Query items the request must carry (decoded), e.g. {{"syncToken", "s1"}}; empty matches all.
        QList<QPair<QString, QString>> query;
        FakeHttpServer::Reply reply;
        int times = 1;
    };

    FakeGoogleCalendarServer();

    FakeHttpServer &http() { return m_http; }
    // "http://127.0.0.1:<port>/calendar/v3"
    QUrl apiRoot() const;

    void setAcceptedToken(const QString &token) { m_acceptedToken = token; }
    // Decides which bearer tokens are good instead of the one accepted token (for tokens that a
    // fake OAuth server issues).
    void setTokenCheck(std::function<bool(const QString &token)> check) { m_tokenCheck = std::move(check); }
    // Items per page; the request's maxResults when smaller.
    void setPageSize(int size) { m_pageSize = size; }

    // Calendar list entries, as the API writes them (the "id" member is required).
    void addCalendar(const QJsonObject &entry);
    // Stores an event (with an "id") as if made elsewhere; gives it an etag and an update time.
    void putEvent(const QString &calendarID, QJsonObject event);
    // Cancels a stored event (it then shows up as deleted in incremental listings).
    void removeEvent(const QString &calendarID, const QString &eventID);
    std::optional<QJsonObject> event(const QString &calendarID, const QString &eventID) const;
    qsizetype eventCount(const QString &calendarID) const;
    // Sync tokens issued so far stop working: listings with them answer 410.
    void expireSyncTokens();
    // The free/busy answer for a calendar: busy periods as RFC 3339 (start, end) pairs, or errors.
    void setBusy(const QString &calendarID, QList<QPair<QString, QString>> periods);
    void setFreeBusyError(const QString &calendarID, const QString &reason);

    void script(Fault fault);
    // The next `times` requests get 429 (or 403 rateLimitExceeded) with Retry-After.
    void rateLimit(const QByteArray &method, const QString &path, int times, int status = 429);
    // The next request to the path is refused with 401 although its token is good.
    void unauthorizedOnce(const QByteArray &method, const QString &path);

    static QString eventsPath(const QString &calendarID);
    static QString eventPath(const QString &calendarID, const QString &eventID);

private:
    struct StoredEvent {
        QJsonObject object;
        qint64 changedAt = 0;
        bool cancelled = false;
    };
    struct Calendar {
        QList<QString> order;
        QHash<QString, StoredEvent> events;
    };

    FakeHttpServer::Reply handle(const FakeHttpServer::Request &request);
    FakeHttpServer::Reply calendarList(const FakeHttpServer::Request &request);
    FakeHttpServer::Reply listEvents(const QString &calendarID, const FakeHttpServer::Request &request);
    FakeHttpServer::Reply getEvent(const QString &calendarID, const QString &eventID);
    FakeHttpServer::Reply insertEvent(const QString &calendarID, const FakeHttpServer::Request &request);
    FakeHttpServer::Reply patchEvent(const QString &calendarID, const QString &eventID, const FakeHttpServer::Request &request);
    FakeHttpServer::Reply deleteEvent(const QString &calendarID, const QString &eventID, const FakeHttpServer::Request &request);
    FakeHttpServer::Reply freeBusy(const FakeHttpServer::Request &request);
    std::optional<FakeHttpServer::Reply> scripted(const FakeHttpServer::Request &request, const QString &path);
    QJsonObject stamped(QJsonObject event);
    int pageSize(const FakeHttpServer::Request &request) const;

    FakeHttpServer m_http;
    QString m_acceptedToken = QStringLiteral("ya29.valid");
    std::function<bool(const QString &)> m_tokenCheck;
    int m_pageSize = 250;
    qint64 m_serial = 0;
    qint64 m_expiredBefore = 0;
    QList<QJsonObject> m_calendarList;
    QHash<QString, Calendar> m_calendars;
    QHash<QString, QJsonObject> m_freeBusy;
    QList<Fault> m_faults;
};
