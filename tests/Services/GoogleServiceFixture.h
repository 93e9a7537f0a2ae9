/*
 * Builds a Google calendar service for tests. A LocalCalendarService writes JSON in a temporary
 * folder, and FailingSaves wraps it so a test can make saves throw. A ScriptedSignIn answers the
 * sign-in actions, and each account subject gets its own fake Calendar API server, reached through
 * a real HTTP client. SetUp seeds the store with the built-in calendar and one local event;
 * addAccount then registers a server and a stored Google account before a test syncs. The
 * service's date lambda reads the clock field whenever it is called, and the read helpers go to
 * the local service directly.
 */
#pragma once

// The Google calendar service over a real local store in a temporary folder and one loopback fake
// Calendar API per Google account, with scripted sign-in actions.

#include "FakeCalendarService.h"
#include "FakeGoogleCalendarServer.h"
#include "GoogleSyncTestData.h"
#include "TestSupport.h"

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCredential.h"
#include "Platform/QtHTTPTransport.h"
#include "Services/GoogleCalendarService.h"
#include "Services/EventListEditing.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/LocalCalendarService.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <variant>

namespace GoogleServiceTesting {

// An error answer of the Calendar API: the status and the reason Google gives.
inline FakeHttpServer::Reply apiFailure(int status, const char *reason)
{
    // The body follows the Calendar API error shape: the reason goes into errors[0].reason, the
    // status is repeated as code, and both messages are fixed. The reason is pasted in unescaped,
    // so it must not contain a quote.
    const QByteArray body = QByteArray(R"({"error":{"errors":[{"domain":"global","reason":")") + reason
                            + R"(","message":"x"}],"code":)" + QByteArray::number(status) + R"(,"message":"x"}})";
    return FakeHttpServer::Reply::json(status, body);
}

class FixedTokenProvider final : public GoogleAccessTokenProviding {
public:
    // The optional argument is ignored; the same token is returned after a cancellation check.
    QCoro::Task<QString> accessToken(std::optional<QString>, std::stop_token stop) override
    {
        throwIfCancelled(stop);
        co_return QStringLiteral("ya29.valid");
    }
};

// Forwards to the local store; a save (a group write stored as an edit included) can be made to
// fail once.
class FailingSaves final : public CalendarService, public EventListEditing {
public:
    // Shares ownership of the inner service, and every call is forwarded to it.
    explicit FailingSaves(std::shared_ptr<CalendarService> inner) : m_inner(std::move(inner)) {}

    // The number of upcoming counted saves that throw CalendarServiceError instead of reaching the
    // store; each failure uses up one.
    int failNextSaves = 0;
    // Counts every attempt of save, saveMirrored and writeMirroredEdit, failed ones included.
    // writeMirroredGroup and the create, update and delete calls are not counted.
    int saves = 0;

    QCoro::Task<CalendarLoadResult> load(std::stop_token stop) override { return m_inner->load(stop); }
    // Because this is a coroutine, the error travels in the returned task, and a failed save never
    // reaches the inner store.
    QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token stop) override
    {
        ++saves;
        if (failNextSaves > 0) {
            --failNextSaves;
            throw CalendarServiceError();
        }
        co_await m_inner->save(std::move(snapshot), stop);
    }
    QCoro::Task<QList<Account>> fetchAccounts(std::stop_token stop) override { return m_inner->fetchAccounts(stop); }
    QCoro::Task<QList<CalendarSource>> fetchCalendars(std::optional<QSet<QUuid>> ids, std::stop_token stop) override
    {
        return m_inner->fetchCalendars(std::move(ids), stop);
    }
    QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery query, std::stop_token stop) override
    {
        return m_inner->fetchEvents(std::move(query), stop);
    }
    QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent> events, std::stop_token stop) override
    {
        return m_inner->createEvents(std::move(events), stop);
    }
    QCoro::Task<QList<CalendarEvent>> updateEvents(QUuid group, QList<CalendarEvent> events, std::stop_token stop) override
    {
        return m_inner->updateEvents(group, std::move(events), stop);
    }
    QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid group, std::stop_token stop) override
    {
        return m_inner->deleteEvents(group, stop);
    }
    QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid> ids, DateInterval interval,
                                                      std::optional<QUuid> excluding, std::stop_token stop) override
    {
        return m_inner->freeBusy(std::move(ids), interval, excluding, stop);
    }

    // The editing calls reach the inner service through a cast. Of them, only saveMirrored and
    // writeMirroredEdit can be made to fail.
    QCoro::Task<QList<CalendarEvent>> fetchMirroredEvents() override { return editing().fetchMirroredEvents(); }
    QCoro::Task<WriteAnswer> writeMirroredGroup(GroupWrite write, QUuid group, QList<CalendarEvent> events,
                                                QList<qsizetype> positions) override
    {
        return editing().writeMirroredGroup(write, group, std::move(events), std::move(positions));
    }
    QCoro::Task<void> saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged) override
    {
        countSave();
        co_await editing().saveMirrored(std::move(snapshot), mirrorUnchanged);
    }
    QCoro::Task<WriteAnswer> writeMirroredEdit(AppSnapshot fields, EditPlan plan, GroupWrite write, QUuid group,
                                               QList<CalendarEvent> events, bool mirrorFollows) override
    {
        countSave();
        // The counting check runs before the edit is forwarded, so a failing edit writes nothing.
        co_return co_await editing().writeMirroredEdit(std::move(fields), std::move(plan), write, group, std::move(events),
                                                       mirrorFollows);
    }

