// The app store's mirror through the Google calendar service: group writes corrected to what
// Google confirmed, in the places the service gives them, without the complete list.

#include "GoogleServiceFixture.h"

#include "Services/LocalCalendarStore.h"
#include "Stores/AppStore.h"

using namespace GoogleServiceTesting;
using namespace GoogleSyncTestData;
using Fixtures::id;
using TestSupport::run;
using GroupWrite = EventListMirroring::GroupWrite;

namespace {

// Two accounts; addTwoSyncedAccounts gives each one synced calendar, a-cal and b-cal.
const QUuid kA = id(1);
const QUuid kB = id(2);

// Keeps list order, so the first element is the group's first copy in the list.
QList<CalendarEvent> groupOf(const QList<CalendarEvent> &events, const QUuid &groupID)
{
    QList<CalendarEvent> group;
    for (const CalendarEvent &event : events)
        if (event.groupID == groupID)
            group.append(event);
    return group;
}

class GoogleMirroredWrites : public GoogleServiceFixture {
protected:
    QUuid calendarA;
    QUuid calendarB;
    // The caller's copy of the event list. It changes only through write(), and the tests compare
    // it with the store and with the file.
    QList<CalendarEvent> mirror;

    // Accounts A and B with one calendar each ("a-cal", "b-cal"), and the mirror of the stored list.
    void SetUp() override
    {
        GoogleServiceFixture::SetUp();
        std::tie(calendarA, calendarB) = addTwoSyncedAccounts(kA, kB);
        mirror = run(service->fetchMirroredEvents());
    }

    // The fake server for account B, keyed by its subject.
    FakeGoogleCalendarServer &b() { return *servers.at(QStringLiteral("sub-b")); }

    // New copies of one group, one per calendar.
    static QList<CalendarEvent> newGroup(const QUuid &groupID, const QList<QUuid> &calendars, int firstID)
    {
        QList<CalendarEvent> events;
        for (qsizetype i = 0; i < calendars.size(); ++i) {
            // Ids run firstID, firstID + 1, … in calendar order, so each step's new copies can be
            // told apart.
            CalendarEvent event = storedEvent(id(firstID + static_cast<int>(i)), calendars[i], std::nullopt);
            event.groupID = groupID;
            event.title = QStringLiteral("設計レビュー");
            events.append(event);
        }
        return events;
    }

    // The caller's side of a mirrored write: its mirror changed by the rule, the write, then the
    // answer taken in. A failed write puts the mirror back.
    EventListMirroring::WriteAnswer write(GroupWrite kind, const QUuid &groupID, const QList<CalendarEvent> &events)
    {
        // create appends the events. update and remove replace the group's events with the given
        // ones; remove passes an empty list. rule.removed, the events the rule took out, goes to
        // the service with the write.
        const EventListEdit rule = kind == GroupWrite::create ? EventListEdit::appending(mirror, events)
                                                              : EventListEdit::replacingGroup(mirror, groupID, events);
        // Applying the rule edits mirror in place and returns the edit that reverses it, kept for
        // a failed write.
        const EventListEdit undo = rule.apply(mirror);
        EventListMirroring::WriteAnswer answer;
        try {
            answer = run(service->writeMirroredGroup(kind, groupID, events, rule.removed));
        } catch (...) {
            // Puts the mirror back to its state before the rule. After a failed write it equals
            // the list from before the call, even if the store kept confirmed copies.
            undo.apply(mirror);
            throw;
        }
        // A complete list replaces the mirror outright. Otherwise the correction moves the mirror
        // from the rule's guess to what Google confirmed, at the positions the service chose.
        if (answer.events)
            mirror = *answer.events;
        else
            answer.correction.apply(mirror);
        return answer;
    }

    QList<CalendarEvent> storedEvents() { return stored().events; }
    QList<CalendarEvent> eventsInTheFile()
    {
        // Reads state.json from disk, so the comparison covers what was written, not only the
        // in-memory store.
        return LocalCalendarStore(folder.filePath(QStringLiteral("state.json"))).readDatabase().events;
    }
};

} // namespace

