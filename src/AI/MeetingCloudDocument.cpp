/*
 * Reads and writes the cloud's document records, listing pages and single-document writes. The
 * record and the mutation write body only when it is present and read it through readBody, so an
 * absent body stays absent through a write and read. A page decodes its items with
 * MeetingCloudDocument::fromJson and keeps nextCursor as given.
 */
#include "AI/MeetingCloudDocument.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

// Shared by the document and the mutation, so both read body the same way.
std::optional<MeetingDocumentJSON> readBody(const JsonObject &object)
{
    if (const auto body = object.optional("body"))
        return MeetingDocumentJSON::fromJson(*body);
    return std::nullopt;
}

} // namespace

void MeetingCloudDocument::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("id", id);
    writer.field("revision", revision);
    writer.field("deleted", deleted);
    // Written as the plain number that was read, with no date encoding, so the cloud's value comes
    // back unchanged.
    writer.field("updatedAt", updatedAt);
    if (body) {
        writer.key("body");
        body->writeJson(writer);
    }
    writer.endObject();
}

MeetingCloudDocument MeetingCloudDocument::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    MeetingCloudDocument document;
    document.id = object.uuid("id");
    document.revision = object.integer("revision");
    document.deleted = object.boolean("deleted");
    document.updatedAt = object.number("updatedAt");
    document.body = readBody(object);
    return document;
}

MeetingCloudDocumentPage MeetingCloudDocumentPage::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    MeetingCloudDocumentPage page;
    // Items are decoded in list order with MeetingCloudDocument::fromJson.
    page.items = object.array("items").decode<MeetingCloudDocument>();
    page.nextCursor = object.optionalString("nextCursor");
    return page;
}

void MeetingDocumentMutation::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("operationID", operationID);
    writer.field("baseRevision", baseRevision);
    // Leaving body out is what makes method() answer DELETE; a present body means PUT.
    if (body) {
        writer.key("body");
        body->writeJson(writer);
    }
    writer.endObject();
}

MeetingDocumentMutation MeetingDocumentMutation::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    MeetingDocumentMutation mutation;
    // Replaces the fresh id that the member's default value created with the one on the wire.
    mutation.operationID = object.uuid("operationID");
    mutation.baseRevision = object.integer("baseRevision");
    mutation.body = readBody(object);
    return mutation;
}
