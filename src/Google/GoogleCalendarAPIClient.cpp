/*
 * Calls the Google Calendar REST API and turns its replies into DTOs or GoogleCalendarAPIError.
 * Each endpoint copies the client into its coroutine frame, builds a URL with makeRequest and
 * sends it through successfulData. That method adds the bearer token, asks for a new token once
 * after a 401, backs off on rate limits and retryable backend errors, and maps the remaining
 * statuses to error kinds. The static decoders reject a malformed page as invalidResponse but
 * count each malformed item as skipped. The token provider, transport, delay and jitter are
 * injected, and the delay and jitter have defaults.
 */
#include "Google/GoogleCalendarAPIClient.h"

#include "Google/GoogleAccessTokenProvider.h"
#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleEndpoints.h"
#include "Google/GoogleLog.h"
#include "Platform/HTTPTransport.h"
#include "Support/AsyncSleep.h"
#include "Support/DateCodec.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

using Kind = GoogleCalendarAPIError::Kind;

GoogleCalendarAPIError invalidResponse()
{
    return GoogleCalendarAPIError(Kind::invalidResponse);
}

// Parse errors become invalidResponse, so callers only ever see one error kind for a bad body.
JsonDocument parseBody(const QByteArray &body)
{
    try {
        return JsonDocument::parse(body);
    } catch (const JsonDecodeError &) {
        throw invalidResponse();
    }
}

// Absent and non-string values both give nullopt; a number under the key reads as missing.
std::optional<QString> stringMember(const JsonObject &object, std::string_view key)
{
    const auto value = object.optional(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

// The list under "items": absent means no items; present and not a list (null included) fails.
std::optional<JsonArray> pageItems(const JsonObject &object)
{
    if (!object.containsKey("items"))
        return std::nullopt;
    const JsonValue items = JsonValue(object.raw()["items"].value_unsafe());
    if (!items.isArray())
        throw invalidResponse();
    return items.toArray();
}

// Blank or whitespace-only ids such as " " count as missing.
bool isUsableID(const std::optional<QString> &id)
{
    return id && !id->trimmed().isEmpty();
}

// An absent reason never matches.
bool isOneOf(const std::optional<QString> &reason, std::initializer_list<const char *> reasons)
{
    if (!reason)
        return false;
    return std::any_of(reasons.begin(), reasons.end(), [&](const char *r) { return *reason == QLatin1String(r); });
}

// With ids "a" and "b" the body is {"timeMin":…,"timeMax":…,"timeZone":<zone
// id>,"items":[{"id":"a"},{"id":"b"}]}.
QByteArray freeBusyBody(const QList<QString> &calendarIDs, Date timeMin, Date timeMax, const QTimeZone &timeZone)
{
    JsonWriter writer;
    writer.beginObject();
    writer.field("timeMin", DateCodec::formatISO8601(timeMin));
    writer.field("timeMax", DateCodec::formatISO8601(timeMax));
    writer.field("timeZone", QString::fromUtf8(timeZone.id()));
    writer.key("items");
    writer.beginArray();
    for (const QString &id : calendarIDs) {
        writer.beginObject();
        writer.field("id", id);
        writer.endObject();
    }
    writer.endArray();
    writer.endObject();
    return writer.take();
}

void setJSONBody(HTTPRequest &request, QByteArray body)
{
    request.body = std::move(body);
    request.setHeader("Content-Type", "application/json");
}

// Passed by name: g++ 12 mishandles braced temporaries in co_await operands.
const QSet<int> kNoOtherSuccess;

} // namespace

// Defaults: an empty apiRoot takes the current endpoints' Calendar root, and jitter is drawn from
// Qt's global generator in [0, 1).
GoogleCalendarAPIClient::GoogleCalendarAPIClient(std::shared_ptr<GoogleAccessTokenProviding> tokenProvider,
                                                 std::shared_ptr<HTTPTransport> transport, RetryDelay retryDelay,
                                                 Jitter jitter, QUrl apiRoot)
    : m_tokenProvider(std::move(tokenProvider)),
      m_transport(std::move(transport)),
      m_retryDelay(retryDelay ? std::move(retryDelay) : RetryDelay([](double seconds, std::stop_token stop) {
          // Seconds are rounded to whole milliseconds: 1.5 gives 1500 ms and 0.0004 gives 0 ms.
          return sleepFor(std::chrono::milliseconds(static_cast<qint64>(std::llround(seconds * 1000))), std::move(stop));
      })),
      m_jitter(jitter ? std::move(jitter) : Jitter([] { return QRandomGenerator::global()->generateDouble(); })),
      m_apiRoot(apiRoot.isEmpty() ? GoogleEndpoints::current().calendarAPIRoot : std::move(apiRoot))
{
}

// ---- Requests ----

QByteArray GoogleCalendarAPIClient::percentEncoded(const QString &text)
{
    // Qt leaves exactly the unreserved characters (ASCII letters, digits, "-._~") unencoded.
    return QUrl::toPercentEncoding(text);
}

HTTPRequest GoogleCalendarAPIClient::makeRequest(const QUrl &apiRoot, const QList<QString> &pathSegments,
                                                 const QueryItems &query)
{
    if (!apiRoot.isValid() || apiRoot.isRelative() || apiRoot.host().isEmpty())
        throw invalidResponse();
    QByteArray text = apiRoot.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Every trailing slash is removed, so appending "/segment" never produces "//".
    while (text.endsWith('/'))
        text.chop(1);
    for (const QString &segment : pathSegments) {
        // A dot segment would climb out of the calendar path; an empty one names nothing.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw invalidResponse();
        text += '/' + percentEncoded(segment);
    }
    for (qsizetype i = 0; i < query.size(); ++i)
        text += (i == 0 ? '?' : '&') + percentEncoded(query[i].first) + '=' + percentEncoded(query[i].second);

    HTTPRequest request;
    // An encoded text that strict parsing refuses fails here instead of being sent.
    request.url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!request.url.isValid())
        throw invalidResponse();
    request.method = "GET";
    // GET and a 60 s timeout are defaults; the endpoints overwrite method and body as needed.
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Accept", "application/json");
    return request;
}

