/*
 * Unit tests for EventEditorModel's static helpers, which turn the editor's presentation, store
 * data and a draft into the initial draft, button and footer texts, Meet-link rules, notification
 * and guest edits, availability lines, busy-block explanations, edited notes and length limits.
 * Each test builds its inputs from the CalendarFixtures helpers at Tokyo times and runs a table of
 * cases under SCOPED_TRACE, so a failure names its case. Tests share only kTokyo and sources().
 * The guest cases and the closing Meet sequence build on one draft, so their order of calls
 * matters.
 */
#include "Stores/CalendarFixtures.h"
#include "Views/EventSheets/EventEditorModel.h"

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

// Every at() and initialDraft call takes this context, so each expected time is a Tokyo wall-clock
// time.
const CalendarContext kTokyo = tokyo();

// The built-in calendar, two calendars of one account (one hidden) and one of another account.
QList<CalendarSource> sources()
{
    // The list order matters: hidden comes first and the built-in calendar is made invisible, so
    // the first visible calendar in list order is shared (id 21), which the default-draft case
    // expects.
    CalendarSource hidden = calendar(id(20), id(10), true, false);
    CalendarSource shared = calendar(id(21), id(10));
    CalendarSource other = calendar(id(22), id(11));
    CalendarSource local = CalendarSource::sorvel();
    local.isVisible = false;
    return {hidden, local, shared, other};
}

// Events made with the same group stand for copies of one event in several calendars. The default
// group is 100, and each copy runs 10:00 to 11:00 on 1 June 2026.
CalendarEvent copy(int n, int calendarID, int group = 100)
{
    return event(id(n), id(group), id(calendarID), at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), u"定例"_qs);
}

