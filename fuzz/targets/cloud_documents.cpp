// The cloud's meeting and guide documents: listing pages, single documents, pending mutations
// and any JSON body inside them. What decodes must encode and decode to an equal value, and the
// canonical form used for hashes must be stable.
#include "FuzzTarget.h"

#include "AI/MeetingCloudDocument.h"
#include "AI/MeetingDocumentJSON.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

template <typename T>
void roundTrips(const JsonValue &root, std::string_view what)
{
    T value;
    try {
        value = T::fromJson(root);
    } catch (const JsonDecodeError &) {
        return;
    }
    Fuzz::expectEqual(value, decodeJson<T>(encodeJson(value)), what);
}

} // namespace

SORVEL_FUZZ_TARGET(cloud_documents)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    JsonDocument document;
    try {
        document = JsonDocument::parse(bytes);
    } catch (const JsonDecodeError &) {
        return;
    }
    const JsonValue root = document.root();

    roundTrips<MeetingDocumentJSON>(root, "document body");
    roundTrips<MeetingCloudDocument>(root, "document");
    roundTrips<MeetingDocumentMutation>(root, "mutation");
    try {
        const MeetingCloudDocumentPage page = MeetingCloudDocumentPage::fromJson(root);
        for (const MeetingCloudDocument &item : page.items)
            Fuzz::expectEqual(item, decodeJson<MeetingCloudDocument>(encodeJson(item)), "listed document");
    } catch (const JsonDecodeError &) {
    }

    const QByteArray canonical = JsonWriter::canonical(bytes);
    Fuzz::expectEqual(canonical, JsonWriter::canonical(canonical), "canonical form");
}
