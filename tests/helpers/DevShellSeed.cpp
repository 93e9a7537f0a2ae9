/*
 * Builds repeatable demo data for the dev shell from one std::mt19937 seeded by the caller.
 * snapshot() makes two accounts, five calendars and three tags, then draws events until the
 * requested count is reached. reportMonths() reuses snapshot(0, …) for the same accounts,
 * calendars and tags and adds a fixed weekly pattern. Every id comes from uuid(), which takes four
 * draws, so the data depends on the exact number and order of draws: adding, removing or
 * reordering any rng() call changes every value drawn after it for the same seed.
 */
#include "DevShellSeed.h"

#include <QDate>
#include <QTime>
#include <QUrl>

#include <array>
#include <random>

namespace {


// One template for a timed event: the title, the length in minutes, an optional index into
// snapshot.tags (in the order 開発, 営業, 採用) and whether the event gets a meeting link.
struct Kind {
    const char16_t *title;
    int minutes;
    int tag;  // index into the tags, -1 for none
    bool link;
};

// A kind is picked by rng() % 16, so each template is about equally likely; a tag index here must
// stay below three, since it indexes snapshot.tags directly.
constexpr std::array<Kind, 16> kKinds = {{
    {u"定例ミーティング", 60, 0, true},
    {u"1on1 田中さん", 30, -1, true},
    {u"設計レビュー：決済モジュール", 90, 0, true},
    {u"顧客打ち合わせ（株式会社ミライ）", 60, 1, true},
    {u"ランチ", 60, -1, false},
    {u"採用面接 バックエンドエンジニア", 60, 2, true},
    {u"週次報告の準備", 45, -1, false},
    {u"スプリント計画", 120, 0, true},
    {u"営業戦略会議", 90, 1, true},
    {u"コードレビュー", 30, 0, false},
    {u"歯医者", 60, -1, false},
    {u"提案書の作成", 120, 1, false},
    {u"カジュアル面談", 30, 2, true},
    {u"全社朝会", 30, -1, true},
    {u"Product sync with the Berlin team — roadmap and Q3 priorities", 60, 0, true},
    {u"経費精算", 15, -1, false},
}};

// Titles for the roughly one in forty accepted draws that become all-day items.
constexpr std::array<const char16_t *, 4> kAllDay = {u"出張（大阪）", u"有給休暇", u"社内研修", u"展示会 東京ビッグサイト"};

} // namespace

QUuid DevShellSeed::uuid(std::mt19937 &rng)
{
    // Takes exactly four draws per call. The version field keeps b's low 12 bits and sets the
    // nibble 4, and c's top byte keeps six bits with the two high bits forced to 10 for the
    // variant; a, the rest of b, c and d fill the other fields.
    const uint32_t a = rng(), b = rng(), c = rng(), d = rng();
    return QUuid(a, static_cast<ushort>(b >> 16), static_cast<ushort>((b & 0x0FFF) | 0x4000),
                 static_cast<uchar>(((c >> 24) & 0x3F) | 0x80), static_cast<uchar>(c >> 16), static_cast<uchar>(c >> 8),
                 static_cast<uchar>(c), static_cast<uchar>(d >> 24), static_cast<uchar>(d >> 16),
                 static_cast<uchar>(d >> 8), static_cast<uchar>(d));
}

