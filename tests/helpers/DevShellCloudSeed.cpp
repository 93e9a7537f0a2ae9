/*
 * Builds the fake cloud's AI schedules and runs as JSON byte arrays, each serialized through its
 * own writeJson. The three schedules come from the local schedule helper. The runs refer back to
 * them by id. Run dates are the Tokyo calendar days before now, plus two fixed New York days.
 */
#include "DevShellCloudSeed.h"

#include "AI/AIRun.h"
#include "AI/AISchedule.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <QTimeZone>

namespace {

template <typename T>
QByteArray json(const T &value)
{
    JsonWriter writer;
    value.writeJson(writer);
    return writer.take();
}

AISchedule schedule(const char *id, const char16_t *title, const char16_t *prompt, const QDateTime &firstRun,
                    std::optional<EventRecurrence> recurrence, bool paused = false)
{
    AISchedule s;
    // The parse result is dereferenced, so each id passed here must be valid UUID text.
    s.id = *UuidText::parse(QString::fromLatin1(id));
    s.title = QString::fromUtf16(title);
    s.prompt = QString::fromUtf16(prompt);
    s.firstRun = Date::fromQDateTime(firstRun);
    // The zone comes from firstRun, so each schedule recurs in the zone its first run was built
    // in.
    s.timeZoneID = QString::fromLatin1(firstRun.timeZone().id());
    s.recurrence = recurrence;
    s.isPaused = paused;
    return s;
}

} // namespace

DevShellCloudSeed::Cloud DevShellCloudSeed::aiSchedules(const QDateTime &now)
{
    Cloud cloud;
    const QTimeZone newYork("America/New_York");
    const QTimeZone tokyo("Asia/Tokyo");

    const AISchedule markets = schedule(
        "0B8E5A1C-2F3D-4E5F-8A9B-1C2D3E4F5A6B", u"米国市場の朝のまとめ",
        u"前日の米国市場（S&P 500、NASDAQ、ドル円）の動きを3行でまとめ、日本株への影響を一言添えてください。",
        QDateTime(QDate(2026, 10, 26), QTime(10, 30), newYork), EventRecurrence::daily);
    // Days are counted on Tokyo's calendar, so the seeded mornings line up with the Tokyo schedule
    // whatever zone now is in.
    const QDate today = now.toTimeZone(tokyo).date();
    const AISchedule news = schedule(
        "5C7D9E1F-3A4B-4C6D-9E8F-7A6B5C4D3E2F", u"朝のニュースをまとめる",
        u"今朝の主要ニュースを5件、見出しと2行の要約で。テクノロジーと経済を優先してください。",
        QDateTime(today.addDays(-14), QTime(8, 0), tokyo), EventRecurrence::daily);
    const AISchedule report = schedule(
        "9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D", u"週次レポートの下書き",
        u"今週のカレンダーから会議の一覧を作り、来週の準備事項を箇条書きにしてください。",
        QDateTime(today.addDays(-20), QTime(17, 0), tokyo), EventRecurrence::weekly, true);
    cloud.schedules = {json(markets), json(news), json(report)};

    // The last six mornings of the Tokyo schedule: mostly done, one failed, one never ran.
    for (int back = 6; back >= 1; --back) {
        AIRun run;
        run.id = QStringLiteral("seed-news-%1").arg(back);
        run.scheduleID = news.id;
        run.scheduledAt = Date::fromQDateTime(QDateTime(today.addDays(-back), QTime(8, 0), tokyo));
        // Every seeded morning run, failed ones included, starts 4 s and ends 95 s after its slot.
        run.startedAt = run.scheduledAt.addingTimeInterval(4);
        run.endedAt = run.scheduledAt.addingTimeInterval(95);
        if (back == 3) {
            run.status = QStringLiteral("failed");
            run.error = QStringLiteral("ChatGPTの利用上限に達したため実行できませんでした。");
        } else if (back == 5) {
            continue;  // no run: the strip reads "結果未取得"
        } else {
            run.status = QStringLiteral("completed");
            run.output = QStringLiteral("1. 日銀、金融政策を据え置き\n2. 半導体大手が新工場を発表\n3. 円相場は1ドル=150円台で推移\n"
                                        "4. 生成AIの規制案がまとまる\n5. 首都圏のマンション価格が過去最高");
        }
        cloud.runs.append(json(run));
    }
    // The New York schedule ran on both sides of its clock change.
    for (const QDate day : {QDate(2026, 10, 31), QDate(2026, 11, 1)}) {
        AIRun run;
        // day() makes the ids seed-markets-31 and seed-markets-1. These runs get no start or end
        // time.
        run.id = QStringLiteral("seed-markets-%1").arg(day.day());
        run.scheduleID = markets.id;
        run.scheduledAt = Date::fromQDateTime(QDateTime(day, QTime(10, 30), newYork));
        run.status = QStringLiteral("completed");
        run.output = QStringLiteral("S&P 500は0.8%高、NASDAQは1.2%高。ドル円は152円前後。半導体株の上昇が日本株にも追い風。");
        cloud.runs.append(json(run));
    }
    return cloud;
}