private:
    // A dynamic_cast to a reference throws std::bad_cast when the inner service does not implement
    // EventListEditing.
    EventListEditing &editing() { return dynamic_cast<EventListEditing &>(*m_inner); }
    void countSave()
    {
        ++saves;
        if (failNextSaves > 0) {
            --failNextSaves;
            throw CalendarServiceError();
        }
    }

    std::shared_ptr<CalendarService> m_inner;
};

// What the sign-in actions answer, in order; a held sign-in waits at its latch first.
struct ScriptedSignIn {
    // Each sign-in takes the front answer: an identity is returned and an exception is rethrown.
    // When the queue is empty, the sign-in fails with an authorization error.
    std::deque<std::variant<GoogleIdentity, std::exception_ptr>> answers;
    // When set, every sign-in first waits on this latch, letting a test hold a sign-in in flight.
    std::shared_ptr<FakeLatch> hold;
    // In call order: one entry per connect, the subject of each reconnect, and each subject that
    // was forgotten without error.
    QStringList connects;
    QStringList reconnects;
    QStringList forgotten;
    // When set, disconnect rethrows this and records nothing.
    std::optional<std::exception_ptr> forgetFailure;

    QCoro::Task<GoogleIdentity> answer(std::stop_token stop)
    {
        // Cancellation is checked after any hold and before an answer is taken, so a cancelled
        // sign-in leaves the queue intact.
        if (hold)
            co_await hold->wait(stop);
        throwIfCancelled(stop);
        if (answers.empty())
            throw GoogleCalendarServiceError::authorizationFailed();
        // The answer is removed before it is inspected, so an exception answer is used up as well.
        auto next = std::move(answers.front());
        answers.pop_front();
        if (const auto *error = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*error);
        co_return std::get<GoogleIdentity>(next);
    }
};

