/*
 * Exercises EventDetailModel, the plain data a detail sheet shows for one event, built by
 * Data::model from fixture accounts, calendars, tags and events in the Tokyo context. Each test
 * fills Data::events, builds the model for one event, and checks its rows (by symbol and by
 * position), kind line, colours and action flags. Other tests call the static helpers
 * notificationText, calendarNames, mailLink, replyDraft and userGuest directly. Several tests read
 * rows by index, so they rely on the row order that RowsOfAnOrdinaryEvent pins down.
 */
#include "Stores/CalendarFixtures.h"
#include "Support/Theme.h"
#include "Views/EventSheets/EventDetailModel.h"

#include <QUrlQuery>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

// Built once and passed to every fixture time and every model, so row texts such as the clock line
// are read in this context.
const CalendarContext kTokyo = tokyo();

// The work account (id 10) owns calendars 20 and 22. The personal account (id 11) has its email
// cleared and owns calendar 21. The built-in calendar sits second in the list.
struct Data {
    QList<Account> accounts;
    QList<CalendarSource> calendars;
    QList<Tag> tags;
    QList<CalendarEvent> events;

    Data()
    {
        Account work = account(id(10), AccountKind::work);
        work.email = u"Me@Example.com"_qs;
        Account blank = account(id(11), AccountKind::personal);
        // With no address, no guest of an event in calendar 21 can be the user; the userGuest
        // check on the family calendar relies on this.
        blank.email.clear();
        accounts = {work, blank};
        CalendarSource a = calendar(id(20), id(10));
        a.name = u"会議室"_qs;
        a.colorHex = u"#FF0000"_qs;
        CalendarSource b = calendar(id(21), id(11));
        b.name = u"家族"_qs;
        CalendarSource c = calendar(id(22), id(10));
        c.name = u"共有"_qs;
        // This list order is the order calendarNames follows. Events in calendars 22, built-in and
        // 20 still come out as 会議室、Sorvel、共有.
        calendars = {a, CalendarSource::sorvel(), b, c};
        tags = {tag(id(50), u"開発"_qs, 0)};
    }

    // events stays empty until a test assigns it, and group lookups see only what it holds at call
    // time.
    EventDetailModel model(const CalendarEvent &event) const
    {
        return EventDetailModel::make(event, events, calendars, accounts, tags, kTokyo);
    }
};

// Every meeting shares group 100 unless told otherwise. Meetings in different calendars therefore
// form one group, and their calendar names are joined.
CalendarEvent meeting(int n, const QUuid &calendarID, int group = 100)
{
    return event(id(n), id(group), calendarID, at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), u"定例"_qs);
}

// Collects the symbols in row order, so one comparison checks both which rows exist and in what
// order.
QStringList symbolsOf(const EventDetailModel &model)
{
    QStringList symbols;
    for (const EventDetailModel::Row &row : model.rows)
        symbols.append(row.symbol);
    return symbols;
}

TEST(EventDetailModelTest, NotificationTexts)
{
    // An empty list gets its own text, not an empty string.
    EXPECT_EQ(EventDetailModel::notificationText({}), QStringLiteral("通知なし"));
    // Only whole hours read as hours: 90 minutes is not "1時間前".
    EXPECT_EQ(EventDetailModel::notificationText({5, 60, 90, 1440, 0}), QStringLiteral("5分前、1時間前、90分前、24時間前、0分前"));
}