// ---- Replies ----

std::optional<QString> GoogleCalendarAPIClient::errorReason(const QByteArray &body)
{
    // Reads Google's error shape {"error":{"errors":[{"reason":…}]}} and returns the first reason
    // that is not blank after trimming. A non-object entry ends the search with nullopt. Any body
    // that is not JSON also gives nullopt, because error replies may carry anything.
    try {
        const JsonDocument document = JsonDocument::parse(body);
        if (!document.root().isObject())
            return std::nullopt;
        const auto error = document.root().toObject().optional("error");
        if (!error || !error->isObject())
            return std::nullopt;
        const auto errors = error->toObject().optional("errors");
        if (!errors || !errors->isArray())
            return std::nullopt;
        for (const simdjson::dom::element element : errors->toArray()) {
            const JsonValue entry(element);
            if (!entry.isObject())
                return std::nullopt;
            if (const auto reason = stringMember(entry.toObject(), "reason")) {
                const QString trimmed = reason->trimmed();
                if (!trimmed.isEmpty())
                    return trimmed;
            }
        }
    } catch (const JsonDecodeError &) {
    }
    return std::nullopt;
}

// The page as a whole must be a JSON object. Each item is then routed on its own: a non-object, a
// decode error or an unusable id adds to skippedItemCount, and a cancelled item adds its id to
// deletedEventIDs. One bad item therefore never fails the page.
GoogleEventPage GoogleCalendarAPIClient::decodeEventPage(const QByteArray &body)
{
    const JsonDocument document = parseBody(body);
    if (!document.root().isObject())
        throw invalidResponse();
    const JsonObject object = document.root().toObject();

    GoogleEventPage page;
    if (const auto items = pageItems(object)) {
        page.events.reserve(static_cast<qsizetype>(items->size()));
        for (const simdjson::dom::element element : *items) {
            const JsonValue item(element);
            if (!item.isObject()) {
                ++page.skippedItemCount;
                continue;
            }
            const JsonObject itemObject = item.toObject();
            // An absent or non-string status does not match, so such an item is decoded as a live
            // event.
            if (stringMember(itemObject, "status") == QLatin1String("cancelled")) {
                // A deleted event arrives as little more than its id; it never becomes an event.
                const auto id = stringMember(itemObject, "id");
                if (isUsableID(id))
                    page.deletedEventIDs.append(id->trimmed());
                else
                    ++page.skippedItemCount;
                continue;
            }
            try {
                GoogleEventDTO event = GoogleEventDTO::fromJson(item);
                if (!isUsableID(event.id)) {
                    ++page.skippedItemCount;
                    continue;
                }
                page.events.append(std::move(event));
            } catch (const JsonDecodeError &) {
                ++page.skippedItemCount;
            }
        }
    }
    // The page and sync tokens are kept as sent, untrimmed. A non-string token becomes absent,
    // which ends paging.
    page.nextPageToken = stringMember(object, "nextPageToken");
    page.nextSyncToken = stringMember(object, "nextSyncToken");
    // A blank timeZone leaves page.timeZone unset.
    if (const auto zone = stringMember(object, "timeZone")) {
        const QString trimmed = zone->trimmed();
        if (!trimmed.isEmpty())
            page.timeZone = trimmed;
    }
    return page;
}