struct GoogleServiceFixture : testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<LocalCalendarService> local;
    std::shared_ptr<FailingSaves> store;
    std::map<QString, std::unique_ptr<FakeGoogleCalendarServer>> servers;
    std::shared_ptr<ScriptedSignIn> signIn = std::make_shared<ScriptedSignIn>();
    // The fake current time read by the service's date lambda; a test may change it between calls.
    double clock = 736'200'000;
    std::shared_ptr<GoogleCalendarService> service;

    // The event SetUp stores in the built-in calendar.
    static inline const QUuid kLocalEventID = Fixtures::id(900);

    void SetUp() override
    {
        // A fresh ScriptedSignIn must exist before identityActions runs below. Its lambdas copy
        // this pointer, so a later replacement of signIn would not reach the service.
        signIn = std::make_shared<ScriptedSignIn>();
        servers.clear();
        local = std::make_shared<LocalCalendarService>(folder.filePath(QStringLiteral("state.json")));
        store = std::make_shared<FailingSaves>(local);
        // The date lambda captures this, so it reads clock on each call rather than the value it
        // holds now.
        service = std::make_shared<GoogleCalendarService>(store, identityActions(), [this] { return Date(clock); });

        // The built-in calendar with one event of its own.
        AppSnapshot seed = AppSnapshot::empty();
        seed.calendars = {CalendarSource::sorvel()};
        CalendarEvent mine = GoogleSyncTestData::storedEvent(kLocalEventID, CalendarSource::sorvel().id, std::nullopt);
        mine.title = QStringLiteral("自分の予定");
        seed.events = {mine};
        // Written straight to the local store, so the save counter of FailingSaves stays at zero.
        TestSupport::run(local->save(seed));
    }

    // The scripted sign-in and one REST client per subject on its fake API.
    GoogleCalendarService::IdentityActions identityActions()
    {
        GoogleCalendarService::IdentityActions actions;
        // Each action records its call on the shared ScriptedSignIn and then takes the next
        // scripted answer.
        actions.connect = [sign = signIn](std::stop_token stop) {
            sign->connects.append(QStringLiteral("connect"));
            return sign->answer(stop);
        };
        actions.reconnect = [sign = signIn](QString subject, std::stop_token stop) {
            sign->reconnects.append(subject);
            return sign->answer(stop);
        };
        actions.disconnect = [sign = signIn](QString subject, std::stop_token stop) -> QCoro::Task<void> {
            throwIfCancelled(stop);
            if (sign->forgetFailure)
                std::rethrow_exception(*sign->forgetFailure);
            sign->forgotten.append(subject);
            co_return;
        };
        // The server is looked up when a client is made, so servers added by addAccount after
        // SetUp are found. A subject without a server fails as an authorization failure.
        actions.makeAPIClient = [this](QString subject) {
            const auto server = servers.find(subject);
            if (server == servers.end())
                throw GoogleCalendarAPIError(GoogleCalendarAPIError::Kind::authorizationFailure);
            return GoogleCalendarAPIClient(
                std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(),
                [](double, std::stop_token stop) -> QCoro::Task<void> {
                    throwIfCancelled(stop);
                    co_return;
                },
                [] { return 0.0; }, server->second->apiRoot());
        };
        return actions;
    }

    // A Google account in the store whose fake API serves the given calendars (id → summary).
    FakeGoogleCalendarServer &addAccount(const QUuid &accountID, const QString &subject,
                                         const QList<GoogleCalendarListEntryDTO> &calendars = {})
    {
        // Assigning replaces, and destroys, any server already registered for this subject.
        auto &server = servers[subject];
        server = std::make_unique<FakeGoogleCalendarServer>();
        // Two items per page, so any listing longer than two spans several pages.
        server->setPageSize(2);
        for (const GoogleCalendarListEntryDTO &entry : calendars) {
            // The entry's id must be set. A missing summary becomes empty, a missing selected flag
            // becomes false, and every calendar gets the same background colour.
            QJsonObject object{{"id", *entry.id}, {"summary", entry.summary.value_or(QString())},
                               {"selected", entry.selected.value_or(false)}, {"backgroundColor", "#33aa55"}};
            // timeZone is sent only when the entry has one.
            if (entry.timeZone)
                object.insert("timeZone", *entry.timeZone);
            server->addCalendar(object);
        }
        // The snapshot is read, extended and written back, so the new account lands after those
        // already stored.
        AppSnapshot snapshot = stored();
        snapshot.accounts.append(GoogleSyncTestData::googleAccount(accountID, subject));
        TestSupport::run(local->save(snapshot));
        return *server;
    }

    // Loads through the local service directly, bypassing FailingSaves.
    AppSnapshot stored() { return TestSupport::run(local->load()).snapshot; }

    // Returns the events of every stored calendar whose Google id matches, grouped by calendar in
    // stored order; the list is empty when no calendar matches.
    QList<CalendarEvent> eventsOf(const QString &googleCalendarID)
    {
        const AppSnapshot snapshot = stored();
        QList<CalendarEvent> out;
        for (const CalendarSource &calendar : snapshot.calendars)
            if (calendar.googleCalendarID == googleCalendarID)
                for (const CalendarEvent &event : snapshot.events)
                    if (event.calendarID == calendar.id)
                        out.append(event);
        return out;
    }

    std::optional<CalendarSource> calendarNamed(const QString &googleCalendarID)
    {
        // The first stored calendar carrying that Google id, or nullopt.
        for (const CalendarSource &calendar : stored().calendars)
            if (calendar.googleCalendarID == googleCalendarID)
                return calendar;
        return std::nullopt;
    }

    // Two accounts with one synchronised calendar each ("a-cal", "b-cal"); answers those calendars' ids.
    std::pair<QUuid, QUuid> addTwoSyncedAccounts(const QUuid &accountA, const QUuid &accountB)
    {
        addAccount(accountA, QStringLiteral("sub-a"), {GoogleSyncTestData::listEntry("a-cal", "A")});
        addAccount(accountB, QStringLiteral("sub-b"), {GoogleSyncTestData::listEntry("b-cal", "B")});
        // Both calendars must exist after this sync, because the dereferences below assume it.
        TestSupport::run(service->syncAllGoogleAccounts());
        return {calendarNamed(QStringLiteral("a-cal"))->id, calendarNamed(QStringLiteral("b-cal"))->id};
    }

    GoogleSyncStatus status(const QUuid &accountID) { return TestSupport::run(service->googleSyncStatus(accountID)); }
    QList<GoogleSyncWarning> warnings(const QUuid &accountID)
    {
        return TestSupport::run(service->googleSyncWarnings(accountID));
    }

    // The error a task ends with; fails the test when it ends otherwise.
    template <typename Error, typename T>
    std::optional<Error> failure(QCoro::Task<T> &&task)
    {
        // Error is caught before std::exception, so it wins when it derives from it. Another
        // std::exception, or finishing without any error, is recorded as a failure and answered
        // with nullopt; exceptions outside std::exception still propagate.
        try {
            TestSupport::run(std::move(task));
        } catch (const Error &error) {
            return error;
        } catch (const std::exception &other) {
            ADD_FAILURE() << "another error: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "no error";
        return std::nullopt;
    }
};

} // namespace GoogleServiceTesting