TEST(EventDetailModelTest, NotesRowHoldsOnlyWhatItsLinesCanShow)
{
    // Ordinary notes are shown whole; longer ones (a megabyte on one line) only their start,
    // ended with "…", so the view never lays out more than that.
    const QString ordinary = u"議題: 今週の優先事項\n"_qs.repeated(100);
    const QString megabyte = u"quarterly planning review "_qs.repeated(40'000);
    const struct {
        const char *name;
        QString notes;
        QString shown;
    } cases[] = {
        {"ordinary notes", ordinary, ordinary},
        {"exactly the limit", QString(EventDetailModel::notesUnits, u'x'), QString(EventDetailModel::notesUnits, u'x')},
        {"a megabyte", megabyte, megabyte.left(EventDetailModel::notesUnits) + u"…"_qs},
    };
    Data data;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent e = meeting(1, id(20));
        e.notes = c.notes;
        // The cases share one Data, so events is reset each time to hold only this event.
        data.events = {e};
        const EventDetailModel model = data.model(e);
        // The notes row is found by symbol, not by index, because the rows before it depend on the
        // event's other fields.
        const auto notes = std::find_if(model.rows.begin(), model.rows.end(),
            [](const EventDetailModel::Row &row) { return row.symbol == u"note.text"_qs; });
        ASSERT_NE(notes, model.rows.end());
        EXPECT_EQ(notes->text, c.shown);
        // Besides the cut by units, the row carries a line cap for the view, and every case
        // carries it, including the uncut ones.
        EXPECT_EQ(notes->maxLines, EventDetailModel::notesLines);
    }
}

TEST(EventDetailModelTest, RowsOfAnOrdinaryEvent)
{
    Data data;
    CalendarEvent e = meeting(1, id(20));
    e.tagID = id(50);
    e.location = u" "_qs;
    e.notes = u"議題"_qs;
    // The pending placeholder gives an explanatory row text (row 6) and still counts as a link for
    // the action row, yet yields no joinURL.
    e.meetURL = CalendarEvent::pendingMeetURL();
    e.recurrence = EventRecurrence::weekly;
    e.notifications = {10};
    e.visibility = EventVisibility::privateTitle;
    e.availability = Availability::free;
    // A second copy of the group in calendar 22 adds its name to the calendar row. The busy block
    // in 21 does not.
    data.events = {e, meeting(2, id(22)), busyBlockOf(e, id(3), id(21))};
    const EventDetailModel model = data.model(e);

    // The colour comes from the event's own calendar hex, #FF0000.
    EXPECT_EQ(model.calendarColor, QColor(0xFF, 0, 0));
    // A free availability selects this kind line; a plain meeting gets 予定あり in TasksAndKindLines.
    EXPECT_EQ(model.kindLine, QStringLiteral("空き時間"));
    EXPECT_EQ(symbolsOf(model), (QStringList {u"clock"_qs, u"repeat"_qs, u"calendar"_qs, u"tag.fill"_qs,
                                    u"mappin.and.ellipse"_qs, u"note.text"_qs, u"video"_qs, u"bell"_qs, u"eye"_qs}))
        << "a location of one blank is shown";
    EXPECT_EQ(model.rows[0].text, QStringLiteral("6月1日(月) 10:00 – 11:00"));
    EXPECT_EQ(model.rows[1].text, QStringLiteral("毎週"));
    EXPECT_EQ(model.rows[2].text, QStringLiteral("会議室、共有")) << "the busy block's calendar is no destination";
    EXPECT_EQ(model.rows[3].text, QStringLiteral("開発"));
    // The tag row takes its tint from the tag's colorHex.
    EXPECT_EQ(model.rows[3].tint, Color::fromHex(data.tags[0].colorHex));
    EXPECT_EQ(model.rows[6].text, QStringLiteral("MeetリンクはGoogleとの同期後に表示されます"));
    EXPECT_EQ(model.rows[7].text, QStringLiteral("10分前"));
    EXPECT_EQ(model.rows[8].text, QStringLiteral("公開範囲：タイトルのみ非公開"));
    EXPECT_TRUE(model.showsActions) << "a link, even the placeholder, shows the action row";
    EXPECT_FALSE(model.joinURL);
    EXPECT_FALSE(model.showsMeetingNote);
    EXPECT_FALSE(model.showsMail);
}

