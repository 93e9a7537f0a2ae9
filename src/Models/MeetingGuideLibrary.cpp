/*
 * Converts a guide list to and from the bytes of the library file. decode adds a check for
 * repeated ids on top of decodeAll, so a caller that must accept repeats calls decodeAll directly.
 */
#include "Models/MeetingGuideLibrary.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <QSet>

namespace MeetingGuideLibrary {

QByteArray encode(const QList<MeetingGuide> &guides)
{
    // Slashes are written as "\/", which is the library file's form.
    JsonWriter writer(JsonWriter::Slashes::escaped);
    writer.value(guides);
    return writer.take();
}

QList<MeetingGuide> decodeAll(const QByteArray &bytes)
{
    const JsonDocument document = JsonDocument::parse(bytes);
    return document.root().toArray().decode<MeetingGuide>();
}

QList<MeetingGuide> decode(const QByteArray &bytes)
{
    QList<MeetingGuide> guides = decodeAll(bytes);
    if (hasRepeatedIDs(guides))
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted, QStringLiteral("Repeated guide id"));
    return guides;
}

bool hasRepeatedIDs(const QList<MeetingGuide> &guides)
{
    QSet<QUuid> ids;
    ids.reserve(guides.size());
    for (const MeetingGuide &guide : guides)
        ids.insert(guide.id);
    // The set drops repeats, so any duplicate leaves it smaller than the list. An empty list
    // counts as having no repeats.
    return ids.size() != guides.size();
}

} // namespace MeetingGuideLibrary
