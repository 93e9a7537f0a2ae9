/*
 * Runs a loopback HTTP fake of the identity, cloud, document and meeting AI back ends on
 * FakeHttpServer. The constructor registers every route on m_http, and each handler reads and
 * changes members of this object. Users, tokens, schedules, runs, documents and the device-login
 * flow therefore persist across requests for the server's lifetime. Identity routes check the API
 * key in the query, and the other routes go through authorise, which accepts the owner key or an
 * id token issued by sign-in, sign-up or refresh. Tests seed state through addUser, putSchedule
 * and putDocument and read requests, schedules and documents back through the accessors.
 */
#include "FakeCloudServer.h"

#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingSupportReport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

#include <QStringList>

namespace {

// Produces a JSON string literal for text, escaped by JsonWriter; handlers build their replies by
// concatenating such pieces.
QByteArray quoted(const QString &text)
{
    QByteArray out;
    JsonWriter::appendEscaped(out, text.toStdString());
    return out;
}

// Revision and updatedAt are written as numbers; body is already JSON text, so it is spliced in
// unescaped, and it is left out entirely when absent, as for deleted documents.
QByteArray documentJson(const FakeCloudServer::Document &document)
{
    QByteArray out = "{\"id\":" + quoted(document.id) + ",\"revision\":" + QByteArray::number(document.revision)
                     + ",\"deleted\":" + (document.deleted ? "true" : "false")
                     + ",\"updatedAt\":" + JsonWriter::formatNumber(document.updatedAt);
    if (document.body)
        out += ",\"body\":" + *document.body;
    return out + "}";
}

} // namespace

FakeCloudServer::FakeCloudServer(quint16 port) : m_http(nullptr, port)
{
    installIdentity();
    installCloud();
    installDocuments();
    installMeetingAI();
}

QString FakeCloudServer::endpoint() const
{
    return m_http.baseUrl().toString();
}

// Starts from the production hosts and points the cloud endpoint and both identity origins at this
// server; every other field keeps its production value.
ServiceHosts FakeCloudServer::hosts() const
{
    ServiceHosts hosts = ServiceHosts::production();
    hosts.cloudEndpoint = endpoint();
    hosts.identityOrigin = endpoint();
    hosts.tokenOrigin = endpoint();
    return hosts;
}

void FakeCloudServer::addUser(const QString &email, const QString &password, const QString &userID,
                              const QStringList &capabilities)
{
    m_users.append(User{email, password, userID, capabilities});
}

// Bodies of every POST to one meeting AI operation, in the order m_http recorded them.
QList<QByteArray> FakeCloudServer::meetingAIRequests(const QString &operation) const
{
    QList<QByteArray> out;
    for (const Request &request : m_http.requests("POST", QStringLiteral("/v1/meeting-ai/") + operation))
        out.append(request.body);
    return out;
}

QList<QByteArray> FakeCloudServer::schedules() const
{
    QList<QByteArray> out;
    for (const auto &[id, json] : m_schedules)
        out.append(json);
    return out;
}

// Schedules are keyed by their id in upper case. An existing key is replaced where it stands,
// which keeps the order of first insertion, and a new key is appended.
void FakeCloudServer::putSchedule(const QByteArray &scheduleJson)
{
    const JsonDocument body = JsonDocument::parse(scheduleJson);
    const QString key = UuidText::upper(body.root().toObject().uuid("id"));
    for (auto &[existing, json] : m_schedules)
        if (existing == key) {
            json = scheduleJson;
            return;
        }
    m_schedules.append({key, scheduleJson});
}

void FakeCloudServer::setRunNowOutcome(const QString &status, const QString &output)
{
    m_runNowStatus = status;
    m_runNowOutput = output;
}

// Marks the device login done and clears the issued code, which also stops the account route from
// counting further checks.
void FakeCloudServer::confirmDeviceLogin()
{
    m_chatGPT = {true, QStringLiteral("gpt@example.com"), QStringLiteral("plus")};
    m_loginCodeIssued = false;
}

