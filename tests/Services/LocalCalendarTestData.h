/*
 * Builds reproducible calendar snapshots for tests. makeUuid turns seeded Mersenne Twister draws
 * into UUIDs, makeEvent fills one event from the same generator, and makeSnapshot assembles one
 * account, two calendars, a tag, a sync state and the requested number of events.
 * snapshotForIteration derives variants from one cached base and writes the iteration into the
 * first tag's name, which iterationOf reads back. Every value follows from the seed and the fixed
 * order of rng() calls, so reordering or adding a call changes all later data.
 */
#pragma once

// Deterministic calendar data for the local store's tests and its crash-test child process.

#include "Models/AppSnapshot.h"

#include <QUrl>

#include <cstdint>
#include <random>

namespace LocalCalendarTestData {

inline QUuid makeUuid(std::mt19937 &rng)
{
    // Four 32-bit draws fill the 128 bits. The masks force the version nibble to 4 and the variant
    // bits to binary 10, so the result looks like a random version-4 UUID.
    const uint32_t a = rng(), b = rng(), c = rng(), d = rng();
    return QUuid(a, static_cast<ushort>(b >> 16), static_cast<ushort>((b & 0x0FFF) | 0x4000),
                 static_cast<uchar>(((c >> 24) & 0x3F) | 0x80), static_cast<uchar>(c >> 16), static_cast<uchar>(c >> 8),
                 static_cast<uchar>(c), static_cast<uchar>(d >> 24), static_cast<uchar>(d >> 16),
                 static_cast<uchar>(d >> 8), static_cast<uchar>(d));
}

// A realistic event (about 850 bytes of JSON): guests, notes, reminders, sometimes a link.
inline CalendarEvent makeEvent(std::mt19937 &rng, const QUuid &calendarID, int index)
{
    CalendarEvent e;
    e.id = makeUuid(rng);
    e.groupID = makeUuid(rng);
    e.title = QStringLiteral("定例ミーティング %1 — プロジェクト進捗の確認").arg(index);
    // Whole seconds: the file keeps whole seconds only.
    e.start = Date(736'000'000.0 + 1800.0 * index + 60.0 * static_cast<double>(rng() % 30));
    // Lasts 30, 60, 90 or 120 minutes.
    e.end = e.start.addingTimeInterval(1800.0 * (1 + rng() % 4));
    e.calendarID = calendarID;
    e.location = QStringLiteral("東京本社 12F 会議室 %1").arg(QChar(u'A' + static_cast<char16_t>(rng() % 6)));
    e.notes = QStringLiteral("議題:\n1. 先週の振り返り\n2. 今週の優先事項と担当の確認\n3. リスクと課題\n"
                             "資料は共有フォルダの最新版を参照してください。Please bring the Q3 numbers. #%1")
                  .arg(rng());
    for (int g = 0; g < 3; ++g) {
        Guest guest;
        guest.id = makeUuid(rng);
        guest.name = QStringLiteral("参加者 %1").arg(g + 1);
        guest.email = QStringLiteral("guest%1.%2@example.com").arg(g).arg(index);
        guest.status = static_cast<GuestStatus>(rng() % 4);
        e.guests.append(guest);
    }
    e.notifications = {10, 60};
    // Index 0 matches every modulus below: it gets a link, free availability, the busy-block flag
    // and Google identifiers.
    if (index % 3 == 0)
        e.meetURL = QUrl(QStringLiteral("https://meet.example.com/abc-defg-%1").arg(index));
    e.availability = index % 7 == 0 ? Availability::free : Availability::busy;
    e.isGeneratedBusyBlock = index % 11 == 0;
    if (index % 2 == 0) {
        e.googleEventID = QStringLiteral("evt%1x%2").arg(index).arg(rng());
        e.googleETag = QStringLiteral("\"3391%1\"").arg(rng());
        e.googleUpdatedAt = Date(735'000'000.0 + index);
    }
    return e;
}

inline AppSnapshot makeSnapshot(int eventCount, uint32_t seed)
{
    std::mt19937 rng(seed);
    AppSnapshot s = AppSnapshot::empty();
    Account work;
    work.id = makeUuid(rng);
    work.name = QStringLiteral("仕事");
    work.email = QStringLiteral("me@work.example.com");
    work.kind = AccountKind::work;
    work.colorHex = QStringLiteral("#3366FF");
    work.isConnected = true;
    work.googleSubject = QStringLiteral("1098765");
    s.accounts = {work};
    CalendarSource primary;
    primary.id = makeUuid(rng);
    primary.accountID = work.id;
    primary.name = QStringLiteral("仕事");
    primary.colorHex = QStringLiteral("#3366FF");
    primary.receivesBusyBlocks = true;
    primary.googleCalendarID = QStringLiteral("me@work.example.com");
    s.calendars = {CalendarSource::sorvel(), primary};
    Tag tag;
    tag.id = makeUuid(rng);
    tag.name = QStringLiteral("会議");
    tag.colorHex = QStringLiteral("#FF9900");
    tag.weeklyTargetMinutes = 600;
    s.tags = {tag};
    GoogleCalendarSyncState sync;
    sync.calendarID = primary.id;
    sync.syncToken = QStringLiteral("CPDAlvWDx70CEPDAlvWDx70CGAU=");
    sync.lastSync = Date(736'500'000.0);
    s.googleSyncStates = {sync};
    s.events.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i)
        s.events.append(makeEvent(rng, i % 2 ? primary.id : CalendarSource::sorvel().id, i));
    return s;
}

} // namespace LocalCalendarTestData