AppSnapshot DevShellSeed::snapshot(int eventCount, uint32_t seed, const QDateTime &now)
{
    // The seed and now are the only inputs, so the same count, seed and now give the same
    // snapshot.
    std::mt19937 rng(seed);
    AppSnapshot snapshot = AppSnapshot::empty();

    Account work;
    work.id = uuid(rng);
    work.name = QStringLiteral("仕事");
    work.email = QStringLiteral("taro.yamada@example.co.jp");
    work.kind = AccountKind::work;
    work.colorHex = QStringLiteral("#2F80ED");
    work.isConnected = true;
    // The work account last synced 600 s (10 min) before now; the personal account's sync is 900 s
    // (15 min) before.
    work.lastSync = Date::fromQDateTime(now.addSecs(-600));
    work.googleSubject = QStringLiteral("109876543210");
    Account personal;
    personal.id = uuid(rng);
    personal.name = QStringLiteral("個人");
    personal.email = QStringLiteral("taro.yamada@example.com");
    personal.kind = AccountKind::personal;
    personal.colorHex = QStringLiteral("#27AE60");
    personal.isConnected = true;
    personal.lastSync = Date::fromQDateTime(now.addSecs(-900));
    personal.googleSubject = QStringLiteral("101234567890");
    snapshot.accounts = {work, personal};

    // Each call takes one uuid(), so the order of the calls below fixes the calendar ids; every
    // calendar gets the Asia/Tokyo zone.
    auto calendar = [&](const Account &account, const QString &name, const QString &color, const QString &googleID) {
        CalendarSource source;
        source.id = uuid(rng);
        source.accountID = account.id;
        source.name = name;
        source.colorHex = color;
        source.googleCalendarID = googleID;
        source.googleTimeZoneIdentifier = QStringLiteral("Asia/Tokyo");
        return source;
    };
    // The built-in calendar comes from CalendarSource::sorvel() and takes no draws.
    CalendarSource builtIn = CalendarSource::sorvel();
    CalendarSource workMain = calendar(work, QStringLiteral("山田 太郎（仕事）"), QStringLiteral("#2F80ED"), work.email);
    workMain.receivesBusyBlocks = true;
    const CalendarSource team =
        calendar(work, QStringLiteral("開発チーム共有"), QStringLiteral("#9B51E0"), QStringLiteral("team@group.example.co.jp"));
    CalendarSource personalMain = calendar(personal, QStringLiteral("プライベート"), QStringLiteral("#27AE60"), personal.email);
    personalMain.receivesBusyBlocks = true;
    const CalendarSource family =
        calendar(personal, QStringLiteral("家族"), QStringLiteral("#F2994A"), QStringLiteral("family@group.example.com"));
    snapshot.calendars = {builtIn, workMain, team, personalMain, family};

    const std::array<QString, 3> tagNames = {QStringLiteral("開発"), QStringLiteral("営業"), QStringLiteral("採用")};
    const std::array<QString, 3> tagColors = {QStringLiteral("#5B5BD6"), QStringLiteral("#E5484D"),
                                              QStringLiteral("#30A46C")};
    const std::array<QString, 3> ruleTexts = {QStringLiteral("レビュー"), QStringLiteral("顧客"), QStringLiteral("面接")};
    for (int i = 0; i < 3; ++i) {
        Tag tag;
        tag.id = uuid(rng);
        tag.name = tagNames[i];
        tag.colorHex = tagColors[i];
        tag.sortOrder = i;
        // Weekly targets are 600, 300 and 180 minutes; only the third tag (i == 2) warns when
        // exceeded.
        tag.weeklyTargetMinutes = std::array<int, 3>{600, 300, 180}[i];
        tag.warnsWhenExceeded = i == 2;
        // One rule per tag, matching titles that contain its word; for example, レビュー matches both
        // 設計レビュー：決済モジュール and コードレビュー.
        tag.rules = {TagRule{uuid(rng), TagRuleCondition::titleContains(ruleTexts[i])}};
        snapshot.tags.append(tag);
    }

    // workMain is listed twice, so a weekday event lands there with probability 2/5 and in each
    // other calendar with 1/5.
    const std::array<const CalendarSource *, 5> timedCalendars = {&workMain, &workMain, &team, &personalMain, &builtIn};
    // Days are drawn from 112 days starting 70 days before today: ten weeks back and six weeks
    // ahead.
    const QDate firstDay = now.date().addDays(-70);
    const int days = 112;
    // Wall-clock time from the day's midnight plus the minutes; for example, 510 minutes gives
    // 08:30.
    auto localDate = [](QDate day, int minutes) {
        return Date::fromQDateTime(QDateTime(day, QTime(0, 0)).addSecs(60LL * minutes));
    };

    int made = 0;
    int index = 0;
    while (made < eventCount) {
        // A weekend day is kept only when rng() % 4 == 0, and a dropped day is retried without
        // counting. With eventCount 0 the loop never runs and no events are made.
        const QDate day = firstDay.addDays(static_cast<qint64>(rng() % days));
        const bool weekend = day.dayOfWeek() >= 6;
        if (weekend && rng() % 4 != 0)
            continue;
        // index grows once per accepted day. It numbers guest emails and Google event ids, while
        // made also counts the copies and blocks added below.
        ++index;
        CalendarEvent event;
        event.id = uuid(rng);
        event.groupID = uuid(rng);

        // About one in forty accepted draws is an all-day item lasting 1 to 3 days. Its end is
        // midnight after the last day, so a draw of 2 ends three days after day.
        if (rng() % 40 == 0) {
            event.title = QString::fromUtf16(kAllDay[rng() % kAllDay.size()]);
            event.isAllDay = true;
            event.start = localDate(day, 0);
            event.end = localDate(day.addDays(1 + static_cast<qint64>(rng() % 3)), 0);
            event.calendarID = (rng() % 2 ? workMain : family).id;
            event.availability = rng() % 2 ? Availability::free : Availability::busy;
            snapshot.events.append(event);
            ++made;
            continue;
        }

        const Kind &kind = kKinds[rng() % kKinds.size()];
        // Starts fall on quarter hours: weekdays from 08:00 plus 0–43 steps (08:00 to 18:45),
        // weekends from 10:00 plus 0–27 steps (10:00 to 16:45).
        const int startMinutes = (weekend ? 10 * 60 : 8 * 60) + 15 * static_cast<int>(rng() % (weekend ? 28 : 44));
        event.title = QString::fromUtf16(kind.title);
        event.start = localDate(day, startMinutes);
        event.end = event.start.addingTimeInterval(60.0 * kind.minutes);
        // Weekend events always go to family, which is not in timedCalendars, and take no draw
        // here.
        const CalendarSource &home = weekend ? family : *timedCalendars[rng() % timedCalendars.size()];
        event.calendarID = home.id;
        // Kinds with a tag get it three times in four.
        if (kind.tag >= 0 && rng() % 4 != 0)
            event.tagID = snapshot.tags[kind.tag].id;
        if (kind.link)
            event.meetURL = QUrl(QStringLiteral("https://meet.google.com/%1-%2-%3")
                                     .arg(QString::number(rng() % 900 + 100), QString::number(rng() % 9000 + 1000),
                                          QString::number(rng() % 900 + 100)));
        // One event in three gets a room, with a letter from A to E.
        event.location = rng() % 3 == 0 ? QStringLiteral("本社 12F 会議室%1").arg(QChar(u'A' + static_cast<char16_t>(rng() % 5)))
                                        : QString();
        event.notes = rng() % 2 ? QStringLiteral("議題:\n1. 前回の振り返り\n2. 今週の優先事項\n3. 課題と担当の確認")
                                : QString();
        // Zero to three guests. Names rotate by index, so neighbouring events start at different
        // names, and the status is GuestStatus cast from 0 to 3.
        const int guests = static_cast<int>(rng() % 4);
        static const std::array<const char16_t *, 6> names = {u"佐藤 花子", u"鈴木 一郎", u"高橋 美咲",
                                                             u"田中 健", u"Anna Schmidt", u"伊藤 翔"};
        for (int g = 0; g < guests; ++g) {
            Guest guest;
            guest.id = uuid(rng);
            guest.name = QString::fromUtf16(names[(index + g) % names.size()]);
            guest.email = QStringLiteral("guest%1.%2@example.co.jp").arg(g).arg(index);
            guest.status = static_cast<GuestStatus>(rng() % 4);
            event.guests.append(guest);
        }
        event.notifications = {10};
        // Only sources that isGoogleCalendar() accepts get a Google id, an ETag and an update time
        // one day before now.
        if (home.isGoogleCalendar()) {
            event.googleEventID = QStringLiteral("ev%1x%2").arg(index).arg(rng() % 100000);
            event.googleETag = QStringLiteral("\"3%1\"").arg(rng() % 1000000000);
            event.googleUpdatedAt = Date::fromQDateTime(now.addDays(-1));
        }
        snapshot.events.append(event);
        ++made;

        // Some meetings were saved to two calendars at once; busy work time is mirrored as a
        // "予定あり" block into the other account's calendar that receives them.
        if (made < eventCount && home.id == workMain.id && rng() % 8 == 0) {
            CalendarEvent copy = event;
            copy.id = uuid(rng);
            copy.calendarID = team.id;
            copy.googleEventID = QStringLiteral("ev%1c").arg(index);
            snapshot.events.append(copy);
            ++made;
        }
        // Timed events never set availability, so this test sees CalendarEvent's default. About
        // one in five qualifying events gets a private 予定あり block in personalMain that shares its
        // groupID and times.
        if (made < eventCount && home.id == workMain.id && event.availability == Availability::busy && rng() % 5 == 0) {
            CalendarEvent block;
            block.id = uuid(rng);
            block.groupID = event.groupID;
            block.title = QStringLiteral("予定あり");
            block.start = event.start;
            block.end = event.end;
            block.calendarID = personalMain.id;
            block.visibility = EventVisibility::privateDetails;
            block.isGeneratedBusyBlock = true;
            snapshot.events.append(block);
            ++made;
        }
    }
    return snapshot;
}