TEST(EventDetailModelTest, CalendarNamesOfAGroupFollowTheStoreOrder)
{
    Data data;
    data.events = {meeting(1, id(22)), meeting(2, CalendarSource::sorvel().id), meeting(3, id(20))};
    EXPECT_EQ(EventDetailModel::calendarNames(data.events[1], data.events, data.calendars),
        QStringLiteral("会議室、Sorvel、共有"));
    // Calendar 99 is in no list and the event is alone in group 200, so the name falls back to the
    // unknown-calendar text.
    const CalendarEvent lost = meeting(4, id(99), 200);
    EXPECT_EQ(EventDetailModel::calendarNames(lost, {lost}, data.calendars), QStringLiteral("不明なカレンダー"));
    const EventDetailModel model = data.model(lost);
    // With no calendar to take a colour from, the model uses ZodaduZodov::accent().
    EXPECT_EQ(model.calendarColor, ZodaduZodov::accent());
    // Without a calendar there is no account to match, so no guest is the user.
    EXPECT_FALSE(model.selfGuest);
}

TEST(EventDetailModelTest, AnOrphanedBusyBlockShowsOnlyItsRowsAndNote)
{
    Data data;
    CalendarEvent source = meeting(1, id(20));
    source.guests = {Guest {id(60), u"me"_qs, u"me@example.com"_qs, GuestStatus::pending}};
    // No source event is put in data.events, which is what makes this block orphaned. It carries
    // the source's guests, yet the model lists none.
    CalendarEvent block = busyBlockOf(source, id(2), id(21));
    block.guests = source.guests;
    data.events = {block};
    const EventDetailModel model = data.model(block);
    EXPECT_TRUE(model.isOrphanedBusyBlock);
    EXPECT_EQ(model.kindLine, QStringLiteral("自動管理ブロック"));
    // Row 2 is the calendar row. Here it names the block's own calendar 21, not the source's
    // calendar 20.
    EXPECT_EQ(model.rows[2].text, QStringLiteral("家族")) << "its own calendar";
    EXPECT_TRUE(model.guests.isEmpty());
    EXPECT_FALSE(model.showsActions);
    EXPECT_FALSE(model.showsReplies());
}

