/*
 * Fills a fake Google Calendar server with three calendars and reproducible events on the first
 * two. All draws come from one Mersenne Twister seeded with `seed`, so the order of draws fixes
 * the data. Each event draws a day, a title and a location, and timed events also draw a start, a
 * length and a link. Days follow Tokyo time, not the machine's zone.
 */
#include "DevShellGoogle.h"

#include "FakeGoogleCalendarServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <array>
#include <random>

namespace {

constexpr std::array<const char16_t *, 10> kTitles = {
    u"週次定例（Google）", u"プロダクトレビュー", u"採用チーム打ち合わせ", u"顧客デモ準備", u"1on1 佐藤さん",
    u"四半期計画", u"Design critique", u"障害振り返り", u"営業同行", u"チームランチ",
};

QString dateTime(const QDateTime &at)
{
    return at.toString(Qt::ISODate);
}

} // namespace

void DevShellGoogle::seed(FakeGoogleCalendarServer &calendar, int eventsPerCalendar, uint32_t seed, const QDateTime &now)
{
    calendar.addCalendar(QJsonObject{{"id", "primary"}, {"summary", "taro.google@example.com"}, {"summaryOverride", "仕事"},
                                     {"backgroundColor", "#039be5"}, {"selected", true}, {"primary", true},
                                     {"accessRole", "owner"}, {"timeZone", "Asia/Tokyo"}});
    calendar.addCalendar(QJsonObject{{"id", "team.dev@group.calendar.google.com"}, {"summary", "チーム"},
                                     {"backgroundColor", "#33b679"}, {"selected", true}, {"accessRole", "writer"},
                                     {"timeZone", "Asia/Tokyo"}});
    calendar.addCalendar(QJsonObject{{"id", "ja.japanese#holiday@group.v.calendar.google.com"}, {"summary", "日本の祝日"},
                                     {"backgroundColor", "#0b8043"}, {"selected", false}, {"accessRole", "reader"},
                                     {"timeZone", "Asia/Tokyo"}});

    std::mt19937 rng(seed);
    const QTimeZone tokyo("Asia/Tokyo");
    const QDate today = now.toTimeZone(tokyo).date();
    const QDate first = today.addDays(-14);
    const QList<QString> calendars = {QStringLiteral("primary"), QStringLiteral("team.dev@group.calendar.google.com")};
    for (const QString &calendarID : calendars) {
        for (int i = 0; i < eventsPerCalendar; ++i) {
            // rng() % 42 gives offsets 0 to 41, which runs from two weeks back to 27 days ahead. A
            // Saturday or Sunday then moves on to Monday, so a day can land up to 29 days ahead.
            QDate day = first.addDays(static_cast<int>(rng() % 42));
            while (day.dayOfWeek() > 5)
                day = day.addDays(1);
            // The id is devshell1x<i> on primary and devshell2x<i> on the team calendar, so it is
            // unique per calendar and index.
            const QString id = QStringLiteral("devshell%1x%2").arg(calendarID == QLatin1String("primary") ? 1 : 2).arg(i);
            QJsonObject event{{"id", id},
                              {"summary", QString::fromUtf16(kTitles[rng() % kTitles.size()])},
                              {"location", rng() % 3 == 0 ? QStringLiteral("オンライン") : QString()}};
            // Every fifteenth event (i = 14, 29, …) is all-day. It ends on the next date, is
            // marked transparent, and makes no time, length or link draws.
            if (i % 15 == 14) {
                event.insert("start", QJsonObject{{"date", day.toString(Qt::ISODate)}});
                event.insert("end", QJsonObject{{"date", day.addDays(1).toString(Qt::ISODate)}});
                event.insert("transparency", "transparent");
            } else {
                // Starts fall between 9:00 and 17:30 in half hours and last 30, 60 or 90 minutes.
                // An hour draw of 8, a minute draw of 1 and a length draw of 2 give 17:30 to
                // 19:00.
                const QDateTime start(day, QTime(9 + static_cast<int>(rng() % 9), rng() % 2 ? 30 : 0), tokyo);
                const QDateTime end = start.addSecs(60 * (30 + 30 * static_cast<int>(rng() % 3)));
                event.insert("start", QJsonObject{{"dateTime", dateTime(start)}, {"timeZone", "Asia/Tokyo"}});
                event.insert("end", QJsonObject{{"dateTime", dateTime(end)}, {"timeZone", "Asia/Tokyo"}});
                // The suffix is i % 1000 padded to three digits, so event 7 gets 007.
                if (rng() % 3 == 0)
                    event.insert("hangoutLink", QStringLiteral("https://meet.google.com/abc-defg-%1").arg(i % 1000, 3, 10, QLatin1Char('0')));
            }
            calendar.putEvent(calendarID, event);
        }
    }
}