// Non-objects are thrown into the same catch as decode errors, so every bad entry ends up as one
// skipped count.
GoogleCalendarListPage GoogleCalendarAPIClient::decodeCalendarListPage(const QByteArray &body)
{
    const JsonDocument document = parseBody(body);
    if (!document.root().isObject())
        throw invalidResponse();
    const JsonObject object = document.root().toObject();

    GoogleCalendarListPage page;
    if (const auto items = pageItems(object)) {
        for (const simdjson::dom::element element : *items) {
            const JsonValue item(element);
            try {
                if (!item.isObject())
                    throw JsonDecodeError(JsonDecodeError::Kind::typeMismatch, QString());
                GoogleCalendarListEntryDTO entry = GoogleCalendarListEntryDTO::fromJson(item);
                if (!isUsableID(entry.id)) {
                    ++page.skippedItemCount;
                    continue;
                }
                page.entries.append(std::move(entry));
            } catch (const JsonDecodeError &) {
                ++page.skippedItemCount;
            }
        }
    }
    page.nextPageToken = stringMember(object, "nextPageToken");
    return page;
}

// A body that does not decode, or that decodes without a usable id, fails the whole call as
// invalidResponse.
GoogleEventDTO GoogleCalendarAPIClient::decodeEvent(const QByteArray &body)
{
    const JsonDocument document = parseBody(body);
    GoogleEventDTO event;
    try {
        event = GoogleEventDTO::fromJson(document.root());
    } catch (const JsonDecodeError &) {
        throw invalidResponse();
    }
    if (!isUsableID(event.id))
        throw invalidResponse();
    return event;
}

// ---- Sending ----

QCoro::Task<QString> GoogleCalendarAPIClient::accessToken(std::optional<QString> rejectedAccessToken,
                                                          std::stop_token stop) const
{
    // Cancellation and API errors pass through unchanged. A provider reconnectRequired becomes
    // reconnectRequired, and any other provider kind becomes authorizationFailure after only its
    // case name is logged. Every other exception, and a blank token, also becomes
    // authorizationFailure.
    QString token;
    try {
        token = co_await m_tokenProvider->accessToken(rejectedAccessToken, stop);
    } catch (const CancellationError &) {
        throw;
    } catch (const GoogleCalendarAPIError &) {
        throw;
    } catch (const GoogleAccessTokenProviderError &error) {
        qCCritical(sorvelSyncLog, "Token provider failed: %s", qPrintable(error.caseName()));
        throw GoogleCalendarAPIError(error.kind() == GoogleAccessTokenProviderError::Kind::reconnectRequired
                                         ? Kind::reconnectRequired
                                         : Kind::authorizationFailure);
    } catch (...) {
        throw GoogleCalendarAPIError(Kind::authorizationFailure);
    }
    if (token.trimmed().isEmpty())
        throw GoogleCalendarAPIError(Kind::authorizationFailure);
    co_return token;
}