TEST(EventDetailModelTest, ActionsFollowTheLinkAndTheCalendar)
{
    Data data;
    struct Case {
        const char *name;
        QUuid calendarID;
        std::optional<QUrl> link;
        bool actions;
        bool join;
        bool note;
    } cases[] = {
        {"https_link", id(20), QUrl(u"https://meet.example.com/abc"_qs), true, true, true},
        {"http_link", id(20), QUrl(u"http://meet.example.com/abc"_qs), true, false, false},
        {"link_with_user", id(20), QUrl(u"https://me@meet.example.com/abc"_qs), true, false, false},
        {"built_in_calendar_without_link", CalendarSource::sorvel().id, std::nullopt, true, false, true},
        {"nothing", id(20), std::nullopt, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent e = meeting(1, c.calendarID);
        e.meetURL = c.link;
        data.events = {e};
        const EventDetailModel model = data.model(e);
        EXPECT_EQ(model.showsActions, c.actions);
        EXPECT_EQ(model.joinURL.has_value(), c.join);
        EXPECT_EQ(model.showsMeetingNote, c.note);
    }
}

TEST(EventDetailModelTest, MailLinksEncodeEveryAddressAndTheSubject)
{
    CalendarEvent e = meeting(1, id(20));
    e.title = u"定例 & 振り返り?x=1"_qs;
    // One address has a plus, one guest has no address, and one address carries a query of its
    // own; the empty one is left out of the recipients.
    e.guests = {Guest {id(60), u"a"_qs, u"a+b@example.com"_qs, GuestStatus::pending},
        Guest {id(61), u"b"_qs, QString(), GuestStatus::pending},
        Guest {id(62), u"c"_qs, u"c@example.com?cc=evil@x.com"_qs, GuestStatus::pending}};
    const auto url = EventDetailModel::mailLink(e);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    // The plus stays literal, while the third address's @, ? and = are percent-encoded so it stays
    // a single recipient. The title's &, ? and = are encoded inside the subject.
    EXPECT_EQ(url->toEncoded(),
        QByteArray("mailto:a%2Bb@example.com,c%40example.com%3Fcc%3Devil@x.com?subject=%E5%AE%9A%E4%BE%8B%20%26%20%E6%8C%AF"
                   "%E3%82%8A%E8%BF%94%E3%82%8A%3Fx%3D1"))
        << "an address cannot add recipients or fields, the subject cannot end itself";
    // Exactly one query item, and it decodes back to the title unchanged.
    EXPECT_EQ(QUrlQuery(*url).queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(QUrlQuery(*url).queryItemValue(u"subject"_qs, QUrl::FullyDecoded), e.title);

    e.guests = {Guest {id(61), u"b"_qs, QString(), GuestStatus::pending}};
    EXPECT_FALSE(EventDetailModel::mailLink(e)) << "no address, no mail";
}

TEST(EventDetailModelTest, TheUsersOwnReplyRewritesTheGroup)
{
    Data data;
    CalendarEvent e = meeting(1, id(20));
    e.guests = {Guest {id(60), u"Other"_qs, u"other@example.com"_qs, GuestStatus::accepted},
        Guest {id(61), u"Me"_qs, u"me@example.COM"_qs, GuestStatus::pending}};
    CalendarEvent copy = e;
    copy.id = id(2);
    copy.calendarID = id(22);
    // The copy in calendar 22 belongs to the same group as e, and so does the busy block in 21.
    data.events = {e, busyBlockOf(e, id(3), id(21)), copy};

    const EventDetailModel model = data.model(e);
    ASSERT_TRUE(model.selfGuest) << "letter case does not matter";
    EXPECT_EQ(model.selfGuest->id, id(61));
    EXPECT_TRUE(model.showsReplies());

    const auto draft = EventDetailModel::replyDraft(
        e, data.events, data.calendars, data.accounts, GuestStatus::tentative, kTokyo);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->calendarIDs, (QList<QUuid> {id(20), id(22)})) << "the group's copies, not its busy block";
    // Only the user's entry, index 1, takes the new reply; the other guest keeps accepted.
    EXPECT_EQ(draft->guests[1].status, GuestStatus::tentative);
    EXPECT_EQ(draft->guests[0].status, GuestStatus::accepted);
    EXPECT_FALSE(EventDetailModel::replyDraft(e, data.events, data.calendars, data.accounts, GuestStatus::pending, kTokyo))
        << "the reply it already has saves nothing";

    CalendarEvent family = e;
    family.calendarID = id(21);
    EXPECT_FALSE(EventDetailModel::userGuest(family, data.calendars, data.accounts)) << "an account without address";
    CalendarEvent local = e;
    local.calendarID = CalendarSource::sorvel().id;
    EXPECT_FALSE(EventDetailModel::userGuest(local, data.calendars, data.accounts)) << "the built-in calendar";
}

TEST(EventDetailModelTest, TasksAndKindLines)
{
    Data data;
    CalendarEvent task = meeting(1, id(20));
    task.kind = EventKind::task;
    // A completed task gets the task kind line and strikes through, and replies are still offered.
    task.isCompleted = true;
    data.events = {task};
    EventDetailModel model = data.model(task);
    EXPECT_EQ(model.kindLine, QStringLiteral("タスク"));
    EXPECT_TRUE(model.isStruckThrough);
    EXPECT_TRUE(model.showsReplies());
    CalendarEvent busy = meeting(2, id(20));
    // A meeting left at default availability and kind gives the busy kind line and no
    // strike-through.
    EXPECT_EQ(data.model(busy).kindLine, QStringLiteral("予定あり"));
    EXPECT_FALSE(data.model(busy).isStruckThrough);
}

} // namespace