std::optional<FakeCloudServer::Document> FakeCloudServer::document(const QString &kind, const QString &id) const
{
    const auto documents = m_documents.value(kind);
    const auto it = documents.constFind(id);
    if (it == documents.cend())
        return std::nullopt;
    return *it;
}

void FakeCloudServer::putDocument(const QString &kind, const Document &document)
{
    m_documents[kind][document.id] = document;
}

FakeHttpServer::Reply FakeCloudServer::refused(int status, const QByteArray &message)
{
    return Reply::json(status, "{\"error\":" + quoted(QString::fromUtf8(message)) + "}");
}

// The key must arrive as a query item; it is compared fully decoded, so a percent-encoded key
// still matches.
bool FakeCloudServer::keyMatches(const Request &request) const
{
    return request.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) == m_apiKey;
}

// One counter numbers both tokens: with m_nextToken at 5 the call gives id-5 and refresh-5. Both
// map to the user's id, so authorise and the token route can find the user later.
QString FakeCloudServer::issueTokens(const User &user, QString *refreshToken)
{
    const QString idToken = QStringLiteral("id-%1").arg(m_nextToken);
    *refreshToken = QStringLiteral("refresh-%1").arg(m_nextToken);
    ++m_nextToken;
    m_idTokens.insert(idToken, user.userID);
    m_refreshTokens.insert(*refreshToken, user.userID);
    return idToken;
}

// No caller results for a missing or non-Bearer header, an unknown token, or a token whose user is
// no longer in m_users. The owner key is tried first, and every accepted token is appended to
// m_bearers.
std::optional<FakeCloudServer::Caller> FakeCloudServer::authorise(const Request &request)
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // 7 is the length of the "Bearer " prefix checked above.
    const QString token = QString::fromUtf8(header.mid(7));
    if (m_ownerKey && token == *m_ownerKey) {
        m_bearers.append(token);
        return Caller{true, {}};
    }
    const auto it = m_idTokens.constFind(token);
    if (it == m_idTokens.cend())
        return std::nullopt;
    for (const User &user : m_users)
        if (user.userID == *it) {
            m_bearers.append(token);
            return Caller{false, user};
        }
    return std::nullopt;
}

