#pragma once

#include "FakeHttpServer.h"

#include "Platform/ServiceHosts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The product cloud and its identity service on one loopback server, speaking their wire
// format: "/v1/config", the identity calls ("/v1/accounts:…", "/v1/token"), sessions, AI state,
// schedules and runs, the ChatGPT login, meeting-note jobs, transcription tokens, documents and
// the meeting AI operations ("/v1/meeting-ai/title", "support", "guide"), which answer with
// plausible content made from the request (tests script others with http().enqueue).
// Every cloud path checks the bearer token: an id token it issued, or the owner key.
//
//   FakeCloudServer cloud;
//   cloud.addUser("a@example.com", "password", "user-1");
//   ServiceHosts::setCurrent(cloud.hosts());
class FakeCloudServer {
public:
    struct User {
        QString email;
        QString password;
        QString userID;
        QStringList capabilities;
    };

    struct Document {
        QString id;  // upper case
        qint64 revision = 0;
        bool deleted = false;
        double updatedAt = 0;
        std::optional<QByteArray> body;  // raw JSON
    };

    // port 0 takes any free port; a fixed one keeps the endpoint (and so the workspace) across runs.
    explicit FakeCloudServer(quint16 port = 0);

    FakeHttpServer &http() { return m_http; }
    // "http://127.0.0.1:<port>"
    QString endpoint() const;
    // The production hosts with the cloud, identity and token services all pointing here.
    ServiceHosts hosts() const;

    void addUser(const QString &email, const QString &password, const QString &userID,
                 const QStringList &capabilities = {});
    // Enables the dedicated-server mode: this key opens an owner session.
    void setOwnerKey(const QString &key) { m_ownerKey = key; }
    void setApiKey(const QString &key) { m_apiKey = key; }

    // AI state: schedules as received (raw JSON objects in order) and runs.
    QList<QByteArray> schedules() const;
    void addRun(const QByteArray &runJson) { m_runs.append(runJson); }
    // Stores a schedule as if it had been sent (replacing one with the same id).
    void putSchedule(const QByteArray &scheduleJson);
    // The run "run" creates: its status and output ("queued" and "" unless set).
    void setRunNowOutcome(const QString &status, const QString &output);
    // Seconds since 1970 for the run "run" creates and the device login's expiry (1700000000
    // unless set).
    void setClock(std::function<double()> secondsSince1970) { m_clock = std::move(secondsSince1970); }

    // The ChatGPT link. "login" starts a device login whose code is ready on the second poll and
    // expires 15 minutes later; the link appears once the login is confirmed, "logout" removes it.
    struct ChatGPTAccount {
        bool connected = false;
        std::optional<QString> email;
        std::optional<QString> plan;
    };
    void setChatGPTAccount(const ChatGPTAccount &account) { m_chatGPT = account; }
    const ChatGPTAccount &chatGPTAccount() const { return m_chatGPT; }
    // What the user does in the browser: links gpt@example.com on the "plus" plan.
    void confirmDeviceLogin();
    // Confirms a started login by itself at the given "account" check after its code was handed
    // out (0: never).
    void setDeviceLoginConfirmsAtCheck(int check) { m_confirmAtCheck = check; }

    // Documents per kind, listed in id order, pageSize per page.
    void putDocument(const QString &kind, const Document &document);
    // The stored documents of a kind, in id order.
    QList<Document> documents(const QString &kind) const { return m_documents.value(kind).values(); }
    std::optional<Document> document(const QString &kind, const QString &id) const;
    void setPageSize(int size) { m_pageSize = size; }

    // What the identity service was asked to mail, as "<requestType> <email or id token>".
    const QStringList &mails() const { return m_mails; }
    // Bearer tokens the cloud paths accepted, in order.
    const QStringList &acceptedBearers() const { return m_bearers; }
    // Meeting-note job requests as received.
    const QList<QByteArray> &meetingNoteJobs() const { return m_jobs; }
    // Answers "GET meeting-notes/<id>" (the id as the path has it) with the returned JSON body;
    // unset, every job is completed with the output "{}".
    void setMeetingNoteRun(std::function<QByteArray(const QString &id)> run) { m_jobRun = std::move(run); }
    // The HTTP status of the next job submissions (200 by default).
    void setMeetingNoteSubmitStatus(int status) { m_jobSubmitStatus = status; }
    // The ids the job results were asked for, in order.
    const QStringList &meetingNoteFetches() const { return m_jobFetches; }
    // Bodies of one meeting AI operation ("title", "support" or "guide") as received, in order.
    QList<QByteArray> meetingAIRequests(const QString &operation) const;

private:
    using Request = FakeHttpServer::Request;
    using Reply = FakeHttpServer::Reply;

    struct Caller {
        bool owner = false;
        User user;
    };

    void installIdentity();
    void installCloud();
    void installDocuments();
    void installMeetingAI();
    std::optional<Caller> authorise(const Request &request);
    bool keyMatches(const Request &request) const;
    QString issueTokens(const User &user, QString *refreshToken);
    static Reply refused(int status, const QByteArray &message);

    FakeHttpServer m_http;
    QString m_apiKey = QStringLiteral("fake-api-key");
    std::optional<QString> m_ownerKey;
    QList<User> m_users;
    QHash<QString, QString> m_idTokens;       // id token → user id
    QHash<QString, QString> m_refreshTokens;  // refresh token → user id
    int m_nextToken = 1;
    QList<QPair<QString, QByteArray>> m_schedules;  // upper-case id, raw JSON
    QList<QByteArray> m_runs;
    QMap<QString, QMap<QString, Document>> m_documents;
    int m_pageSize = 2;
    QStringList m_mails;
    QStringList m_bearers;
    QList<QByteArray> m_jobs;
    std::function<QByteArray(const QString &id)> m_jobRun;
    int m_jobSubmitStatus = 200;
    QStringList m_jobFetches;
    int m_loginPolls = 0;
    bool m_loginCodeIssued = false;
    int m_accountChecksSinceCode = 0;
    int m_confirmAtCheck = 0;
    ChatGPTAccount m_chatGPT;
    QString m_runNowStatus = QStringLiteral("queued");
    QString m_runNowOutput;
    std::function<double()> m_clock = [] { return 1700000000.0; };
};
