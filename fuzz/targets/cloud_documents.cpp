// The cloud's meeting and guide documents: listing pages, single documents, pending mutations
// and any JSON body inside them. What decodes must encode and decode to an equal value, and the
// canonical form used for hashes must be stable.
#include "FuzzRoundTrip.h"

#include "AI/MeetingCloudDocument.h"
#include "AI/MeetingDocumentJSON.h"

SORVEL_FUZZ_TARGET(cloud_documents)
{
    const auto document = Fuzz::parseJson(data, size);
    if (!document)
        return;
    const JsonValue root = document->root();

    Fuzz::roundTrips<MeetingDocumentJSON>(root, "document body");
    Fuzz::roundTrips<MeetingCloudDocument>(root, "document");
    Fuzz::roundTrips<MeetingDocumentMutation>(root, "mutation");
    try {
        for (const MeetingCloudDocument &item : MeetingCloudDocumentPage::fromJson(root).items)
            Fuzz::expectReadsBack(item, "listed document");
    } catch (const JsonDecodeError &) {
    }

    const QByteArray canonical = JsonWriter::canonical(QByteArray(reinterpret_cast<const char *>(data),
                                                                  static_cast<qsizetype>(size)));
    Fuzz::expectEqual(canonical, JsonWriter::canonical(canonical), "canonical form");
}