void FakeCloudServer::installIdentity()
{
    // The config route needs neither key nor caller; it hands out the key that the other identity
    // routes demand.
    m_http.on("GET", QStringLiteral("/v1/config"), [this](const Request &) {
        return Reply::json(200, "{\"apiKey\":" + quoted(m_apiKey) + "}");
    });

    m_http.on("POST", QStringLiteral("/v1/accounts:signInWithPassword"), [this](const Request &request) {
        if (!keyMatches(request))
            return Reply::json(400, R"({"error":{"code":400,"message":"API key not valid."}})");
        const JsonDocument body = JsonDocument::parse(request.body);
        const JsonObject object = body.root().toObject();
        // Email and password must both match one user; the first match wins, and each success
        // issues a fresh token pair.
        for (const User &user : m_users)
            if (user.email == object.string("email") && user.password == object.string("password")) {
                QString refresh;
                const QString id = issueTokens(user, &refresh);
                return Reply::json(200, "{\"kind\":\"identitytoolkit#VerifyPasswordResponse\",\"localId\":" + quoted(user.userID)
                                            + ",\"idToken\":" + quoted(id) + ",\"refreshToken\":" + quoted(refresh)
                                            + ",\"expiresIn\":\"3600\"}");
            }
        return Reply::json(400, R"({"error":{"code":400,"message":"INVALID_LOGIN_CREDENTIALS","errors":[]}})");
    });

    m_http.on("POST", QStringLiteral("/v1/accounts:signUp"), [this](const Request &request) {
        if (!keyMatches(request))
            return Reply::json(400, R"({"error":{"code":400,"message":"API key not valid."}})");
        const JsonDocument body = JsonDocument::parse(request.body);
        const JsonObject object = body.root().toObject();
        const QString email = object.string("email");
        for (const User &user : m_users)
            if (user.email == email)
                return Reply::json(400, R"({"error":{"code":400,"message":"EMAIL_EXISTS"}})");
        // New ids count users: with two users present, the new one becomes user-3. New accounts
        // start without capabilities.
        const User user{email, object.string("password"), QStringLiteral("user-%1").arg(m_users.size() + 1), {}};
        m_users.append(user);
        QString refresh;
        const QString id = issueTokens(user, &refresh);
        return Reply::json(200, "{\"localId\":" + quoted(user.userID) + ",\"idToken\":" + quoted(id)
                                    + ",\"refreshToken\":" + quoted(refresh) + "}");
    });

    m_http.on("POST", QStringLiteral("/v1/accounts:sendOobCode"), [this](const Request &request) {
        if (!keyMatches(request))
            return Reply::json(400, R"({"error":{"code":400,"message":"API key not valid."}})");
        const JsonDocument body = JsonDocument::parse(request.body);
        const JsonObject object = body.root().toObject();
        const QString type = object.string("requestType");
        const auto email = object.optionalString("email");
        const auto idToken = object.optionalString("idToken");
        // Each mail is logged as the request type plus its email, falling back to the id token and
        // then to nothing, so a request sent with only an id token logs that token.
        m_mails.append(type + QLatin1Char(' ') + email.value_or(idToken.value_or(QString())));
        return Reply::json(200, "{\"email\":" + quoted(email.value_or(QString())) + "}");
    });

    m_http.on("POST", QStringLiteral("/v1/token"), [this](const Request &request) {
        if (!keyMatches(request))
            return Reply::json(400, R"({"error":{"code":400,"message":"API key not valid."}})");
        const JsonDocument body = JsonDocument::parse(request.body);
        // Refresh rotates tokens. The old refresh token is removed only once its user is found,
        // and a new pair replaces it, so an unknown or already used token fails.
        const QString old = body.root().toObject().string("refresh_token");
        const auto it = m_refreshTokens.constFind(old);
        if (it == m_refreshTokens.cend())
            return Reply::json(400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})");
        for (const User &user : m_users)
            if (user.userID == *it) {
                m_refreshTokens.remove(old);
                QString refresh;
                const QString id = issueTokens(user, &refresh);
                return Reply::json(200, "{\"id_token\":" + quoted(id) + ",\"refresh_token\":" + quoted(refresh)
                                            + ",\"user_id\":" + quoted(user.userID) + ",\"expires_in\":\"3600\"}");
            }
        return Reply::json(400, R"({"error":{"code":400,"message":"USER_NOT_FOUND"}})");
    });
}

