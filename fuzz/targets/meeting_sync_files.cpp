// The meeting document sync's files and bodies: its state file "document-sync.json" (read by the
// engine itself, from a private folder), a meeting note made portable and sent as a cloud body, and
// the guide library file. A state file either loads or leaves the engine with its message; what
// loads, and every portable note and guide library, must read back equal.
#include "FuzzRoundTrip.h"

#include "AI/MeetingDocumentJSON.h"
#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QTemporaryDir &folder()
{
    static const QTemporaryDir dir;
    return dir;
}

void loadState(MeetingCloudSync &engine)
{
    if (!engine.loaded()) {
        Fuzz::expectEqual(std::optional<QString>(MeetingCloudSync::loadFailedText()), engine.errorMessage(),
                          "a state file that does not load says so");
        return;
    }
    for (auto it = engine.entries().cbegin(); it != engine.entries().cend(); ++it) {
        Fuzz::expectEqual(it.key(), it->id(), "entry under its own key");
        Fuzz::expectReadsBack(*it, "sync entry");
    }
}

void checkPortable(const MeetingCloudSync &engine, const QByteArray &bytes)
{
    MeetingRecord record;
    try {
        // A note's file, read as the sync reads it.
        record = decodeJson<MeetingRecord>(bytes, DateEncoding::secondsSince2001);
    } catch (const JsonDecodeError &) {
        return;
    }
    const MeetingRecord portable = engine.portable(record);
    Fuzz::expectEqual(portable, engine.portable(portable), "portable twice");
    const QByteArray file = MeetingRepository::encode(portable);
    Fuzz::expectEqual(portable, decodeJson<MeetingRecord>(file, DateEncoding::secondsSince2001), "portable note");
    // The body sent to the cloud and taken back from it.
    const MeetingDocumentJSON body = decodeJson<MeetingDocumentJSON>(file);
    Fuzz::expectEqual(portable, decodeJson<MeetingRecord>(encodeJson(body), DateEncoding::secondsSince2001),
                      "portable note as a cloud body");
    Fuzz::expectEqual(MeetingCloudSync::hash(body), MeetingCloudSync::hash(decodeJson<MeetingDocumentJSON>(encodeJson(body))),
                      "body hash");
}

void checkGuides(const QByteArray &bytes)
{
    QList<MeetingGuide> guides;
    try {
        guides = MeetingGuideLibrary::decodeAll(bytes);
    } catch (const JsonDecodeError &) {
        return;
    }
    Fuzz::expectEqual(guides, MeetingGuideLibrary::decodeAll(MeetingGuideLibrary::encode(guides)), "guide library");
    bool unique = true;
    try {
        MeetingGuideLibrary::decode(bytes);
    } catch (const JsonDecodeError &) {
        unique = false;
    }
    Fuzz::expectEqual(!MeetingGuideLibrary::hasRepeatedIDs(guides), unique, "repeated guide ids refused");
}

} // namespace

SORVEL_FUZZ_TARGET(meeting_sync_files)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString directory = folder().path();
    {
        QFile state(QDir(directory).filePath(QLatin1String(MeetingCloudSync::kStateFileName)));
        Fuzz::expect(state.open(QIODevice::WriteOnly | QIODevice::Truncate) && state.write(bytes) == bytes.size(),
                     "state file written");
    }
    MeetingCloudSync engine(directory, QStringLiteral("workspace"), QStringLiteral("connection"), {});
    loadState(engine);
    checkPortable(engine, bytes);
    checkGuides(bytes);
}
