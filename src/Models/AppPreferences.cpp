/*
 * Encodes and decodes the calendar preferences as one JSON object, and keeps a shared default
 * instance. writeJson emits every field under its own key: the busy-block scope as its case text,
 * and the custom calendar set as a sorted array through writeUuidSet. fromJson reads the same keys
 * back into a fresh value.
 */
#include "Models/AppPreferences.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <algorithm>

const AppPreferences &AppPreferences::defaults()
{
    // Built once on first use from the member initialisers, then shared by every caller.
    static const AppPreferences preferences;
    return preferences;
}

void writeUuidSet(JsonWriter &w, const QSet<QUuid> &ids)
{
    QList<QByteArray> texts;
    texts.reserve(ids.size());
    for (const QUuid &id : ids)
        texts.append(UuidText::upperUtf8(id));
    // QSet iteration order follows hashing, so sorting the upper-case texts makes equal sets write
    // identical arrays; a set met as {B…, A…} is written A… then B….
    std::sort(texts.begin(), texts.end());
    w.beginArray();
    for (const QByteArray &text : texts)
        w.value(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    w.endArray();
}

void AppPreferences::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("mergeDuplicates", mergeDuplicates);
    w.field("crossAccountAvailability", crossAccountAvailability);
    w.field("automaticBusyBlocks", automaticBusyBlocks);
    w.field("busyBlockScope", enumText(busyBlockScope));
    w.key("customBusyBlockCalendarIDs");
    writeUuidSet(w, customBusyBlockCalendarIDs);
    w.field("includePastSearchResults", includePastSearchResults);
    w.endObject();
}

AppPreferences AppPreferences::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    AppPreferences p;
    p.mergeDuplicates = o.boolean("mergeDuplicates");
    p.crossAccountAvailability = o.boolean("crossAccountAvailability");
    p.automaticBusyBlocks = o.boolean("automaticBusyBlocks");
    p.busyBlockScope = decodeEnumField<BusyBlockScope>(o, "busyBlockScope");
    // Repeated ids in the stored array collapse into one set entry, and the array's order is not
    // kept.
    for (const QUuid &id : o.array("customBusyBlockCalendarIDs").map([](const JsonValue &v) { return v.toUuid(); }))
        p.customBusyBlockCalendarIDs.insert(id);
    p.includePastSearchResults = o.boolean("includePastSearchResults");
    return p;
}