TEST(EventEditorModelTest, InitialDraft)
{
    const QList<CalendarSource> calendars = sources();
    // The block's source event (id 9) is not in the list, and its sourceEventID and groupID are
    // then pointed at ids no event has, so editing id 8 finds no source: the orphaned case.
    CalendarEvent block = busyBlockOf(copy(9, 21, 300), id(8), id(22));
    block.sourceEventID = id(77);
    block.groupID = id(301);
    // A group in three calendars (one twice), its busy block, and an orphaned busy block.
    const QList<CalendarEvent> events = {copy(1, 22), copy(2, 21), busyBlockOf(copy(1, 22), id(3), id(20)),
        copy(4, 22), block};
    // Stands for a draft left from an earlier gesture; when chosen, it must come back equal field
    // for field.
    EventDraft pending;
    pending.title = u"ドラッグ"_qs;
    pending.start = at(kTokyo, 2026, 6, 2, 13, 15);
    pending.end = at(kTokyo, 2026, 6, 2, 14);
    // The selection is 15:42 on 3 June, yet the expected default draft runs 09:00 to 10:00 that
    // day, so here only the selected day is used.
    const Date selected = at(kTokyo, 2026, 6, 3, 15, 42);

    // A set groupCalendars means the group's draft is expected; otherwise expectsPending chooses
    // between the pending draft and the default one.
    const struct Case {
        const char *name;
        EditorPresentation presentation;
        bool hasPending;
        // Expected: the group's draft with these destinations, else the pending or the default draft.
        std::optional<QList<QUuid>> groupCalendars;
        bool expectsPending;
    } cases[] = {
        {"edit of a group keeps its copies' calendars in event order", EditorPresentation::edit(id(2)), true,
            QList<QUuid> {id(22), id(21), id(22)}, false},
        {"edit through its busy block edits the source's group", EditorPresentation::edit(id(3)), false,
            QList<QUuid> {id(22), id(21), id(22)}, false},
        {"edit of a vanished event falls back to the pending draft", EditorPresentation::edit(id(99)), true,
            std::nullopt, true},
        {"edit of a vanished event without pending draft starts the default", EditorPresentation::edit(id(99)),
            false, std::nullopt, false},
        {"edit of an orphaned busy block starts the default", EditorPresentation::edit(id(8)), false, std::nullopt,
            false},
        {"create takes the pending draft unchanged", EditorPresentation::create(), true, std::nullopt, true},
        {"create without pending draft starts the default", EditorPresentation::create(), false, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pending draft is passed only when the case asks for it, so the fallbacks can be told
        // apart.
        const EventDraft draft = EventEditorModel::initialDraft(c.presentation, events, calendars,
            c.hasPending ? std::optional<EventDraft>(pending) : std::nullopt, selected, kTokyo);
        if (c.groupCalendars) {
            // Group 100 holds events 1, 2 and 4 (calendars 22, 21, 22) and the busy block 3 of
            // event 1. The expected destinations repeat 22 and leave out the block's calendar 20,
            // so a busy block does not count as a copy.
            EXPECT_EQ(draft.groupID, id(100));
            EXPECT_EQ(draft.calendarIDs, *c.groupCalendars);
            EXPECT_EQ(draft.title, u"定例"_qs);
        } else if (c.expectsPending) {
            EXPECT_EQ(draft, pending);
        } else {
            EventDraft expected;
            expected.start = at(kTokyo, 2026, 6, 3, 9);
            expected.end = at(kTokyo, 2026, 6, 3, 10);
            // The first visible calendar in the store's order.
            expected.calendarIDs = {id(21)};
            EXPECT_EQ(draft, expected);
        }
    }

    // With every calendar hidden, a create has no visible calendar to default to.
    QList<CalendarSource> allHidden = calendars;
    for (CalendarSource &source : allHidden)
        source.isVisible = false;
    const EventDraft none
        = EventEditorModel::initialDraft(EditorPresentation::create(), {}, allHidden, std::nullopt, selected, kTokyo);
    EXPECT_TRUE(none.calendarIDs.isEmpty());
    // An empty destination list still gives a title, with a count of zero.
    EXPECT_EQ(EventEditorModel::saveButtonTitle(none), u"0件のカレンダーに保存"_qs);
}

TEST(EventEditorModelTest, SaveTitleAndFooter)
{
    EventDraft draft;
    // id 1 appears twice and the title says 3, so saveButtonTitle counts entries, duplicates
    // included.
    draft.calendarIDs = {id(1), id(2), id(1)};
    EXPECT_EQ(EventEditorModel::saveButtonTitle(draft), u"3件のカレンダーに保存"_qs);

    // With no message the footer shows a neutral prompt; a message is shown as it is and flagged
    // as an error.
    const EventEditorModel::Footer neutral = EventEditorModel::footer(std::nullopt);
    EXPECT_EQ(neutral.text, u"入力内容を確認して保存してください"_qs);
    EXPECT_FALSE(neutral.isError);
    const EventEditorModel::Footer error = EventEditorModel::footer(u"タイトルを入力してください"_qs);
    EXPECT_EQ(error.text, u"タイトルを入力してください"_qs);
    EXPECT_TRUE(error.isError);
}

TEST(EventEditorModelTest, MeetingLinkCondition)
{
    QList<CalendarSource> calendars = sources();
    // Calendars of an account whose Google id is blank are local ones: no Meet link for them.
    for (const auto &[n, blank] : {std::pair{23, u"  "_qs}, std::pair{24, QString()}}) {
        CalendarSource local = calendar(id(n), id(11));
        local.googleCalendarID = blank;
        calendars.append(local);
    }
    // A concrete link, kept apart from CalendarEvent::pendingMeetURL(), which the cases use as the
    // placeholder for a link still to be made.
    const QUrl real(u"https://meet.google.com/abc-defg-hij"_qs);
    const struct Case {
        const char *name;
        QList<QUuid> destinations;
        std::optional<QUrl> link;
        bool canCreate;
    } cases[] = {
        {"no Google destination", {CalendarSource::sorvel().id}, std::nullopt, false},
        {"a Google destination", {CalendarSource::sorvel().id, id(22)}, std::nullopt, true},
        {"a destination that no longer exists", {id(99)}, std::nullopt, false},
        {"the placeholder needs a Google destination", {CalendarSource::sorvel().id},
            CalendarEvent::pendingMeetURL(), false},
        {"a real link may always be kept or dropped", {CalendarSource::sorvel().id}, real, true},
        {"a calendar whose Google id is blank", {id(23)}, std::nullopt, false},
        {"a calendar whose Google id is empty", {id(24)}, std::nullopt, false},
        {"the placeholder on blank Google ids", {id(23), id(24)}, CalendarEvent::pendingMeetURL(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventDraft draft;
        draft.calendarIDs = c.destinations;
        draft.meetURL = c.link;
        // canCreateMeet depends on the destinations and the link, while meetEnabled only asks
        // whether meetURL holds a value, placeholder or real.
        EXPECT_EQ(EventEditorModel::canCreateMeet(draft, calendars), c.canCreate);
        EXPECT_EQ(EventEditorModel::meetEnabled(draft), c.link.has_value());
    }

    // Switching on asks for a link; switching off drops even a real one; on again is the placeholder.
    EventDraft draft;
    draft.meetURL = real;
    EventEditorModel::setMeetEnabled(draft, false);
    EXPECT_EQ(draft.meetURL, std::nullopt);
    EventEditorModel::setMeetEnabled(draft, true);
    EXPECT_EQ(draft.meetURL, CalendarEvent::pendingMeetURL());

    // The placeholder goes when the condition turns false, and only then; a real link stays.
    EventEditorModel::withdrawPendingMeet(draft, true, true);
    EXPECT_EQ(draft.meetURL, CalendarEvent::pendingMeetURL());
    EventEditorModel::withdrawPendingMeet(draft, false, false);
    EXPECT_EQ(draft.meetURL, CalendarEvent::pendingMeetURL());
    EventEditorModel::withdrawPendingMeet(draft, true, false);
    EXPECT_EQ(draft.meetURL, std::nullopt);
    draft.meetURL = real;
    EventEditorModel::withdrawPendingMeet(draft, true, false);
    EXPECT_EQ(draft.meetURL, real);
}

TEST(EventEditorModelTest, NotificationChoice)
{
    const struct Case {
        QList<int> stored;
        int shown;
    } reads[] = {{{}, 0}, {{10, 30}, 10}, {{45}, 45}};
    for (const Case &c : reads) {
        EventDraft draft;
        draft.notifications = c.stored;
        EXPECT_EQ(EventEditorModel::notificationMinutes(draft), c.shown);
    }
    EventDraft draft;
    draft.notifications = {10, 30};
    // Setting replaces the whole list with one value, and 0, the "なし" choice, empties it.
    EventEditorModel::setNotificationMinutes(draft, 5);
    EXPECT_EQ(draft.notifications, QList<int> {5});
    EventEditorModel::setNotificationMinutes(draft, 0);
    EXPECT_TRUE(draft.notifications.isEmpty());

    QStringList titles;
    QList<int> values;
    // Each choice is a title and minutes pair; the pairs come in display order, starting with 0.
    for (const auto &[title, minutes] : EventEditorModel::notificationChoices()) {
        titles.append(title);
        values.append(minutes);
    }
    EXPECT_EQ(titles, (QStringList {u"なし"_qs, u"5分前"_qs, u"10分前"_qs, u"30分前"_qs, u"1時間前"_qs}));
    EXPECT_EQ(values, (QList<int> {0, 5, 10, 30, 60}));
}

TEST(EventEditorModelTest, AddingAndRemovingGuests)
{
    int next = 1;
    // next is captured by reference, so the counter survives between calls and every added guest
    // gets a new id: id 1, id 2 and so on.
    const auto makeID = [&next] { return id(next++); };
    EventDraft draft;
    // All cases act on the one draft, so guests pile up; after three adds and one blank entry, it
    // holds three guests.
    const struct Case {
        const char *name;
        QString entry;
        bool adds;
        QString name_;
        QString email;
    } cases[] = {
        {"a name is trimmed and has no address", u"  山田 太郎 \n"_qs, true, u"山田 太郎"_qs, QString()},
        {"an address is both name and address", u"taro@example.com"_qs, true, u"taro@example.com"_qs,
            u"taro@example.com"_qs},
        {"any @ makes an address, unchecked", u"@"_qs, true, u"@"_qs, u"@"_qs},
        {"blank changes nothing", u"  \n\t"_qs, false, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString entry = c.entry;
        const qsizetype before = draft.guests.size();
        // On success addGuest empties the entry text; on failure it leaves both the entry and the
        // list as they were.
        EXPECT_EQ(EventEditorModel::addGuest(draft, entry, makeID), c.adds);
        if (!c.adds) {
            EXPECT_EQ(draft.guests.size(), before);
            EXPECT_EQ(entry, c.entry);
            continue;
        }
        EXPECT_TRUE(entry.isEmpty());
        ASSERT_EQ(draft.guests.size(), before + 1);
        EXPECT_EQ(draft.guests.last().name, c.name_);
        EXPECT_EQ(draft.guests.last().email, c.email);
        EXPECT_EQ(draft.guests.last().status, GuestStatus::pending);
    }

    // The same text twice gives two guests; removing one leaves the other.
    QString entry = u"佐藤"_qs;
    EventEditorModel::addGuest(draft, entry, makeID);
    entry = u"佐藤"_qs;
    EventEditorModel::addGuest(draft, entry, makeID);
    // Three guests from the cases and two 佐藤 make five; index 3 is the first 佐藤, and removal by id
    // must leave its twin, whose text is the same.
    ASSERT_EQ(draft.guests.size(), 5);
    const QUuid removed = draft.guests[3].id;
    EventEditorModel::removeGuest(draft, removed);
    ASSERT_EQ(draft.guests.size(), 4);
    EXPECT_EQ(draft.guests.last().name, u"佐藤"_qs);
    EXPECT_NE(draft.guests.last().id, removed);
}

TEST(EventEditorModelTest, AvailabilityLineAndAccounts)
{
    Account a = account(id(10), AccountKind::work);
    Account b = account(id(11), AccountKind::personal);
    Account c = account(id(12), AccountKind::personal);
    const QList<Account> accounts = {a, b, c};
    // Wraps the answers in the all-connected-accounts scope, the only scope these cases use.
    const auto success = [](QList<AccountAvailability> entries) {
        return EventAvailabilityState::success({EventAvailabilityScope::allConnectedAccounts, std::move(entries)});
    };
    const struct Case {
        const char *name;
        EventAvailabilityState state;
        QString text;
        bool allAvailable;
        QList<QUuid> listed;
    } cases[] = {
        {"loading", EventAvailabilityState::loading(), u"空き時間を確認中です"_qs, false, {}},
        {"failure", EventAvailabilityState::failure(), u"空き時間を確認できませんでした"_qs, false, {}},
        {"nothing examined", success({}), u"作成先カレンダーを選択してください"_qs, false, {}},
        {"one account busy", success({{id(11), false}, {id(10), true}}), u"1 / 2つのアカウントで空き時間です"_qs,
            false, {id(10), id(11)}},
        {"all free", success({{id(12), true}}), u"1つのアカウントすべてで空き時間です"_qs, true, {id(12)}},
    };
    // In the busy case the answer lists account 11 before 10; the text counts free accounts over
    // examined ones, "1 / 2". Account 12, left out of that answer, is not listed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EventEditorModel::AvailabilityLine line = EventEditorModel::availabilityLine(c.state);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.isAllAvailable, c.allAvailable);
        // The symbol follows isAllAvailable alone: loading, failure and an empty answer all get
        // the exclamation mark.
        EXPECT_EQ(line.symbol, c.allAvailable ? u"checkmark.circle.fill"_qs : u"exclamationmark.circle.fill"_qs);
        QList<QUuid> listed;
        for (const Account &account : EventEditorModel::availabilityAccounts(c.state, accounts))
            listed.append(account.id);
        // In the store's account order, whatever the order of the answer.
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(EventEditorModelTest, GeneratedBlockExplanation)
{
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.accounts = {account(id(10), AccountKind::work), account(id(11), AccountKind::personal)};
    // Accounts 10 and 11 own calendars 20 to 23, and calendar 23 is built with an extra false
    // argument, next to the built-in calendar.
    snapshot.calendars = {CalendarSource::sorvel(), calendar(id(20), id(10)), calendar(id(21), id(11)),
        calendar(id(22), id(11)), calendar(id(23), id(11), false)};
    EventDraft draft;
    draft.title = u"打ち合わせ"_qs;
    draft.start = at(kTokyo, 2026, 6, 1, 10);
    draft.end = at(kTokyo, 2026, 6, 1, 11);
    draft.calendarIDs = {id(20)};

    const QString none = u"この予定では自動ブロックは作成されません。"_qs;
    // With only calendar 20 chosen, two other calendars are to get a hidden "予定あり" block; choosing
    // 21 as well brings this down to one.
    EXPECT_EQ(EventEditorModel::generatedBlockExplanation(draft, snapshot),
        u"未選択の対象カレンダー 2件に、詳細を隠した「予定あり」を作成します。"_qs);
    draft.calendarIDs = {id(20), id(21)};
    EXPECT_EQ(EventEditorModel::generatedBlockExplanation(draft, snapshot),
        u"未選択の対象カレンダー 1件に、詳細を隠した「予定あり」を作成します。"_qs);
    // With only the built-in calendar chosen, the text says that no extra block is needed, a
    // different sentence from the "none" one.
    draft.calendarIDs = {CalendarSource::sorvel().id};
    EXPECT_EQ(EventEditorModel::generatedBlockExplanation(draft, snapshot), u"追加のブロックは必要ありません。"_qs);

    draft.calendarIDs = {id(20)};
    // With calendar 20 chosen, which alone gave two blocks, either a free draft or turning off
    // automaticBusyBlocks gives the "none" sentence.
    draft.availability = Availability::free;
    EXPECT_EQ(EventEditorModel::generatedBlockExplanation(draft, snapshot), none);
    draft.availability = Availability::busy;
    snapshot.preferences.automaticBusyBlocks = false;
    EXPECT_EQ(EventEditorModel::generatedBlockExplanation(draft, snapshot), none);
}

TEST(EventEditorModelTest, EditedNotesChangeOnlyWhatWasTyped)
{
    // The box holds every line break as one paragraph separator (shown here as ¶).
    const struct {
        const char *name;
        const char16_t *notes;
        const char16_t *before;
        const char16_t *after;
        const char16_t *edited;
    } cases[] = {
        {"typed after a CR LF", u"a\r\nb", u"a¶b", u"a¶bc", u"a\r\nbc"},
        {"typed before a CR LF", u"a\r\nb", u"a¶b", u"xa¶b", u"xa\r\nb"},
        {"a new line", u"a\r\nb", u"a¶b", u"a¶¶b", u"a\r\n\nb"},
        {"a CR LF deleted", u"a\r\nb\r\nc", u"a¶b¶c", u"ab¶c", u"ab\r\nc"},
        {"breaks of every kind kept", u"a\r\n\r\u2029\nb", u"a¶¶¶¶b", u"a¶¶¶¶b!", u"a\r\n\r\u2029\nb!"},
        {"no-break spaces and line separators kept", u"a\u00A0b\u2028c", u"a\u00A0b\u2028c", u"a\u00A0b\u2028cd",
            u"a\u00A0b\u2028cd"},
        {"pasted lines", u"x", u"x", u"x1¶2", u"x1\n2"},
        {"all replaced", u"a\r\nb", u"a¶b", u"z", u"z"},
        {"all deleted", u"a\r\nb", u"a¶b", u"", u""},
    };
    // Turns each ¶ into QChar::ParagraphSeparator (U+2029), so the cases can write the box's text
    // readably.
    const auto box
        = [](const char16_t *text) { return QStringView(text).toString().replace(u'¶', QChar::ParagraphSeparator); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // For "a CR LF deleted", the box goes from a¶b¶c to ab¶c, so only the first break was
        // removed, and the second CR LF survives as ab\r\nc. In "pasted lines" a newly typed break
        // is stored as \n.
        EXPECT_EQ(EventEditorModel::editedNotes(QStringView(c.notes).toString(), box(c.before), box(c.after)),
            QStringView(c.edited).toString());
    }
}

TEST(EventEditorModelTest, FieldsHoldTextsTheyLayOutQuickly)
{
    // line is exactly kLongestHeldLine characters, and one more fails. Each 1,001-character chunk
    // of lines is repeated kMostHeldNotes / 1,001 times, so its length stays at or under
    // kMostHeldNotes.
    const QString line(EventEditorModel::kLongestHeldLine, u'x');
    const QString lines = (QString(1'000, u'y') + u'\n').repeated(EventEditorModel::kMostHeldNotes / 1'001);
    // pile stacks 40 combining acute accents (U+0301) on one letter, and invisible puts 40
    // zero-width spaces (U+200B) inside a short title. Both are rejected although they are far
    // below the length limit.
    const QString pile = u"a"_qs + QString(40, QChar(0x0301));
    const QString invisible = u"会議"_qs + QString(40, QChar(0x200B)) + u"の件"_qs;
    EXPECT_TRUE(EventEditorModel::fieldHoldsWhole(line));
    EXPECT_FALSE(EventEditorModel::fieldHoldsWhole(line + u'x'));
    EXPECT_FALSE(EventEditorModel::fieldHoldsWhole(pile));
    EXPECT_FALSE(EventEditorModel::fieldHoldsWhole(invisible));
    EXPECT_TRUE(EventEditorModel::notesBoxHoldsWhole(lines));
    // Two lines of full length, joined by one break, are held, so each line has its own limit
    // besides the limit on the whole text.
    EXPECT_TRUE(EventEditorModel::notesBoxHoldsWhole(line + u'\n' + line));
    EXPECT_FALSE(EventEditorModel::notesBoxHoldsWhole(lines + line)) << "too much in all";
    EXPECT_FALSE(EventEditorModel::notesBoxHoldsWhole(u"a\r\n"_qs + line + u'x')) << "one line too long";
    EXPECT_FALSE(EventEditorModel::notesBoxHoldsWhole(u"議題\n"_qs + pile));
}

} // namespace
