#include "AI/AISchedule.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {

constexpr qsizetype kMaxTitleCharacters = 200;
constexpr qsizetype kMaxPromptCharacters = 16000;

bool longerThan(const QString &text, qsizetype limit)
{
    // A text of at most limit UTF-16 units cannot hold more than limit characters.
    return text.size() > limit && UnicodeText::graphemeCount(text) > limit;
}

// Advances a local date-time by whole recurrence units, keeping the local time of day; a month
// without the day of the first run uses its last day.
QDateTime advance(const QDateTime &first, EventRecurrence unit, qint64 steps)
{
    const QDate day = first.date();
    QDate target;
    switch (unit) {
    case EventRecurrence::daily:
        target = day.addDays(steps);
        break;
    case EventRecurrence::weekly:
        target = day.addDays(steps * 7);
        break;
    case EventRecurrence::monthly:
        if (steps > std::numeric_limits<int>::max())
            return {};
        target = day.addMonths(static_cast<int>(steps));
        break;
    }
    if (!target.isValid())
        return {};
    const QDateTime local(target, first.time(), first.timeZone());
    if (local.isValid())
        return local;
    // The time of day falls into a daylight-saving gap on that day (Qt gives no date-time for
    // it): read it with the offset in force before the change, which moves it past the gap.
    // Without this the expansion would stop there and lose every later occurrence.
    const QDateTime asUTC(target, first.time(), QTimeZone::utc());
    if (!asUTC.isValid())
        return {};
    const int offsetBefore = first.timeZone().offsetFromUtc(asUTC.addDays(-1));
    return asUTC.addSecs(-offsetBefore).toTimeZone(first.timeZone());
}

// Whole units from first to instant (0 when the instant is not after first).
qint64 wholeUnitsUntil(const QDateTime &first, EventRecurrence unit, const QDateTime &instant)
{
    if (instant <= first)
        return 0;
    const QDate from = first.date();
    const QDate to = instant.toTimeZone(first.timeZone()).date();
    qint64 estimate = 0;
    switch (unit) {
    case EventRecurrence::daily:
        estimate = from.daysTo(to);
        break;
    case EventRecurrence::weekly:
        estimate = from.daysTo(to) / 7;
        break;
    case EventRecurrence::monthly:
        estimate = (qint64(to.year()) - from.year()) * 12 + (to.month() - from.month());
        break;
    }
    estimate = std::max<qint64>(estimate, 0);
    while (estimate > 0) {
        const QDateTime at = advance(first, unit, estimate);
        if (at.isValid() && at <= instant)
            break;
        --estimate;
    }
    for (;;) {
        const QDateTime next = advance(first, unit, estimate + 1);
        if (!next.isValid() || next > instant)
            break;
        ++estimate;
    }
    return estimate;
}

} // namespace

std::optional<QString> AISchedule::validationMessage() const
{
    if (title.trimmed().isEmpty())
        return QStringLiteral("タイトルを入力してください");
    if (prompt.trimmed().isEmpty())
        return QStringLiteral("AIへの指示を入力してください");
    if (longerThan(title, kMaxTitleCharacters) || longerThan(prompt, kMaxPromptCharacters))
        return QStringLiteral("タイトルは200文字、指示は16,000文字以内にしてください");
    if (timeZoneID.isEmpty() || !QTimeZone(timeZoneID.toUtf8()).isValid())
        return QStringLiteral("有効なタイムゾーンを選択してください");
    if (!std::isfinite(firstRun.timeIntervalSince1970()))
        return QStringLiteral("実行日時を確認してください");
    return std::nullopt;
}

QList<Date> AISchedule::occurrences(const DateInterval &interval) const
{
    QList<Date> out;
    if (validationMessage() || !(interval.end > firstRun))
        return out;
    const QTimeZone zone(timeZoneID.toUtf8());
    if (!zone.isValid())
        return out;
    if (!recurrence) {
        if (interval.start <= firstRun && firstRun < interval.end)
            out.append(firstRun);
        return out;
    }

    // Qt keeps milliseconds; the sub-millisecond rest of the first run is carried over by
    // adding each step's distance to the exact first run.
    const QDateTime firstLocal = firstRun.toQDateTime().toTimeZone(zone);
    const qint64 firstMSecs = firstLocal.toMSecsSinceEpoch();
    const QDateTime startLocal = interval.start.toQDateTime().toTimeZone(zone);
    const qint64 n = wholeUnitsUntil(firstLocal, *recurrence, startLocal);
    for (qint64 k = std::max<qint64>(n - 1, 0);; ++k) {
        const QDateTime at = advance(firstLocal, *recurrence, k);
        if (!at.isValid())
            break;
        const Date date = firstRun.addingTimeInterval(double(at.toMSecsSinceEpoch() - firstMSecs) / 1000.0);
        if (!(date < interval.end))
            break;
        if (!(date < interval.start))
            out.append(date);
    }
    return out;
}

AISchedule AISchedule::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    AISchedule schedule;
    schedule.id = object.uuid("id");
    schedule.title = object.string("title");
    schedule.prompt = object.string("prompt");
    schedule.firstRun = object.date("firstRun", DateEncoding::secondsSince1970);
    schedule.timeZoneID = object.string("timeZoneID");
    schedule.recurrence = decodeOptionalEnumField<EventRecurrence>(object, "recurrence");
    schedule.isPaused = object.boolean("isPaused");
    return schedule;
}

void AISchedule::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("id", id);
    writer.field("title", title);
    writer.field("prompt", prompt);
    writer.field("firstRun", firstRun, DateEncoding::secondsSince1970);
    writer.field("timeZoneID", timeZoneID);
    if (recurrence)
        writer.field("recurrence", enumText(*recurrence));
    writer.field("isPaused", isPaused);
    writer.endObject();
}
