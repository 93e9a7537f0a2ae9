#pragma once

#include "CalendarFixtures.h"
#include "FakeCalendarService.h"
#include "FakeGoogleAccountService.h"
#include "TestSupport.h"

#include "Services/GoogleCalendarServiceError.h"
#include "Stores/AppStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// A store over the in-memory fakes, pinned to Tokyo, with a small two-account calendar:
//
//   accounts  A (work, Google), B (personal, Google)
//   calendars CA (A), CB (B), CC (A, receives no busy blocks)
//   group G1  "定例" copies e1 in CA and e2 in CB, 2024-05-01 10:00-11:00
//   group T1  task "提出" copies t1 in CA and t2 in CB, open
//   tags      X "仕事" (0), Y "個人" (1); e1 and e2 carry X
class AppStoreTestBase : public ::testing::Test {
protected:
    static inline const QUuid A = Fixtures::id(1);
    static inline const QUuid B = Fixtures::id(2);
    static inline const QUuid CA = Fixtures::id(11);
    static inline const QUuid CB = Fixtures::id(12);
    static inline const QUuid CC = Fixtures::id(13);
    static inline const QUuid G1 = Fixtures::id(21);
    static inline const QUuid E1 = Fixtures::id(22);
    static inline const QUuid E2 = Fixtures::id(23);
    static inline const QUuid T1 = Fixtures::id(31);
    static inline const QUuid TASK1 = Fixtures::id(32);
    static inline const QUuid TASK2 = Fixtures::id(33);
    static inline const QUuid X = Fixtures::id(41);
    static inline const QUuid Y = Fixtures::id(42);

    CalendarContext calendar = Fixtures::tokyo();
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::shared_ptr<FakeGoogleAccountService> google;
    std::unique_ptr<AppStore> store;

    Date at(int day, int hour, int minute = 0) const { return Fixtures::at(calendar, 2024, 5, day, hour, minute); }

    AppSnapshot seed() const
    {
        AppSnapshot s;
        Account a = Fixtures::account(A, AccountKind::work);
        a.googleSubject = QStringLiteral("subject-a");
        Account b = Fixtures::account(B, AccountKind::personal);
        b.googleSubject = QStringLiteral("subject-b");
        s.accounts = {a, b};
        s.calendars = {Fixtures::calendar(CA, A), Fixtures::calendar(CB, B), Fixtures::calendar(CC, A, false)};
        CalendarEvent e1 = Fixtures::event(E1, G1, CA, at(1, 10), at(1, 11), QStringLiteral("定例"));
        e1.tagID = X;
        CalendarEvent e2 = e1;
        e2.id = E2;
        e2.calendarID = CB;
        CalendarEvent t1 = Fixtures::event(TASK1, T1, CA, at(2, 9), at(2, 10), QStringLiteral("提出"));
        t1.kind = EventKind::task;
        CalendarEvent t2 = t1;
        t2.id = TASK2;
        t2.calendarID = CB;
        s.events = {e1, e2, t1, t2};
        s.tags = {Fixtures::tag(X, QStringLiteral("仕事"), 0), Fixtures::tag(Y, QStringLiteral("個人"), 1)};
        return s;
    }

    void makeStore(bool withGoogle)
    {
        google.reset();
        if (withGoogle)
            google = std::make_shared<FakeGoogleAccountService>(service);
        store = std::make_unique<AppStore>(service, google, QStringLiteral("/data/jp.sorvel.app/google-oauth.json"),
            calendar, EventMutationEngine());
    }

    // A loaded store over the given back-end state, with an empty call log.
    void start(const AppSnapshot &stored, bool withGoogle = false)
    {
        service->stored = stored;
        makeStore(withGoogle);
        TestSupport::run(store->load());
        ASSERT_TRUE(store->didLoad());
        service->script.log.clear();
    }

    // Waits until a held call has arrived at its latch.
    static void waitFor(const std::shared_ptr<FakeLatch> &latch)
    {
        ASSERT_TRUE(TestSupport::spinUntil([&] { return latch->isWaiting(); }));
    }

    const CalendarEvent *event(const QUuid &id) const
    {
        for (const CalendarEvent &e : store->events())
            if (e.id == id)
                return &e;
        return nullptr;
    }

    QList<CalendarEvent> group(const QUuid &groupID) const
    {
        QList<CalendarEvent> events;
        for (const CalendarEvent &e : store->events())
            if (e.groupID == groupID)
                events.append(e);
        return events;
    }

    EventDraft draftFor(const QUuid &eventID) const
    {
        const CalendarEvent *e = event(eventID);
        QList<QUuid> calendars;
        for (const CalendarEvent &copy : group(e->groupID))
            if (!copy.isGeneratedBusyBlock)
                calendars.append(copy.calendarID);
        return EventDraft(*e, calendars, calendar);
    }

    static GoogleMutationDestination destination(const QUuid &account, const QUuid &calendarID, const QUuid &eventID)
    {
        return GoogleMutationDestination{account, calendarID, eventID};
    }
};

inline void PrintTo(const std::optional<QString> &text, std::ostream *os)
{
    *os << (text ? "\"" + text->toStdString() + "\"" : std::string("(none)"));
}
