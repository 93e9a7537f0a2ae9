// The local calendar store's records: a legacy JSON state file (its version first, then the whole
// snapshot), the metadata payload of the database and one event payload. What decodes must encode
// and decode to an equal record.
#include "FuzzRoundTrip.h"

#include "Models/AppSnapshot.h"
#include "Services/LocalCalendarStore.h"

namespace {

// The metadata row: {"snapshot": …, "eventOrder": [ids]}.
AppSnapshot metadataSnapshot(const JsonValue &root)
{
    const JsonObject metadata = root.toObject();
    AppSnapshot snapshot = AppSnapshot::fromJson(metadata.required("snapshot"));
    metadata.array("eventOrder").map([](const JsonValue &value) { return value.toUuid(); });
    return snapshot;
}

template <typename T, typename Decode>
void readsBack(Decode decode, std::string_view what)
{
    std::optional<T> value;
    try {
        value = decode();
    } catch (const JsonDecodeError &) {
        return;
    }
    Fuzz::expectReadsBack(*value, what);
}

} // namespace

SORVEL_FUZZ_TARGET(calendar_store)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    try {
        LocalCalendarStore::decodeSnapshotVersion(bytes);
    } catch (const JsonDecodeError &) {
    }
    readsBack<AppSnapshot>([&] { return LocalCalendarStore::decodeLegacySnapshot(bytes); }, "snapshot");

    const auto document = Fuzz::parseJson(data, size);
    if (!document)
        return;
    readsBack<AppSnapshot>([&] { return metadataSnapshot(document->root()); }, "metadata snapshot");
    Fuzz::roundTrips<CalendarEvent>(document->root(), "event payload");
}
