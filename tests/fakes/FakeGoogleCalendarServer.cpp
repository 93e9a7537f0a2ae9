/*
 * Serves a loopback imitation of the calendar API over FakeHttpServer. The constructor routes GET,
 * POST, PATCH and DELETE under /calendar/v3/ to handle, which first consults scripted faults, then
 * checks the bearer token, then dispatches by method and decoded path to one handler. Events live
 * per calendar in a hash plus an insertion-order list, and every write goes through stamped, which
 * bumps one serial that becomes the etag, the update time and the change stamp. Listings compare
 * those change stamps with a snapshot serial and an optional sync-token serial, so paging and
 * incremental sync both rest on that counter. Deletes keep a cancelled record instead of erasing
 * it.
 */
#include "FakeGoogleCalendarServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

FakeHttpServer::Reply json(int status, const QJsonObject &object)
{
    // Compact serialization, so reply bodies carry no whitespace.
    return FakeHttpServer::Reply::json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeHttpServer::Reply apiError(int status, const QString &reason, const QString &message)
{
    // Builds the API's error envelope, e.g. apiError(404, notFound, Not Found) gives error with an
    // errors array of one entry (domain global, reason notFound) plus code 404 and the message at
    // the top level.
    const QJsonObject error{{"domain", "global"}, {"reason", reason}, {"message", message}};
    return json(status, QJsonObject{{"error", QJsonObject{{"errors", QJsonArray{error}}, {"code", status}, {"message", message}}}});
}

QList<QString> pathSegments(const QByteArray &rawTarget)
{
    // Only the part before any '?' is split, and splitting happens on raw bytes before decoding,
    // so an encoded slash stays inside one segment; /calendar/v3/calendars/a%2Fb/events gives "",
    // calendar, v3, calendars, a/b, events.
    const qsizetype query = rawTarget.indexOf('?');
    const QByteArray path = query < 0 ? rawTarget : rawTarget.left(query);
    QList<QString> out;
    for (const QByteArray &segment : path.split('/'))
        out.append(QUrl::fromPercentEncoding(segment));
    return out;
}

QString item(const FakeHttpServer::Request &request, const char *name)
{
    // An absent item answers an empty string, so callers that must tell absent from empty check
    // hasItem first.
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

bool hasItem(const FakeHttpServer::Request &request, const char *name)
{
    return request.query.hasQueryItem(QString::fromLatin1(name));
}

// Start or end of an event record as an instant, for the window listing.
std::optional<QDateTime> instant(const QJsonValue &time)
{
    const QJsonObject object = time.toObject();
    // A timed dateTime is preferred; an all-day date counts as the start of that day in UTC; a
    // record with neither, or with unparsable values, gives nullopt and is dropped from windowed
    // listings.
    if (object.contains("dateTime")) {
        const QDateTime dateTime = QDateTime::fromString(object.value("dateTime").toString(), Qt::ISODateWithMs);
        if (dateTime.isValid())
            return dateTime;
    }
    if (object.contains("date")) {
        const QDate date = QDate::fromString(object.value("date").toString(), Qt::ISODate);
        if (date.isValid())
            return date.startOfDay(QTimeZone::utc());
    }
    return std::nullopt;
}

QJsonObject cancelledStub(const QJsonObject &event)
{
    // Keeps only kind, etag, id and the cancelled status, which is all a deleted event shows in
    // listings.
    return QJsonObject{{"kind", "calendar#event"}, {"etag", event.value("etag")}, {"id", event.value("id")}, {"status", "cancelled"}};
}

} // namespace

FakeGoogleCalendarServer::FakeGoogleCalendarServer()
{
    // All four methods share one prefix route, so any unknown path under the prefix still reaches
    // handle and gets its 404.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")})
        m_http.onPrefix(method, QStringLiteral("/calendar/v3/"), [this](const auto &request) { return handle(request); });
}

QUrl FakeGoogleCalendarServer::apiRoot() const
{
    return m_http.url(QStringLiteral("/calendar/v3"));
}

QString FakeGoogleCalendarServer::eventsPath(const QString &calendarID)
{
    return QStringLiteral("/calendar/v3/calendars/%1/events").arg(calendarID);
}

QString FakeGoogleCalendarServer::eventPath(const QString &calendarID, const QString &eventID)
{
    return eventsPath(calendarID) + QLatin1Char('/') + eventID;
}

void FakeGoogleCalendarServer::addCalendar(const QJsonObject &entry)
{
    // Only the list copy is stamped with kind; the stored entry itself is not needed for events.
    QJsonObject stampedEntry = entry;
    stampedEntry.insert("kind", "calendar#calendarListEntry");
    m_calendarList.append(stampedEntry);
    // operator[] default-inserts an empty Calendar, which is what makes this id pass handle's
    // unknown-calendar check.
    m_calendars[entry.value("id").toString()];
}

QJsonObject FakeGoogleCalendarServer::stamped(QJsonObject event)
{
    // The serial advances first, so each change gets a distinct etag and update time, and callers
    // read m_serial afterwards as the change stamp; e.g. the third write gets serial 3 and an etag
    // of the fixed base plus 3, in quotes.
    ++m_serial;
    event.insert("kind", "calendar#event");
    event.insert("etag", QStringLiteral("\"%1\"").arg(3181161784712000 + m_serial));
    event.insert("updated", QDateTime::fromSecsSinceEpoch(1714521600 + m_serial, QTimeZone::utc()).toString(Qt::ISODateWithMs));
    // A status the event already has, such as cancelled from removeEvent, is kept.
    if (!event.contains("status"))
        event.insert("status", "confirmed");
    return event;
}

void FakeGoogleCalendarServer::putEvent(const QString &calendarID, QJsonObject event)
{
    Calendar &calendar = m_calendars[calendarID];
    const QString id = event.value("id").toString();
    // New ids go to the end of the order list; putting an existing id again, even a cancelled one,
    // keeps its place and revives it, since the record is replaced with cancelled false.
    if (!calendar.events.contains(id))
        calendar.order.append(id);
    const QJsonObject object = stamped(std::move(event));
    calendar.events.insert(id, StoredEvent{object, m_serial, false});
}

void FakeGoogleCalendarServer::removeEvent(const QString &calendarID, const QString &eventID)
{
    // Indexing with [] creates an empty calendar for an unknown id, which then becomes reachable
    // through the events routes; a missing event is ignored.
    auto it = m_calendars[calendarID].events.find(eventID);
    if (it == m_calendars[calendarID].events.end())
        return;
    QJsonObject object = it->object;
    // The record stays, with a fresh stamp, so incremental listings from an earlier token report
    // the deletion.
    object.insert("status", "cancelled");
    it->object = stamped(object);
    it->cancelled = true;
    it->changedAt = m_serial;
}

std::optional<QJsonObject> FakeGoogleCalendarServer::event(const QString &calendarID, const QString &eventID) const
{
    const auto calendar = m_calendars.constFind(calendarID);
    if (calendar == m_calendars.cend())
        return std::nullopt;
    const auto it = calendar->events.constFind(eventID);
    // Cancelled events read as absent here, though getEvent over HTTP still serves them.
    if (it == calendar->events.cend() || it->cancelled)
        return std::nullopt;
    return it->object;
}

qsizetype FakeGoogleCalendarServer::eventCount(const QString &calendarID) const
{
    qsizetype count = 0;
    // value() gives a temporary empty calendar for an unknown id, so the count is zero and nothing
    // is inserted.
    for (const StoredEvent &stored : m_calendars.value(calendarID).events)
        count += stored.cancelled ? 0 : 1;
    return count;
}

void FakeGoogleCalendarServer::expireSyncTokens()
{
    // Any token naming a serial up to the current one is refused from now on, including one issued
    // before the next write: at serial 5 the mark becomes 6, a listing now hands out sync-5, which
    // is refused, and only after a write does sync-6 pass.
    m_expiredBefore = m_serial + 1;
}

void FakeGoogleCalendarServer::setBusy(const QString &calendarID, QList<QPair<QString, QString>> periods)
{
    QJsonArray busy;
    // Start and end strings are stored verbatim; the answer replaces any earlier one for the
    // calendar, including an error set by setFreeBusyError.
    for (const auto &[start, end] : periods)
        busy.append(QJsonObject{{"start", start}, {"end", end}});
    m_freeBusy.insert(calendarID, QJsonObject{{"busy", busy}});
}

void FakeGoogleCalendarServer::setFreeBusyError(const QString &calendarID, const QString &reason)
{
    // The calendar reports an empty busy list beside its error.
    m_freeBusy.insert(calendarID, QJsonObject{{"errors", QJsonArray{QJsonObject{{"domain", "global"}, {"reason", reason}}}},
                                              {"busy", QJsonArray{}}});
}

void FakeGoogleCalendarServer::script(Fault fault)
{
    // Faults keep their order; the earliest matching one answers first.
    m_faults.append(std::move(fault));
}

void FakeGoogleCalendarServer::rateLimit(const QByteArray &method, const QString &path, int times, int status)
{
    // Any status other than 403 yields 429.
    FakeHttpServer::Reply reply = status == 403 ? apiError(403, QStringLiteral("rateLimitExceeded"), QStringLiteral("Rate Limit Exceeded"))
                                                : apiError(429, QStringLiteral("rateLimitExceeded"), QStringLiteral("Too Many Requests"));
    reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    // The empty query list matches any query.
    script({method, path, {}, reply, times});
}

void FakeGoogleCalendarServer::unauthorizedOnce(const QByteArray &method, const QString &path)
{
    // Answers one 401 regardless of the token, since faults are consulted before authentication.
    script({method, path, {}, apiError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials")), 1});
}

std::optional<FakeHttpServer::Reply> FakeGoogleCalendarServer::scripted(const FakeHttpServer::Request &request,
                                                                        const QString &path)
{
    // The first fault matching method, decoded path and every required query item answers; e.g.
    // rateLimit on a path with times 2 answers the next two matching requests, and the third
    // passes through to normal handling.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        if (fault.method != request.method || fault.path != path)
            continue;
        const bool queryMatches = std::all_of(fault.query.cbegin(), fault.query.cend(), [&](const auto &pair) {
            return request.query.hasQueryItem(pair.first)
                   && request.query.queryItemValue(pair.first, QUrl::FullyDecoded) == pair.second;
        });
        if (!queryMatches)
            continue;
        FakeHttpServer::Reply reply = fault.reply;
        // The reply is copied before removal; a fault whose times is zero or less still answers
        // once before it is removed.
        if (--fault.times <= 0)
            m_faults.removeAt(i);
        return reply;
    }
    return std::nullopt;
}

int FakeGoogleCalendarServer::pageSize(const FakeHttpServer::Request &request) const
{
    const int asked = item(request, "maxResults").toInt();
    // Missing or non-positive maxResults falls back to the configured size, and a larger one is
    // capped: 500 against 250 gives 250, 10 gives 10.
    return asked > 0 ? std::min(asked, m_pageSize) : m_pageSize;
}

FakeHttpServer::Reply FakeGoogleCalendarServer::handle(const FakeHttpServer::Request &request)
{
    const QList<QString> segments = pathSegments(request.rawTarget);
    // "", "calendar", "v3", ...
    const QList<QString> rest = segments.mid(3);
    // rest drops the empty segment and the calendar and v3 prefix; path is rebuilt from decoded
    // segments so fault paths are compared in decoded form.
    QString path = QStringLiteral("/calendar/v3");
    for (const QString &segment : rest)
        path += QLatin1Char('/') + segment;
    // Scripted faults answer before the token check, so they apply to unauthenticated requests
    // too.
    if (auto reply = scripted(request, path))
        return *reply;
    const QByteArray authorization = request.header("Authorization");
    // A token check, when set, replaces the single accepted token; without it the header must
    // equal Bearer plus that token byte for byte.
    const bool authorized = m_tokenCheck
        ? authorization.startsWith("Bearer ") && m_tokenCheck(QString::fromUtf8(authorization.mid(7)))
        : authorization == "Bearer " + m_acceptedToken.toUtf8();
    if (!authorized)
        return apiError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));

    if (request.method == "GET" && rest == QList<QString>{"users", "me", "calendarList"})
        return calendarList(request);
    if (request.method == "POST" && rest == QList<QString>{"freeBusy"})
        return freeBusy(request);
    // Events routes need events at index 2: three segments is the collection, four is one event;
    // an unknown calendar gives 404 before method matching, and any other shape or method falls
    // through to the final 404.
    if (rest.size() >= 3 && rest[0] == QLatin1String("calendars") && rest[2] == QLatin1String("events")) {
        const QString calendarID = rest[1];
        if (!m_calendars.contains(calendarID))
            return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
        if (rest.size() == 3 && request.method == "GET")
            return listEvents(calendarID, request);
        if (rest.size() == 3 && request.method == "POST")
            return insertEvent(calendarID, request);
        if (rest.size() == 4 && request.method == "GET")
            return getEvent(calendarID, rest[3]);
        if (rest.size() == 4 && request.method == "PATCH")
            return patchEvent(calendarID, rest[3], request);
        if (rest.size() == 4 && request.method == "DELETE")
            return deleteEvent(calendarID, rest[3], request);
    }
    return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
}