QCoro::Task<QByteArray> GoogleCalendarAPIClient::successfulData(HTTPRequest request, Operation operation,
                                                                QSet<int> additionalSuccessStatusCodes,
                                                                bool allowsBackendRetry, std::stop_token stop) const
{
    // One token is fetched before the loop. After that only a 401 replaces it.
    QString token = co_await accessToken(std::nullopt, stop);
    // attempt counts back-offs only; the single 401 retry does not consume one.
    int attempt = 1;
    bool reauthorized = false;
    for (;;) {
        // Checked before every send, including the one after a back-off delay.
        throwIfCancelled(stop);
        // The request is copied each time because the transport takes it by move and the
        // Authorization header changes after a 401.
        HTTPRequest attemptRequest = request;
        attemptRequest.setHeader("Authorization", "Bearer " + token.toUtf8());

        HTTPResponse response;
        try {
            response = co_await m_transport->data(std::move(attemptRequest), stop);
        } catch (const CancellationError &) {
            throw;
        } catch (...) {
            throwIfCancelled(stop);
            throw GoogleCalendarAPIError(Kind::transportFailure);
        }

        const int status = response.statusCode;
        // The extra success codes let deleteEvent treat 404 and 410 as done. Their body is
        // returned like any other.
        if ((status >= 200 && status <= 299) || additionalSuccessStatusCodes.contains(status))
            co_return std::move(response.body);
        // 412 comes from an If-Match etag that no longer matches.
        if (status == 412)
            throw GoogleCalendarAPIError(Kind::preconditionFailed);
        // 410 means an expired sync token only for incremental sync; otherwise it is a plain HTTP
        // failure.
        if (status == 410) {
            if (operation == Operation::incrementalSync)
                throw GoogleCalendarAPIError(Kind::syncTokenExpired);
            throw GoogleCalendarAPIError::httpFailure(status);
        }
        // The refused token is passed to the provider so it refreshes only if that token is still
        // current. A second 401 ends as unauthorized.
        if (status == 401) {
            if (reauthorized)
                throw GoogleCalendarAPIError(Kind::unauthorized);
            token = co_await accessToken(token, stop);
            reauthorized = true;
            continue;
        }

        const std::optional<QString> reason = errorReason(response.body);
        bool backOff = false;
        // 429, or a 403 carrying a rate-limit reason, backs off until attempt reaches
        // kMaximumAttempts and then fails as rateLimited.
        if (status == 429 || (status == 403 && isOneOf(reason, {"rateLimitExceeded", "userRateLimitExceeded"}))) {
            if (attempt >= kMaximumAttempts)
                throw GoogleCalendarAPIError(Kind::rateLimited);
            backOff = true;
        } else if (status == 403) {
            if (isOneOf(reason, {"insufficientPermissions", "insufficient_scope"}))
                throw GoogleCalendarAPIError(Kind::insufficientScope);
            if (isOneOf(reason, {"dailyLimitExceeded", "quotaExceeded"}))
                throw GoogleCalendarAPIError(Kind::quotaExceeded);
            throw GoogleCalendarAPIError(Kind::permissionDenied);
        } else if (status == 500 && allowsBackendRetry && reason == QLatin1String("backendError")
                   && attempt < kMaximumAttempts) {
            backOff = true;
        }
        if (!backOff)
            throw GoogleCalendarAPIError::httpFailure(status);

        const double jitter = m_jitter();
        // factor lies in [0.5, 1]: jitter ≤ 0 gives 0.5 and values above 1 are clamped. The delay
        // is 2^(attempt−1)·factor. For example attempt 1 with jitter 0.4 waits 0.7 s, and attempt
        // 3 with jitter 1 waits 4 s.
        const double factor = jitter > 0 ? 0.5 + 0.5 * std::min(jitter, 1.0) : 0.5;
        const double delay = std::ldexp(1.0, attempt - 1) * factor;
        // A failed wait other than cancellation is reported as transportFailure.
        bool waitFailed = false;
        try {
            co_await m_retryDelay(delay, stop);
        } catch (const CancellationError &) {
            throw;
        } catch (...) {
            waitFailed = true;
        }
        if (waitFailed)
            throw GoogleCalendarAPIError(Kind::transportFailure);
        ++attempt;
    }
}

QCoro::Task<GoogleEventPage> GoogleCalendarAPIClient::fetchEventPage(HTTPRequest request, Operation operation,
                                                                     std::stop_token stop) const
{
    // Shared by both listEvents overloads; backend errors may be retried.
    const QByteArray body = co_await successfulData(std::move(request), operation, kNoOtherSuccess, true, stop);
    co_return decodeEventPage(body);
}