void FakeCloudServer::installCloud()
{
    m_http.on("GET", QStringLiteral("/v1/session"), [this](const Request &request) {
        const auto caller = authorise(request);
        if (!caller)
            return refused(401, "ログインが必要です。");
        // The owner gets a fixed capability list; identity users get theirs from addUser, or none
        // after sign-up.
        if (caller->owner)
            return Reply::json(200, R"({"userID":"owner","kind":"owner","capabilities":["managed-openai","managed-deepgram","documents"]})");
        QByteArray capabilities = "[";
        for (const QString &capability : caller->user.capabilities)
            capabilities += (capabilities.size() > 1 ? "," : "") + quoted(capability);
        capabilities += "]";
        return Reply::json(200, "{\"userID\":" + quoted(caller->user.userID) + ",\"email\":" + quoted(caller->user.email)
                                    + ",\"kind\":\"identity\",\"capabilities\":" + capabilities + "}");
    });

    m_http.on("GET", QStringLiteral("/v1/state"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        // Stored schedule and run JSON is spliced in as stored: schedules in insertion order, runs
        // oldest first.
        QByteArray out = "{\"schedules\":[";
        for (qsizetype i = 0; i < m_schedules.size(); ++i)
            out += (i ? "," : "") + m_schedules[i].second;
        out += "],\"runs\":[";
        for (qsizetype i = 0; i < m_runs.size(); ++i)
            out += (i ? "," : "") + m_runs[i];
        return Reply::json(200, out + "]}");
    });

    m_http.on("PUT", QStringLiteral("/v1/schedules"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        const JsonDocument body = JsonDocument::parse(request.body);
        // Only a parseable id is required; the whole request body is stored and echoed back, so
        // any other fields pass through as sent.
        const auto id = UuidText::parse(body.root().toObject().required("id").toStringView());
        if (!id)
            return refused(400, "invalid schedule");
        putSchedule(request.body);
        return Reply::json(200, request.body);
    });

    m_http.onPrefix("DELETE", QStringLiteral("/v1/schedules/"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        const QString text = request.path.mid(QStringLiteral("/v1/schedules/").size());
        const auto id = UuidText::parse(QStringView(text));
        // The path must carry the id in its lower-case text form, so the same id written in upper
        // case is refused with 400; the stored keys are compared in upper case.
        if (!id || text != UuidText::lower(*id))
            return refused(400, "invalid schedule id");
        const qsizetype removed = m_schedules.removeIf([&](const auto &entry) { return entry.first == UuidText::upper(*id); });
        if (!removed)
            return refused(404, "予定が見つかりません。");
        return Reply::json(200, R"({"status":"deleted"})");
    });

    m_http.on("POST", QStringLiteral("/v1/run"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        const JsonDocument body = JsonDocument::parse(request.body);
        const QString text = body.root().toObject().string("scheduleID");
        // The same lower-case rule as the delete route applies to the id in the body.
        const auto id = UuidText::parse(QStringView(text));
        if (!id || text != UuidText::lower(*id))
            return refused(400, "invalid schedule id");
        // m_clock supplies the run time. A completed outcome also gets start and end stamps equal
        // to it, and other statuses get neither.
        const QByteArray scheduledAt = JsonWriter::formatNumber(m_clock());
        // Runs are named by position: the third run queued is run-3.
        QByteArray run = "{\"id\":\"run-" + QByteArray::number(m_runs.size() + 1) + "\",\"scheduleID\":" + quoted(text)
                         + ",\"scheduledAt\":" + scheduledAt + ",\"status\":" + quoted(m_runNowStatus)
                         + ",\"output\":" + quoted(m_runNowOutput);
        if (m_runNowStatus == QLatin1String("completed"))
            run += ",\"startedAt\":" + scheduledAt + ",\"endedAt\":" + scheduledAt;
        m_runs.append(run + "}");
        return Reply::json(200, R"({"status":"queued"})");
    });

    m_http.on("POST", QStringLiteral("/v1/login"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        // Starting a login resets the poll count and any issued code, so the polling below begins
        // again.
        m_loginPolls = 0;
        m_loginCodeIssued = false;
        return Reply::json(200, R"({"status":"pending"})");
    });
    m_http.on("GET", QStringLiteral("/v1/login"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        // The first poll after a start answers pending without a code; the second and later polls
        // issue the code, which expires 900 after m_clock's current value.
        if (++m_loginPolls < 2)
            return Reply::json(200, R"({"status":"pending"})");
        m_loginCodeIssued = true;
        // The count of account checks restarts each time a code is issued.
        m_accountChecksSinceCode = 0;
        return Reply::json(200, R"({"status":"pending","verificationUrl":"https://auth.openai.com/codex/device","userCode":"ABCD-1234","expiresAt":)"
                                    + JsonWriter::formatNumber(m_clock() + 900) + "}");
    });
    m_http.on("POST", QStringLiteral("/v1/logout"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        m_chatGPT = {};
        m_loginCodeIssued = false;
        return Reply::json(200, R"({"status":"ok"})");
    });
    m_http.on("GET", QStringLiteral("/v1/account"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        // With m_confirmAtCheck at 2, the second account check after a code confirms the login,
        // and that same answer reports connected; a value of 0 or less never confirms on its own.
        if (m_loginCodeIssued && m_confirmAtCheck > 0 && ++m_accountChecksSinceCode >= m_confirmAtCheck)
            confirmDeviceLogin();
        QByteArray out = QByteArray("{\"connected\":") + (m_chatGPT.connected ? "true" : "false");
        if (m_chatGPT.email)
            out += ",\"email\":" + quoted(*m_chatGPT.email);
        if (m_chatGPT.plan)
            out += ",\"plan\":" + quoted(*m_chatGPT.plan);
        return Reply::json(200, out + "}");
    });

    m_http.on("POST", QStringLiteral("/v1/meeting-notes"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        // Any status other than 200 set by the test refuses the submission with that status and
        // stores nothing.
        if (m_jobSubmitStatus != 200)
            return refused(m_jobSubmitStatus, "ジョブを受け付けられません。");
        m_jobs.append(request.body);
        return Reply::json(200, R"({"status":"queued"})");
    });
    m_http.onPrefix("GET", QStringLiteral("/v1/meeting-notes/"), [this](const Request &request) {
        if (!authorise(request))
            return refused(401, "ログインが必要です。");
        const QString id = request.path.mid(QStringLiteral("/v1/meeting-notes/").size());
        // Each fetched id is recorded. When m_jobRun is set it writes the whole answer; otherwise
        // every job reads as completed with an empty JSON object as output.
        m_jobFetches.append(id);
        if (m_jobRun)
            return Reply::json(200, m_jobRun(id));
        return Reply::json(200, "{\"id\":" + quoted(id) + R"(,"status":"completed","output":"{}","endedAt":1700000100})");
    });
    m_http.on("POST", QStringLiteral("/v1/transcription-token"), [this](const Request &request) {
        const auto caller = authorise(request);
        if (!caller)
            return refused(401, "ログインが必要です。");
        // Any authorised caller gets the same token; no capability is checked.
        return Reply::json(200, R"({"access_token":"stt-token","expires_in":30})");
    });
}