FakeHttpServer::Reply FakeGoogleCalendarServer::calendarList(const FakeHttpServer::Request &request)
{
    // Page tokens are offsets after a five-character prefix, matching the list-N tokens issued
    // below; with 5 entries and size 2 the pages give list-2, then list-4, then the last page gets
    // the fixed sync token.
    const int offset = hasItem(request, "pageToken") ? item(request, "pageToken").mid(5).toInt() : 0;
    const int size = pageSize(request);
    QJsonArray items;
    for (int i = offset; i < m_calendarList.size() && i < offset + size; ++i)
        items.append(m_calendarList[i]);
    QJsonObject page{{"kind", "calendar#calendarList"}, {"etag", "\"p1\""}, {"items", items}};
    if (offset + size < m_calendarList.size())
        page.insert("nextPageToken", QStringLiteral("list-%1").arg(offset + size));
    else
        page.insert("nextSyncToken", QStringLiteral("calendar-list-sync"));
    return json(200, page);
}

FakeHttpServer::Reply FakeGoogleCalendarServer::listEvents(const QString &calendarID, const FakeHttpServer::Request &request)
{
    const Calendar &calendar = m_calendars[calendarID];
    std::optional<qint64> since;
    // A sync token must read sync-N with N a number not below the expiry mark; a token without the
    // prefix leaves ok false and also gets 410, which tells the client to resync fully.
    if (hasItem(request, "syncToken")) {
        const QString token = item(request, "syncToken");
        bool ok = false;
        const qint64 serial = token.startsWith(QLatin1String("sync-")) ? token.mid(5).toLongLong(&ok) : 0;
        if (!ok || serial < m_expiredBefore)
            return apiError(410, QStringLiteral("fullSyncRequired"),
                            QStringLiteral("Sync token is no longer valid, a full sync is required."));
        since = serial;
    }
    // A page token carries the offset and the moment the listing began, so later pages list the
    // same items even when events change in between.
    qint64 snapshot = m_serial;
    int offset = 0;
    // The token must be offset:snapshot, anything else is 400; the snapshot from the first page
    // replaces the current serial on later ones.
    if (hasItem(request, "pageToken")) {
        const QList<QString> parts = item(request, "pageToken").split(QLatin1Char(':'));
        if (parts.size() != 2)
            return apiError(400, QStringLiteral("invalid"), QStringLiteral("Invalid page token"));
        offset = parts[0].toInt();
        snapshot = parts[1].toLongLong();
    }
    // An incremental listing always includes deletions, whatever showDeleted says.
    const bool showDeleted = item(request, "showDeleted") == QLatin1String("true") || since;
    const auto timeMin = hasItem(request, "timeMin") ? std::optional(QDateTime::fromString(item(request, "timeMin"), Qt::ISODate)) : std::nullopt;
    const auto timeMax = hasItem(request, "timeMax") ? std::optional(QDateTime::fromString(item(request, "timeMax"), Qt::ISODate)) : std::nullopt;

    QList<QJsonObject> all;
    for (const QString &id : calendar.order) {
        const StoredEvent &stored = calendar.events[id];
        // Only changes in (since, snapshot] are listed; e.g. token sync-4 on a page with snapshot
        // 7 lists events stamped 5 through 7.
        if (stored.changedAt > snapshot || (since && stored.changedAt <= *since))
            continue;
        if (stored.cancelled) {
            if (showDeleted)
                all.append(cancelledStub(stored.object));
            continue;
        }
        // The window applies only when both bounds are given and keeps events that overlap it,
        // start before timeMax and end after timeMin; cancelled stubs bypass the window.
        if (timeMin && timeMax) {
            const auto start = instant(stored.object.value("start"));
            const auto end = instant(stored.object.value("end"));
            if (!start || !end || !(*start < *timeMax && *end > *timeMin))
                continue;
        }
        all.append(stored.object);
    }

    const int size = pageSize(request);
    QJsonArray items;
    for (int i = offset; i < all.size() && i < offset + size; ++i)
        items.append(all[i]);
    // The time zone comes from the last matching calendar-list entry that has one, defaulting to
    // UTC.
    QString timeZone = QStringLiteral("UTC");
    for (const QJsonObject &entry : m_calendarList)
        if (entry.value("id").toString() == calendarID && entry.contains("timeZone"))
            timeZone = entry.value("timeZone").toString();
    QJsonObject page{{"kind", "calendar#events"}, {"summary", calendarID}, {"timeZone", timeZone}, {"items", items}};
    // A sync token is issued only on the last page and only without timeMin, and it names the
    // snapshot, so the next incremental call starts after everything this listing could see.
    if (offset + size < all.size())
        page.insert("nextPageToken", QStringLiteral("%1:%2").arg(offset + size).arg(snapshot));
    else if (!timeMin)
        page.insert("nextSyncToken", QStringLiteral("sync-%1").arg(snapshot));
    return json(200, page);
}