namespace LocalCalendarTestData {

// The snapshots of the crash test: each iteration edits, removes and adds a few hundred rows of
// one base calendar, so that consecutive saves differ a lot, and names itself in its tag.
inline AppSnapshot snapshotForIteration(int iteration)
{
    // Built once per process and copied on each call, so edits never carry over between
    // iterations.
    static const AppSnapshot base = makeSnapshot(1500, 31);
    AppSnapshot s = base;
    s.tags[0].name = QStringLiteral("iteration %1").arg(iteration);
    s.preferences.includePastSearchResults = iteration % 2 == 1;
    QList<CalendarEvent> &events = s.events;
    // Retitles 150 events spaced 10 apart, wrapping at the end. For iteration 2 they run 262, 272,
    // … and wrap past 1499.
    for (int k = 0; k < 150; ++k)
        events[(iteration * 131 + k * 10) % events.size()].title = QStringLiteral("iteration %1 edit %2").arg(iteration).arg(k);
    // The start is taken modulo size − 40, so the 40 removed rows always lie inside the list.
    // Iteration 3 removes rows 111 to 150.
    events.remove((iteration * 37) % (events.size() - 40), 40);
    std::mt19937 rng(static_cast<uint32_t>(1000 + iteration));
    // Inserting each new event at the same position leaves the 40 in reverse order of creation.
    // The count returns to 1500, and the seed makes the inserted events repeat for the same
    // iteration.
    const qsizetype at = (iteration * 53) % events.size();
    for (int k = 0; k < 40; ++k)
        events.insert(at, makeEvent(rng, s.calendars[1].id, 100000 + k));
    return s;
}

// The iteration a crash-test snapshot names, or -1.
inline int iterationOf(const AppSnapshot &snapshot)
{
    if (snapshot.tags.isEmpty() || !snapshot.tags[0].name.startsWith(QStringLiteral("iteration ")))
        return -1;
    bool ok = false;
    // Skips the ten characters of "iteration ". Any trailing text makes toInt fail, which yields
    // -1.
    const int iteration = snapshot.tags[0].name.mid(10).toInt(&ok);
    return ok ? iteration : -1;
}

} // namespace LocalCalendarTestData