// ---- Endpoints ----

QCoro::Task<GoogleCalendarListPage> GoogleCalendarAPIClient::listCalendars(std::optional<QString> pageToken,
                                                                           std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this; // the caller's client may not outlive the call
    // kPageSize is sent as maxResults on every list call.
    QueryItems query{{QString::fromLatin1("maxResults"), QString::number(kPageSize)}};
    if (pageToken)
        query.append({QString::fromLatin1("pageToken"), *pageToken});
    HTTPRequest request = makeRequest(
        self.m_apiRoot, {QString::fromLatin1("users"), QString::fromLatin1("me"), QString::fromLatin1("calendarList")},
        query);
    const QByteArray body = co_await self.successfulData(std::move(request), Operation::read, kNoOtherSuccess, true, stop);
    co_return decodeCalendarListPage(body);
}

QCoro::Task<GoogleEventPage> GoogleCalendarAPIClient::listEvents(QString calendarID, std::optional<QString> syncToken,
                                                                 std::optional<QString> pageToken,
                                                                 std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    // showDeleted brings back cancelled events so the decoder can report them in deletedEventIDs.
    // singleEvents expands recurring events into instances.
    QueryItems query{{QString::fromLatin1("maxResults"), QString::number(kPageSize)},
                     {QString::fromLatin1("showDeleted"), QString::fromLatin1("true")},
                     {QString::fromLatin1("singleEvents"), QString::fromLatin1("true")}};
    if (syncToken)
        query.append({QString::fromLatin1("syncToken"), *syncToken});
    if (pageToken)
        query.append({QString::fromLatin1("pageToken"), *pageToken});
    HTTPRequest request =
        makeRequest(self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events")}, query);
    // A sync token marks the call incremental, so a 410 surfaces as syncTokenExpired.
    co_return co_await self.fetchEventPage(std::move(request), syncToken ? Operation::incrementalSync : Operation::read,
                                           stop);
}

QCoro::Task<GoogleEventPage> GoogleCalendarAPIClient::listEvents(QString calendarID, Date timeMin, Date timeMax,
                                                                 std::optional<QString> pageToken,
                                                                 std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    // An empty or inverted range, for example timeMin equal to timeMax, is refused before any
    // request is sent.
    if (!(timeMax > timeMin))
        throw invalidResponse();
    QueryItems query{{QString::fromLatin1("maxResults"), QString::number(kPageSize)},
                     {QString::fromLatin1("singleEvents"), QString::fromLatin1("true")},
                     {QString::fromLatin1("timeMin"), DateCodec::formatISO8601(timeMin)},
                     {QString::fromLatin1("timeMax"), DateCodec::formatISO8601(timeMax)}};
    if (pageToken)
        query.append({QString::fromLatin1("pageToken"), *pageToken});
    HTTPRequest request =
        makeRequest(self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events")}, query);
    co_return co_await self.fetchEventPage(std::move(request), Operation::read, stop);
}

QCoro::Task<GoogleEventDTO> GoogleCalendarAPIClient::getEvent(QString calendarID, QString eventID,
                                                              std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    HTTPRequest request = makeRequest(
        self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events"), eventID}, {});
    const QByteArray body = co_await self.successfulData(std::move(request), Operation::read, kNoOtherSuccess, true, stop);
    co_return decodeEvent(body);
}

QCoro::Task<GoogleEventDTO> GoogleCalendarAPIClient::insertEvent(QString calendarID, GoogleEventInsertDTO event,
                                                                 std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    // conferenceDataVersion=1 is added only when the event carries conference data.
    QueryItems query{{QString::fromLatin1("sendUpdates"), QString::fromLatin1("all")}};
    if (event.conferenceData)
        query.append({QString::fromLatin1("conferenceDataVersion"), QString::fromLatin1("1")});
    HTTPRequest request =
        makeRequest(self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events")}, query);
    request.method = "POST";
    setJSONBody(request, encodeJson(event));

    // Backend retry is off for inserts. A 409, a 5xx, an invalid reply or a transport failure
    // leave it unknown whether Google stored the event. In those cases the event is fetched by the
    // id it was sent with, and any getEvent error, such as a 404, reaches the caller.
    std::optional<GoogleEventDTO> inserted;
    try {
        const QByteArray body =
            co_await self.successfulData(std::move(request), Operation::insert, kNoOtherSuccess, false, stop);
        inserted = decodeEvent(body);
    } catch (const GoogleCalendarAPIError &error) {
        // The insert may have reached Google although its answer did not reach us.
        const bool uncertain = (error.kind() == Kind::httpFailure
                                && (error.statusCode() == 409 || (error.statusCode() >= 500 && error.statusCode() <= 599)))
                               || error.kind() == Kind::invalidResponse || error.kind() == Kind::transportFailure;
        if (!uncertain)
            throw;
    }
    if (inserted)
        co_return std::move(*inserted);
    co_return co_await self.getEvent(calendarID, event.id, stop);
}

QCoro::Task<GoogleEventDTO> GoogleCalendarAPIClient::updateEvent(QString calendarID, QString eventID,
                                                                 GoogleEventPatchDTO patch, std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    QueryItems query;
    // sendUpdates is sent only when the patch touches a field guests can see.
    if (patch.carriesGuestVisibleField())
        query.append({QString::fromLatin1("sendUpdates"), QString::fromLatin1("all")});
    if (patch.conferenceData.isCarried())
        query.append({QString::fromLatin1("conferenceDataVersion"), QString::fromLatin1("1")});
    HTTPRequest request = makeRequest(
        self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events"), eventID}, query);
    request.method = "PATCH";
    setJSONBody(request, encodeJson(patch));
    // A trimmed, non-blank etag makes a concurrent change fail as preconditionFailed. A blank etag
    // sends no If-Match header.
    if (patch.etag && !patch.etag->trimmed().isEmpty())
        request.setHeader("If-Match", patch.etag->trimmed().toUtf8());
    const QByteArray body = co_await self.successfulData(std::move(request), Operation::update, kNoOtherSuccess, false, stop);
    co_return decodeEvent(body);
}

QCoro::Task<void> GoogleCalendarAPIClient::deleteEvent(QString calendarID, QString eventID, std::optional<QString> etag,
                                                       std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    HTTPRequest request =
        makeRequest(self.m_apiRoot, {QString::fromLatin1("calendars"), calendarID, QString::fromLatin1("events"), eventID},
                    {{QString::fromLatin1("sendUpdates"), QString::fromLatin1("all")}});
    request.method = "DELETE";
    if (etag && !etag->trimmed().isEmpty())
        request.setHeader("If-Match", etag->trimmed().toUtf8());
    // An event that is already gone counts as deleted.
    const QSet<int> goneIsDeleted{404, 410};
    co_await self.successfulData(std::move(request), Operation::delete_, goneIsDeleted, true, stop);
}

QCoro::Task<GoogleFreeBusyResponseDTO> GoogleCalendarAPIClient::freeBusy(QList<QString> calendarIDs, Date timeMin,
                                                                         Date timeMax, QTimeZone timeZone,
                                                                         std::stop_token stop) const
{
    const GoogleCalendarAPIClient self = *this;
    // Same range rule as listEvents: timeMax must be after timeMin.
    if (!(timeMax > timeMin))
        throw invalidResponse();
    HTTPRequest request = makeRequest(self.m_apiRoot, {QString::fromLatin1("freeBusy")}, {});
    request.method = "POST";
    setJSONBody(request, freeBusyBody(calendarIDs, timeMin, timeMax, timeZone));
    const QByteArray body = co_await self.successfulData(std::move(request), Operation::read, kNoOtherSuccess, true, stop);

    GoogleFreeBusyResponseDTO reply;
    try {
        const JsonDocument document = parseBody(body);
        reply = GoogleFreeBusyResponseDTO::fromJson(document.root());
    } catch (const JsonDecodeError &) {
        throw invalidResponse();
    }
    // Every requested calendar must come back with a busy list and no errors. One missing or
    // failed calendar fails the whole call as partialFreeBusyFailure.
    for (const QString &id : calendarIDs) {
        const auto entry = reply.calendars.constFind(id);
        if (entry == reply.calendars.cend() || !entry->busy || (entry->errors && !entry->errors->isEmpty()))
            throw GoogleCalendarAPIError(Kind::partialFreeBusyFailure);
    }
    co_return reply;
}
