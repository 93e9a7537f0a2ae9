// The local calendar store's records: a legacy JSON state file (its version first, then the whole
// snapshot), the metadata payload of the database and one event payload. What decodes must encode
// and decode to an equal record.
#include "FuzzTarget.h"

#include "Models/AppSnapshot.h"
#include "Services/LocalCalendarStore.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

template <typename T>
void roundTrips(const T &value, std::string_view what)
{
    Fuzz::expectEqual(value, decodeJson<T>(encodeJson(value)), what);
}

} // namespace

SORVEL_FUZZ_TARGET(calendar_store)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    try {
        LocalCalendarStore::decodeSnapshotVersion(bytes);
    } catch (const JsonDecodeError &) {
    }

    try {
        roundTrips(LocalCalendarStore::decodeLegacySnapshot(bytes), "snapshot");
    } catch (const JsonDecodeError &) {
    }

    // The metadata row: {"snapshot": …, "eventOrder": [ids]}.
    try {
        const JsonDocument document = JsonDocument::parse(bytes);
        const JsonObject metadata = document.root().toObject();
        roundTrips(AppSnapshot::fromJson(metadata.required("snapshot")), "metadata snapshot");
        metadata.array("eventOrder").map([](const JsonValue &value) { return value.toUuid(); });
    } catch (const JsonDecodeError &) {
    }

    try {
        roundTrips(decodeJson<CalendarEvent>(bytes), "event payload");
    } catch (const JsonDecodeError &) {
    }
}