void FakeCloudServer::installDocuments()
{
    // The three verbs share one handler body; method is captured by value because verb changes
    // with each loop turn.
    for (const char *verb : {"GET", "PUT", "DELETE"}) {
        const QByteArray method(verb);
        m_http.onPrefix(method, QStringLiteral("/v1/documents/"), [this, method](const Request &request) {
            if (!authorise(request))
                return refused(401, "ログインが必要です。");
            // The path after the prefix splits into a kind and an optional id; only the two kinds
            // checked here are served.
            const QStringList parts = request.path.mid(QStringLiteral("/v1/documents/").size()).split(QLatin1Char('/'));
            const QString kind = parts.value(0);
            if (kind != QLatin1String("meetings") && kind != QLatin1String("guides"))
                return refused(404, "unknown kind");
            // Indexing with [] creates the kind's map on first use.
            auto &documents = m_documents[kind];

            if (parts.size() == 1 && method == "GET") {
                // A page: documents after the cursor, in id order. The cursor holds reserved
                // characters on purpose ("id=<ID>&page"), so only a client that encodes it
                // gets the next page.
                const QString cursor = request.query.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded);
                if (request.query.hasQueryItem(QStringLiteral("after"))
                    && !(cursor.startsWith(QLatin1String("id=")) && cursor.endsWith(QLatin1String("&page"))))
                    return refused(400, "bad cursor");
                // For "id=abc&page" (11 characters) this takes 3 characters from index 3, giving
                // "abc". Without an after item, the cursor and after are both empty, so listing
                // starts at the first document.
                const QString after = cursor.mid(3, cursor.size() - 8);
                QByteArray items;
                int count = 0;
                QString last;
                bool more = false;
                for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
                    if (!after.isEmpty() && it.key() <= after)
                        continue;
                    // more is set only when one more document exists past a full page. With a page
                    // size of 2 and ids a, b, c, the first page holds a and b with nextCursor
                    // id=b&page, and the second holds c with no cursor.
                    if (count == m_pageSize) {
                        more = true;
                        break;
                    }
                    items += (count ? "," : "") + documentJson(*it);
                    last = it.key();
                    ++count;
                }
                QByteArray out = "{\"items\":[" + items + "]";
                if (more)
                    out += ",\"nextCursor\":" + quoted(QStringLiteral("id=") + last + QStringLiteral("&page"));
                return Reply::json(200, out + "}");
            }
            // A PUT or DELETE on the kind alone also lands here with 404, since only GET lists.
            if (parts.size() != 2)
                return refused(404, "not found");
            const QString id = parts[1];
            if (method == "GET") {
                const auto it = documents.constFind(id);
                if (it == documents.cend())
                    return refused(404, "not found");
                // A deleted document is still returned, with its deleted flag set.
                return Reply::json(200, documentJson(*it));
            }
            const JsonDocument body = JsonDocument::parse(request.body);
            const JsonObject mutation = body.root().toObject();
            // A write on a revision the document no longer has is refused and changes nothing; a
            // document nobody wrote stands at revision 0.
            const qint64 current = documents.contains(id) ? documents.value(id).revision : 0;
            // The base must equal the current revision: a write based on revision 3 of a document
            // at revision 3 is accepted and leaves it at revision 4.
            if (mutation.integer("baseRevision") != current)
                return refused(409, "revision conflict");
            Document &document = documents[id];
            document.id = id;
            ++document.revision;
            // updatedAt moves forward by one per write instead of reading the clock, so each
            // successive write carries a later stamp.
            document.updatedAt += 1;
            // A DELETE keeps the entry as a tombstone with a new revision instead of removing it,
            // so later listings and reads still report it.
            document.deleted = method == "DELETE";
            // Only a PUT keeps a body, stored as the raw JSON text that simdjson gives back; a PUT
            // without one and every DELETE leave the document without a body.
            if (const auto value = mutation.optional("body"); value && method == "PUT") {
                document.body = QByteArray::fromStdString(simdjson::to_string(value->raw()));
            } else {
                document.body.reset();
            }
            return Reply::json(200, documentJson(document));
        });
    }
}