FakeHttpServer::Reply FakeGoogleCalendarServer::getEvent(const QString &calendarID, const QString &eventID)
{
    // Unlike event(), a cancelled record is served here with its cancelled status rather than 404.
    const auto it = m_calendars[calendarID].events.constFind(eventID);
    if (it == m_calendars[calendarID].events.cend())
        return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    return json(200, it->object);
}

FakeHttpServer::Reply FakeGoogleCalendarServer::insertEvent(const QString &calendarID, const FakeHttpServer::Request &request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    // Both a JSON object body and an exact application/json Content-Type are required; a value
    // with a charset suffix fails the comparison.
    if (!body.isObject() || request.header("Content-Type") != "application/json")
        return apiError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    QJsonObject event = body.object();
    if (!event.contains("id"))
        event.insert("id", QStringLiteral("generated%1").arg(m_serial + 1));
    const QString id = event.value("id").toString();
    // The duplicate check counts cancelled records too, so an id stays taken for POST after its
    // event is deleted.
    if (m_calendars[calendarID].events.contains(id))
        return apiError(409, QStringLiteral("duplicate"), QStringLiteral("The requested identifier already exists."));
    // Conference data is replaced by a fixed hangoutLink only when the request asks for
    // conferenceDataVersion 1; otherwise it is stored as sent.
    if (event.contains("conferenceData") && item(request, "conferenceDataVersion") == QLatin1String("1")) {
        event.insert("hangoutLink", QStringLiteral("https://meet.google.com/abc-defg-hij"));
        event.remove("conferenceData");
    }
    putEvent(calendarID, event);
    // putEvent has just stored this id uncancelled, so event() finds it.
    return json(200, *this->event(calendarID, id));
}