TEST_F(GoogleMirroredWrites, TheMirrorIsCorrectedToWhatGoogleConfirmedWhereTheServicePutIt)
{
    const QUuid g1 = id(60);
    const QUuid g2 = id(61);
    struct Step {
        const char *name;
        std::function<EventListMirroring::WriteAnswer()> run;
        std::function<void()> check;
    };
    const Step steps[] = {
        {"create on Google and here, with a new meeting link",
         [&] {
             QList<CalendarEvent> events = newGroup(g1, {calendarA, CalendarSource::sorvel().id}, 300);
             // The pending placeholder asks Google for a conference; the check expects the link
             // the fake server answers with.
             events[0].meetURL = CalendarEvent::pendingMeetURL();
             return write(GroupWrite::create, g1, events);
         },
         [&] {
             const QList<CalendarEvent> group = groupOf(mirror, g1);
             ASSERT_EQ(group.size(), 2);
             // group[0] is the copy on calendarA, which gets a Google id once confirmed.
             EXPECT_TRUE(group[0].googleEventID);
             EXPECT_EQ(group[0].meetURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
         }},
        {"another group behind it", [&] { return write(GroupWrite::create, g2, newGroup(g2, {calendarB}, 310)); }, {}},
        {"a new copy on B: Google's copy comes last, after the other group",
         [&] {
             QList<CalendarEvent> events = groupOf(mirror, g1);
             for (CalendarEvent &event : events)
                 event.title = QStringLiteral("変更");
             // The new B copy is listed last in the write. The check expects it last in the whole
             // mirror, behind group g2, where the service places the confirmed copy.
             events.append(newGroup(g1, {calendarB}, 320));
             events.last().title = QStringLiteral("変更");
             return write(GroupWrite::update, g1, events);
         },
         [&] {
             ASSERT_FALSE(mirror.isEmpty());
             EXPECT_EQ(mirror.last().id, id(320));
             EXPECT_TRUE(mirror.last().googleEventID);
         }},
        {"the copy on A leaves the group",
         [&] {
             QList<CalendarEvent> events = groupOf(mirror, g1);
             // Dropping A's copy from the group deletes its event from a-cal.
             events.removeIf([&](const CalendarEvent &e) { return e.calendarID == calendarA; });
             return write(GroupWrite::update, g1, events);
         },
         [&] { EXPECT_EQ(servers.at(QStringLiteral("sub-a"))->eventCount(QStringLiteral("a-cal")), 0); }},
        {"a completed task: nothing for Google", [&] {
             QList<CalendarEvent> events = groupOf(mirror, g2);
             // Completing a task changes nothing Google holds, yet the correction keeps the
             // completion in the mirror.
             events[0].kind = EventKind::task;
             events[0].isCompleted = true;
             return write(GroupWrite::update, g2, events);
         },
         [&] { EXPECT_TRUE(groupOf(mirror, g2).first().isCompleted); }},
        {"delete", [&] { return write(GroupWrite::remove, g1, {}); }, [&] { EXPECT_TRUE(groupOf(mirror, g1).isEmpty()); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const EventListMirroring::WriteAnswer answer = step.run();
        // Here nothing else touches the store between writes, so every answer is a correction and
        // the mirror must match the store and the file.
        EXPECT_FALSE(answer.events) << "the complete list was answered";
        EXPECT_EQ(mirror, storedEvents());
        EXPECT_EQ(mirror, eventsInTheFile());
        if (step.check)
            step.check();
    }
}

TEST_F(GoogleMirroredWrites, AfterAPartialWriteOrAnotherWriterTheNextWriteAnswersTheCompleteList)
{
    // B refuses its copy: the confirmed one is stored, but the caller's mirror (put back) is not it.
    b().script({"POST", FakeGoogleCalendarServer::eventsPath("b-cal"), {}, apiFailure(403, "forbidden"), 1});
    const QList<CalendarEvent> before = mirror;
    EXPECT_THROW(write(GroupWrite::create, id(60), newGroup(id(60), {calendarA, calendarB}, 300)), GoogleCalendarServiceError);
    // The failed write put the mirror back, but the store kept A's confirmed copy, so the two
    // differ.
    EXPECT_EQ(mirror, before);
    EXPECT_NE(mirror, storedEvents());
    EventListMirroring::WriteAnswer answer = write(GroupWrite::create, id(61), newGroup(id(61), {calendarA}, 310));
    // Since the mirror is out of step, the service answers the whole list, which brings the mirror
    // back into step.
    ASSERT_TRUE(answer.events);
    EXPECT_EQ(mirror, storedEvents());

    // In step again, until a synchronisation changes the list.
    EXPECT_FALSE(write(GroupWrite::create, id(62), newGroup(id(62), {calendarB}, 320)).events);
    EXPECT_EQ(mirror, storedEvents());
    servers.at(QStringLiteral("sub-a"))->putEvent(QStringLiteral("a-cal"), QJsonObject{
        {"id", "elsewhere"}, {"summary", "よそで作成"},
        {"start", QJsonObject{{"dateTime", "2024-05-01T09:00:00+09:00"}}},
        {"end", QJsonObject{{"dateTime", "2024-05-01T10:00:00+09:00"}}}});
    // The sync stores an event added at Google that the mirror never saw, so the next write
    // answers the complete list.
    run(service->syncAllGoogleAccounts());
    answer = write(GroupWrite::remove, id(62), {});
    ASSERT_TRUE(answer.events);
    EXPECT_EQ(mirror, storedEvents());
    EXPECT_EQ(mirror, eventsInTheFile());
}

TEST_F(GoogleMirroredWrites, ASaveKeepsTheMirrorUnlessGoogleContentReplacesTheCallersEvents)
{
    write(GroupWrite::create, id(60), newGroup(id(60), {calendarA}, 300));

    // Only the tags change: the events are the stored ones, and the mirror stays in step.
    AppSnapshot snapshot = stored();
    // Saving the mirror's own events with one tag added leaves the events as stored, so the next
    // write still gets a correction.
    snapshot.events = mirror;
    snapshot.tags.append(Fixtures::tag(id(70), QStringLiteral("会議"), 0));
    run(service->saveMirrored(snapshot, true));
    EXPECT_EQ(stored().tags, snapshot.tags);
    EXPECT_FALSE(write(GroupWrite::create, id(61), newGroup(id(61), {CalendarSource::sorvel().id}, 310)).events);

    // A Google copy retitled here: Google's title is kept, so the caller's list is no mirror.
    const QString googleTitle = groupOf(mirror, id(60)).first().title;
    // Retitles the group's Google copy in the caller's list only.
    for (CalendarEvent &event : mirror)
        if (event.groupID == id(60))
            event.title = QStringLiteral("ここで変更");
    snapshot.events = mirror;
    // The stored copy keeps Google's title, so the saved list is no longer the caller's. The next
    // write then returns the whole list, carrying Google's title.
    run(service->saveMirrored(snapshot, false));
    EXPECT_EQ(groupOf(storedEvents(), id(60)).first().title, googleTitle);
    const EventListMirroring::WriteAnswer answer = write(GroupWrite::remove, id(61), {});
    ASSERT_TRUE(answer.events);
    EXPECT_EQ(groupOf(mirror, id(60)).first().title, googleTitle);
    EXPECT_EQ(mirror, storedEvents());
}

TEST_F(GoogleMirroredWrites, OverABackEndThatTakesNoEditsEveryWriteAnswersTheCompleteList)
{
    // A plain fake back end, with none of the mirrored-write edits.
    auto plain = std::make_shared<FakeCalendarService>();
    plain->stored = stored();
    GoogleCalendarService overPlain(plain, identityActions(), [this] { return Date(clock); });
    QList<CalendarEvent> list = run(overPlain.fetchMirroredEvents());
    EXPECT_EQ(list, plain->stored.events);
    // The list is equal to the back end's stored events but does not share data with them.
    EXPECT_FALSE(list.isSharedWith(plain->stored.events));

    const QList<CalendarEvent> events = newGroup(id(60), {calendarA, CalendarSource::sorvel().id}, 300);
    const EventListMirroring::WriteAnswer answer = run(overPlain.writeMirroredGroup(GroupWrite::create, id(60), events, {}));
    // Over this back end the write is answered with the full stored list, here holding both copies
    // of the new group.
    ASSERT_TRUE(answer.events);
    EXPECT_EQ(*answer.events, plain->stored.events);
    EXPECT_EQ(groupOf(*answer.events, id(60)).size(), 2);
}

// Through the app store, as the editor and the week grid write: after each write its list is the
// stored one.
TEST_F(GoogleMirroredWrites, TheStoresListIsTheStoredOneAfterEachWrite)
{
    const CalendarContext calendar = Fixtures::tokyo();
    AppStore appStore(service, service, folder.filePath(QStringLiteral("google-oauth.json")), calendar);
    run(appStore.load());

    EventDraft draft;
    draft.title = QStringLiteral("四半期レビュー");
    draft.start = Fixtures::at(calendar, 2024, 5, 1, 10);
    draft.end = Fixtures::at(calendar, 2024, 5, 1, 11);
    draft.calendarIDs = {calendarA, CalendarSource::sorvel().id};
    ASSERT_TRUE(run(appStore.saveEvent(draft, std::nullopt)));
    EXPECT_EQ(appStore.events(), storedEvents());
    // The new group's copies are appended, so the last event is one of them.
    const CalendarEvent first = appStore.events().constLast();

    draft.title = QStringLiteral("別の予定");
    draft.calendarIDs = {calendarB};
    ASSERT_TRUE(run(appStore.saveEvent(draft, std::nullopt)));
    EXPECT_EQ(appStore.events(), storedEvents());

    // The first group gains a copy on B, which Google's answer puts last.
    EventDraft edit(first, {calendarA, CalendarSource::sorvel().id, calendarB}, calendar);
    edit.title = QStringLiteral("四半期レビュー（延長）");
    ASSERT_TRUE(run(appStore.saveEvent(edit, first.id)));
    EXPECT_EQ(appStore.events(), storedEvents());
    EXPECT_EQ(appStore.events().constLast().groupID, first.groupID);

    // draft still holds the first group's 10:00–11:00, since only its title and calendars changed,
    // so this moves the group an hour later.
    ASSERT_TRUE(run(appStore.moveEvent(first.id, DateInterval{draft.start.addingTimeInterval(3600), draft.end.addingTimeInterval(3600)})));
    EXPECT_EQ(appStore.events(), storedEvents());
    ASSERT_TRUE(run(appStore.deleteEvent(first.id)));
    EXPECT_EQ(appStore.events(), storedEvents());
    EXPECT_EQ(appStore.events(), eventsInTheFile());
    // No write left an error on the store.
    EXPECT_FALSE(appStore.lastError());
}