namespace {

// The points a guide asks about: its line "観点: a、b、c" split at the commas.
QStringList guideTopics(const QString &instructions)
{
    // The first line that starts with the marker after trimming wins. mid(3) skips the
    // three-character marker, so "観点: 目的、課題。" gives 目的 and 課題, with the full stop removed and
    // empty pieces skipped.
    for (const QString &line : instructions.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("観点:")))
            return trimmed.mid(3).trimmed().remove(QStringLiteral("。")).split(QStringLiteral("、"), Qt::SkipEmptyParts);
    }
    // Without such a line, the three default points are used.
    return {QStringLiteral("目的"), QStringLiteral("現状の課題"), QStringLiteral("次のアクション")};
}

// A report that reads like the assistant's: a summary of what was said, the guide's points with
// the segments that mention them, and questions about the points not heard yet.
QByteArray supportAnswer(const QByteArray &body)
{
    const JsonDocument document = JsonDocument::parse(body);
    const JsonObject input = document.root().toObject();
    QList<QPair<QUuid, QString>> heard;
    // Recent segments come before new ones, each kept with its id so that checks can cite it.
    for (const char *key : {"recentSegments", "newSegments"})
        for (auto element : input.array(key)) {
            const JsonObject segment = JsonValue(element).toObject();
            heard.append({segment.uuid("id"), segment.string("text")});
        }
    MeetingSupportReport report;
    QStringList said;
    for (const auto &[id, text] : heard)
        said.append(UnicodeText::graphemePrefix(text, 40));
    report.summary = heard.isEmpty() ? QStringLiteral("まだ発言はありません。メモをもとに整理しています。")
                                     : QStringLiteral("ここまでの話: ") + said.join(QStringLiteral(" / "));
    const QStringList topics = guideTopics(input.object("guide").string("instructions"));
    // Only the first 20 topics become checks. A topic counts as heard when any segment's text
    // contains it as a substring, and that makes its check partial, with those segment ids as
    // evidence.
    for (const QString &topic : topics.mid(0, 20)) {
        MeetingSupportReport::Check check;
        check.topic = topic;
        for (const auto &[id, text] : heard)
            if (text.contains(topic))
                check.evidenceIDs.append(id);
        check.status = check.evidenceIDs.isEmpty() ? MeetingSupportReport::Check::Status::unconfirmed
                                                   : MeetingSupportReport::Check::Status::partial;
        check.detail = check.evidenceIDs.isEmpty() ? QStringLiteral("まだ話題に出ていません。")
                                                   : QStringLiteral("話題に出ましたが、詳細は未確認です。");
        report.checklist.append(check);
        // Questions go only to unheard topics, at most three, in topic order.
        if (check.evidenceIDs.isEmpty() && report.questions.size() < 3)
            report.questions.append({topic + QStringLiteral("について詳しく教えていただけますか？"),
                                     QStringLiteral("ガイドの観点のうち、まだ確認できていません。"), {}});
    }
    return encodeJson(report);
}

