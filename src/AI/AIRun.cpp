/*
 * Reads and writes one AI run, and turns its status word into a Japanese label for display.
 * fromJson and writeJson use the same keys and the 1970 date encoding; the optional dates and the
 * error go through the optional readers and writers.
 */
#include "AI/AIRun.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

QString AIRun::statusLabel() const
{
    // Each comparison is exact and case-sensitive, so "Completed" or an empty status matches none
    // of them.
    if (status == QLatin1String("completed"))
        return QStringLiteral("完了");
    if (status == QLatin1String("running"))
        return QStringLiteral("実行中");
    if (status == QLatin1String("queued"))
        return QStringLiteral("実行待ち");
    if (status == QLatin1String("missed"))
        return QStringLiteral("未実行");
    if (status == QLatin1String("interrupted"))
        return QStringLiteral("中断");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("キャンセル");
    // Any word not listed above, including one the cloud adds later, falls through to the failure
    // label.
    return QStringLiteral("失敗");
}

AIRun AIRun::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    AIRun run;
    run.id = object.string("id");
    run.scheduleID = object.uuid("scheduleID");
    run.scheduledAt = object.date("scheduledAt", DateEncoding::secondsSince1970);
    run.startedAt = object.optionalDate("startedAt", DateEncoding::secondsSince1970);
    run.endedAt = object.optionalDate("endedAt", DateEncoding::secondsSince1970);
    run.status = object.string("status");
    run.output = object.string("output");
    run.error = object.optionalString("error");
    return run;
}

// Mirrors fromJson key for key, so when a member is added both must change together.
void AIRun::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("id", id);
    writer.field("scheduleID", scheduleID);
    writer.field("scheduledAt", scheduledAt, DateEncoding::secondsSince1970);
    writer.optionalField("startedAt", startedAt, DateEncoding::secondsSince1970);
    writer.optionalField("endedAt", endedAt, DateEncoding::secondsSince1970);
    writer.field("status", status);
    writer.field("output", output);
    writer.optionalField("error", error);
    writer.endObject();
}