FakeHttpServer::Reply FakeGoogleCalendarServer::patchEvent(const QString &calendarID, const QString &eventID,
                                                           const FakeHttpServer::Request &request)
{
    Calendar &calendar = m_calendars[calendarID];
    const auto it = calendar.events.find(eventID);
    // A cancelled event cannot be patched and answers 404.
    if (it == calendar.events.end() || it->cancelled)
        return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    const QByteArray ifMatch = request.header("If-Match");
    // If-Match is optional; when present it must equal the stored etag including its quotes.
    if (!ifMatch.isEmpty() && QString::fromUtf8(ifMatch) != it->object.value("etag").toString())
        return apiError(412, QStringLiteral("conditionNotMet"), QStringLiteral("Precondition Failed"));
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject())
        return apiError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    QJsonObject merged = it->object;
    const QJsonObject changes = body.object();
    // The merge is top-level only: a JSON null removes the member and any other value replaces it
    // whole, so nested objects are not merged.
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
        if (change.value().isNull())
            merged.remove(change.key());
        else
            merged.insert(change.key(), change.value());
    }
    it->object = stamped(merged);
    // stamped has already advanced the serial, so changedAt names this patch.
    it->changedAt = m_serial;
    return json(200, it->object);
}

FakeHttpServer::Reply FakeGoogleCalendarServer::deleteEvent(const QString &calendarID, const QString &eventID,
                                                            const FakeHttpServer::Request &request)
{
    Calendar &calendar = m_calendars[calendarID];
    const auto it = calendar.events.find(eventID);
    if (it == calendar.events.end())
        return apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    // A second delete answers 410 rather than 404, because the cancelled record remains.
    if (it->cancelled)
        return apiError(410, QStringLiteral("deleted"), QStringLiteral("Resource has been deleted"));
    const QByteArray ifMatch = request.header("If-Match");
    if (!ifMatch.isEmpty() && QString::fromUtf8(ifMatch) != it->object.value("etag").toString())
        return apiError(412, QStringLiteral("conditionNotMet"), QStringLiteral("Precondition Failed"));
    removeEvent(calendarID, eventID);
    return FakeHttpServer::Reply{204, {}, {}};
}

FakeHttpServer::Reply FakeGoogleCalendarServer::freeBusy(const FakeHttpServer::Request &request)
{
    // An unparsable body yields an empty object and so an empty calendars map; timeMin and timeMax
    // are echoed back unchanged.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QJsonObject calendars;
    for (const QJsonValue &entry : body.value("items").toArray()) {
        const QString id = entry.toObject().value("id").toString();
        // A set answer wins, a known calendar with none is free, and an unknown id gets a notFound
        // error entry.
        if (m_freeBusy.contains(id))
            calendars.insert(id, m_freeBusy.value(id));
        else if (m_calendars.contains(id))
            calendars.insert(id, QJsonObject{{"busy", QJsonArray{}}});
        else
            calendars.insert(id, QJsonObject{{"errors", QJsonArray{QJsonObject{{"domain", "global"}, {"reason", "notFound"}}}},
                                             {"busy", QJsonArray{}}});
    }
    return json(200, QJsonObject{{"kind", "calendar#freeBusy"},
                                 {"timeMin", body.value("timeMin")},
                                 {"timeMax", body.value("timeMax")},
                                 {"calendars", calendars}});
}