AppSnapshot DevShellSeed::reportMonths(uint32_t seed, const QDateTime &now)
{
    // With a count of 0 the event loop never runs, so this gives the accounts, calendars and tags
    // with the same ids that snapshot() makes for this seed, and no events.
    AppSnapshot snapshot = DevShellSeed::snapshot(0, seed, now);
    // A second generator seeded with seed alone would repeat the draws already spent on those ids;
    // the XOR mask gives it a different stream.
    std::mt19937 rng(seed ^ 0x5EED5EEDu);
    // calendars[1] is workMain, because the built-in calendar is listed first.
    const QUuid calendarID = snapshot.calendars[1].id;
    struct Slot {
        const char16_t *title;
        int tag; // index into the tags, -1 for none
        QTime start;
        int minutes;
        QList<int> weekdays; // Qt numbering, Monday = 1
    };
    const std::array<Slot, 4> pattern = {{
        {u"全社朝会", -1, QTime(9, 30), 30, {1, 2, 3, 4, 5}},
        {u"設計レビュー", 0, QTime(10, 0), 120, {1, 3, 5}},
        {u"顧客打ち合わせ", 1, QTime(13, 0), 90, {2, 4}},
        {u"採用面接", 2, QTime(16, 0), 60, {3}},
    }};
    // Runs from day 1 of the month before now's month up to, but not including, day 1 of the month
    // after it, so it covers two whole months.
    const QDate first = QDate(now.date().year(), now.date().month(), 1).addMonths(-1);
    const QDate end = QDate(now.date().year(), now.date().month(), 1).addMonths(1);
    // Each day gets every slot whose weekday list holds it, so a full week has 5 + 3 + 2 + 1 = 11
    // events.
    for (QDate day = first; day < end; day = day.addDays(1)) {
        for (const Slot &slot : pattern) {
            if (!slot.weekdays.contains(day.dayOfWeek()))
                continue;
            CalendarEvent event;
            event.id = uuid(rng);
            event.groupID = uuid(rng);
            event.title = QString::fromUtf16(slot.title);
            // Slot times are local wall-clock times on that day.
            event.start = Date::fromQDateTime(QDateTime(day, slot.start));
            event.end = event.start.addingTimeInterval(60.0 * slot.minutes);
            event.calendarID = calendarID;
            if (slot.tag >= 0)
                event.tagID = snapshot.tags[slot.tag].id;
            snapshot.events.append(event);
        }
    }
    return snapshot;
}
