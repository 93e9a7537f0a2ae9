/*
 * Builds a synthetic calendar for a given event count and keeps one per count. generate seeds a
 * Mersenne Twister from the count, adds three accounts with two calendars each, the built-in
 * calendar and six tags, then draws events in three shapes until the count is reached, trimming
 * any overshoot. Afterwards it derives the visible events, a noon time in the middle of the
 * history and the week and month around it, all in a Tokyo calendar context. generated memoizes by
 * count, so every later caller for that size gets a reference to the same object.
 */
#pragma once

// The generated calendars of the benchmarks: three Google accounts with two calendars each, one
// of them hidden, and the built-in calendar. About 30 events a day over a history that grows with
// the size: a fifth of the groups are saved to two calendars with generated busy blocks, a fifth
// are invitations that reach two accounts (same external id and times). Titles, places, notes and
// guests mix Japanese and Latin text. Same size, same calendar.

#include "Models/AppSnapshot.h"
#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

#include <QLocale>

#include <map>
#include <random>

namespace GeneratedCalendar {

constexpr int kEventsPerDay = 30;

// Splits two 64-bit draws into 16 bytes, low byte first, and reads them in RFC 4122 byte order.
// The version and variant fields keep whatever bits the draws produced.
inline QUuid uuid(std::mt19937_64 &random)
{
    const quint64 high = random(), low = random();
    QByteArray bytes(16, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(high >> (8 * i));
        bytes[8 + i] = static_cast<char>(low >> (8 * i));
    }
    return QUuid::fromRfc4122(bytes);
}

// Everything a benchmark of one size reads: visible is derived from snapshot, and week and month
// both contain middle.
struct Generated {
    CalendarContext calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    AppSnapshot snapshot;
    QList<CalendarEvent> visible;
    Date middle;
    DateInterval week;
    DateInterval month;
};

inline Generated generate(int count)
{
    Generated g;
    // The seed differs per count, so each size has its own sequence. Adding, removing or
    // reordering any draw below changes every event after it.
    std::mt19937_64 random(20250310u + static_cast<unsigned>(count));
    AppSnapshot &s = g.snapshot;

    const AccountKind kinds[] = {AccountKind::work, AccountKind::personal, AccountKind::family};
    QList<QUuid> calendarIDs;
    for (int a = 0; a < 3; ++a) {
        Account account;
        account.id = uuid(random);
        account.name = QStringLiteral("account %1").arg(a);
        account.email = QStringLiteral("user%1@example.com").arg(a);
        account.kind = kinds[a];
        account.colorHex = QStringLiteral("#336699");
        account.isConnected = true;
        account.googleSubject = QString::number(a);
        s.accounts.append(account);
        for (int c = 0; c < 2; ++c) {
            CalendarSource calendar;
            calendar.id = uuid(random);
            calendar.accountID = account.id;
            calendar.name = QStringLiteral("calendar %1-%2").arg(a).arg(c);
            calendar.colorHex = QStringLiteral("#123456");
            // Only calendar 2-1 is hidden, so its events drop out of visible.
            calendar.isVisible = !(a == 2 && c == 1);
            calendar.receivesBusyBlocks = true;
            calendar.googleCalendarID = QStringLiteral("cal%1%2@group.calendar.google.com").arg(a).arg(c);
            s.calendars.append(calendar);
            calendarIDs.append(calendar.id);
        }
    }
    // The built-in calendar sits last, at index 6. pick(6) and the later % 6 reach only the six
    // Google calendars, so no generated event lands in the built-in one.
    s.calendars.append(CalendarSource::sorvel());
    calendarIDs.append(CalendarSource::sorvel().id);

    const QStringList words = {QStringLiteral("設計"), QStringLiteral("レビュー"), QStringLiteral("定例"),
        QStringLiteral("会議"), QStringLiteral("1on1"), QStringLiteral("Weekly"), QStringLiteral("Sync"),
        QStringLiteral("Café"), QStringLiteral("ランチ"), QStringLiteral("採用"), QStringLiteral("面接"),
        QStringLiteral("Planning"), QStringLiteral("Retro"), QStringLiteral("ＭＴＧ"), QStringLiteral("顧客"),
        QStringLiteral("打ち合わせ"), QStringLiteral("Demo"), QStringLiteral("Budget")};
    const QStringList places = {
        QString(), QStringLiteral("会議室A"), QStringLiteral("Room 4"), QStringLiteral("https://meet.example.com/abc")};
    for (int t = 0; t < 6; ++t) {
        Tag tag;
        tag.id = uuid(random);
        tag.name = t == 0 ? QStringLiteral("会議") : QStringLiteral("タグ%1").arg(t);
        tag.colorHex = QStringLiteral("#FF8800");
        tag.sortOrder = t;
        s.tags.append(tag);
    }

    // At least 35 days, so the month around middle holds events even for small sizes. For example,
    // a count of 3000 spans 100 days, about 30 events a day.
    const int days = std::max(35, count / kEventsPerDay);
    const QDate firstDay(2020, 1, 1);
    // Returns 0 to n-1 by taking a 64-bit draw modulo n.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<quint64>(n)); };

    while (s.events.size() < count) {
        const QDate day = firstDay.addDays(pick(days));
        // Starts fall between 07:00 and 20:45 on quarter hours. Durations run from 15 to 120
        // minutes (15 + 15 × 7).
        const Date start = g.calendar.date(day, QTime(7 + pick(14), pick(4) * 15));
        const Date end = start.addingTimeInterval(60.0 * (15 + 15 * pick(8)));
        CalendarEvent e;
        e.groupID = uuid(random);
        e.title = words[pick(words.size())] + u' ' + words[pick(words.size())];
        e.start = start;
        e.end = end;
        e.isAllDay = pick(40) == 0;
        e.kind = pick(10) == 0 ? EventKind::task : EventKind::event;
        e.isCompleted = e.kind == EventKind::task && pick(2) == 0;
        e.availability = pick(8) == 0 ? Availability::free : Availability::busy;
        e.location = places[pick(places.size())];
        e.notes = pick(3) == 0 ? QStringLiteral("議題: 進捗確認と次のステップ\nAgenda: status, risks") : QString();
        // Adds 0 to 3 guests.
        for (int guest = pick(4); guest > 0; --guest)
            e.guests.append(Guest {uuid(random), QStringLiteral("Guest %1").arg(pick(100)),
                QStringLiteral("guest%1@example.com").arg(pick(100)), GuestStatus::accepted});
        if (pick(3) != 0)
            e.tagID = s.tags[pick(s.tags.size())].id;
        e.calendarID = calendarIDs[pick(6)];

        // Shapes 0 and 1 each occur one time in five; the other three fifths are single events.
        const int shape = pick(5);
        if (shape == 0) {
            // One group in two calendars of different accounts, busy blocks in the others.
            CalendarEvent copy = e;
            // The copy keeps e's groupID, so both rows are one group.
            e.id = uuid(random);
            copy.id = uuid(random);
            // Calendars are stored at index 2 × account + calendar, so adding 2 moves to the same
            // slot of the next account. For example, 5 (account 2, calendar 1) wraps to 1 (account
            // 0, calendar 1).
            copy.calendarID = calendarIDs[(calendarIDs.indexOf(e.calendarID) + 2) % 6];
            s.events.append(e);
            s.events.append(copy);
            for (const QUuid &target : calendarIDs.first(6)) {
                // Thanks to short-circuiting, pick(2) is drawn only for the other calendars, each
                // of which then gets a block with even odds. Changing this condition shifts the
                // sequence.
                if (target == e.calendarID || target == copy.calendarID || pick(2) == 0)
                    continue;
                CalendarEvent block = e;
                block.id = uuid(random);
                // Each block points at e, not at the copy.
                block.sourceEventID = e.id;
                block.title = QStringLiteral("予定あり");
                block.calendarID = target;
                block.location.clear();
                block.notes.clear();
                block.guests.clear();
                block.tagID.reset();
                block.visibility = EventVisibility::privateDetails;
                block.isGeneratedBusyBlock = true;
                s.events.append(block);
            }
        } else if (shape == 1) {
            // The same invitation received by two accounts.
            e.externalUID = QStringLiteral("%1@google.com").arg(random(), 16, 16, QLatin1Char('0'));
            CalendarEvent other = e;
            e.id = uuid(random);
            other.id = uuid(random);
            // A fresh groupID makes the two rows separate groups, linked only by externalUID.
            other.groupID = uuid(random);
            other.calendarID = calendarIDs[(calendarIDs.indexOf(e.calendarID) + 2) % 6];
            other.visibility = pick(2) == 0 ? EventVisibility::privateDetails : EventVisibility::normal;
            s.events.append(e);
            s.events.append(other);
        } else {
            e.id = uuid(random);
            if (pick(4) == 0)
                e.externalUID = QStringLiteral("%1@google.com").arg(random(), 16, 16, QLatin1Char('0'));
            s.events.append(e);
        }
    }
    // A shape 0 or 1 pass adds 2 to 6 events, so the loop can overshoot. For example, 9 events
    // plus a shape 0 pass of 5 gives 14, trimmed to 10, which may drop busy blocks or half of a
    // pair.
    s.events.resize(count);

    g.visible = EventDerivations::visibleEvents(s);
    // Noon of the middle day of the history.
    g.middle = g.calendar.date(firstDay.addDays(days / 2), QTime(12, 0));
    const QList<Date> weekDays = CalendarMath::daysInWeek(g.middle, g.calendar);
    // Runs from the first day of middle's week to seven days after it.
    g.week = DateInterval {weekDays.front(), *CalendarMath::addingDays(weekDays.front(), 7, g.calendar)};
    g.month = *CalendarMath::monthInterval(g.middle, g.calendar);
    return g;
}

inline const Generated &generated(int count)
{
    // std::map nodes never move on insertion, so references handed out earlier stay valid as other
    // sizes are added.
    static std::map<int, Generated> cache;
    auto found = cache.find(count);
    if (found == cache.end())
        found = cache.emplace(count, generate(count)).first;
    return found->second;
}

} // namespace GeneratedCalendar