QByteArray guideAnswer(const QByteArray &body)
{
    const JsonDocument document = JsonDocument::parse(body);
    const JsonObject guide = document.root().toObject();
    QString line;
    // The last user message wins and other roles are ignored; with no user message, the line stays
    // empty.
    for (auto element : guide.array("messages")) {
        const JsonObject message = JsonValue(element).toObject();
        if (message.string("role") == QLatin1String("user"))
            line = message.string("text");
    }
    MeetingGuideProposal proposal;
    proposal.reply = QStringLiteral("「") + UnicodeText::graphemePrefix(line, 60) + QStringLiteral("」を踏まえて、指示文を整えました。");
    const QString name = guide.string("name");
    proposal.name = name.trimmed().isEmpty() ? QStringLiteral("新しい会議ガイド") : name;
    const QString instructions = guide.string("instructions");
    // Blank instructions get a template built from that line; existing instructions keep their
    // text, with the line appended as a new note.
    proposal.instructions = instructions.trimmed().isEmpty()
                                ? QStringLiteral("目的: ") + line + QStringLiteral("\n観点: 目的、現状の課題、次のアクション。\n支援: 次に聞く質問を最大3つ提案する。")
                                : instructions + QStringLiteral("\n補足: ") + line;
    return encodeJson(proposal);
}

QByteArray titleAnswer(const QByteArray &body)
{
    const JsonDocument document = JsonDocument::parse(body);
    const JsonObject request = document.root().toObject();
    // The title comes from the transcript's first line, else from the notes' first line, cut to 20
    // grapheme clusters, else a fixed default.
    QString source = request.string("transcript").section(QLatin1Char('\n'), 0, 0).trimmed();
    if (source.isEmpty())
        source = request.string("notes").section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString title = source.isEmpty() ? QStringLiteral("打ち合わせ") : UnicodeText::graphemePrefix(source, 20);
    JsonWriter writer;
    writer.beginObject();
    writer.field("title", title);
    writer.endObject();
    return writer.take();
}

} // namespace

void FakeCloudServer::installMeetingAI()
{
    const QList<QPair<QString, std::function<QByteArray(const QByteArray &)>>> operations = {
        {QStringLiteral("title"), titleAnswer},
        {QStringLiteral("support"), supportAnswer},
        {QStringLiteral("guide"), guideAnswer},
    };
    for (const auto &[operation, answer] : operations)
        m_http.on("POST", QStringLiteral("/v1/meeting-ai/") + operation, [this, answer](const Request &request) {
            const auto caller = authorise(request);
            if (!caller)
                return refused(401, "ログインが必要です。");
            // The owner always passes; an identity user needs the capability checked here, or gets
            // 403.
            if (!caller->owner && !caller->user.capabilities.contains(QStringLiteral("managed-openai")))
                return refused(403, "AIサポートを利用できません。");
            try {
                return Reply::json(200, answer(request.body));
            } catch (const JsonDecodeError &) {
                return refused(400, "invalid request");
            }
        });
}
