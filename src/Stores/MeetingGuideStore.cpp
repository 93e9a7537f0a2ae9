/*
 * Keeps the meeting guide list of MeetingGuideStore in one file. reload reads and decodes it, and
 * isLoaded records whether that worked. save and delete_ build a changed copy of the list and hand
 * it to persist. persist writes only while loaded and adopts the copy only after the file was
 * written, so m_guides always matches the last read or written contents.
 */
#include "Stores/MeetingGuideStore.h"

#include "Models/MeetingGuideLibrary.h"
#include "Support/Json.h"
#include "Support/ObservedValue.h"
#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"

#include <QFile>
#include <QFileInfo>

MeetingGuideStore::MeetingGuideStore(QString url, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
{
}

MeetingGuideStore::~MeetingGuideStore() = default;

QString MeetingGuideStore::loadFailedText()
{
    return QStringLiteral("会議ガイドを読み込めませんでした。保存先のアクセス権とJSONを確認してください。既存ファイルは変更していません。");
}

QString MeetingGuideStore::saveFailedText()
{
    return QStringLiteral("会議ガイドを保存できませんでした。内容を保持したまま再試行してください。");
}

QByteArray MeetingGuideStore::encode(const QList<MeetingGuide> &guides)
{
    return MeetingGuideLibrary::encode(guides);
}

QList<MeetingGuide> MeetingGuideStore::decode(const QByteArray &bytes)
{
    return MeetingGuideLibrary::decode(bytes);
}

// Stale temporaries are removed first. With no file, the built-in defaults are shown and the store
// counts as loaded, but nothing is written until a save.
void MeetingGuideStore::reload()
{
    PrivateFiles::removeStaleTemporaries(m_url);
    if (!QFileInfo::exists(m_url)) {
        setGuides(MeetingGuide::defaults());
        setIsLoaded(true);
        setErrorMessage(std::nullopt);
        return;
    }
    QFile file;
    bool loaded = false;
    // Any failure to open, read or decode leaves loaded false and the guides unchanged. The
    // exception is a list with a repeated id: it is shown, but loaded stays false.
    if (RegularFile::openForReading(file, m_url)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            try {
                QList<MeetingGuide> guides = MeetingGuideLibrary::decodeAll(bytes);
                // A file with a repeated id is damaged, but the list shows what it holds.
                loaded = !MeetingGuideLibrary::hasRepeatedIDs(guides);
                setGuides(std::move(guides));
            } catch (const JsonDecodeError &) {
            }
        }
    }
    setIsLoaded(loaded);
    setErrorMessage(loaded ? std::nullopt : std::optional<QString>(loadFailedText()));
}

// Validation comes before the loaded check, so an invalid guide reports its message even when
// writes are refused.
bool MeetingGuideStore::save(const MeetingGuide &guide)
{
    if (const auto message = guide.validationMessage()) {
        setErrorMessage(*message);
        return false;
    }
    QList<MeetingGuide> copy = m_guides;
    const auto it = std::find_if(copy.begin(), copy.end(), [&](const MeetingGuide &g) { return g.id == guide.id; });
    if (it != copy.end())
        *it = guide;
    else
        copy.append(guide);
    return persist(copy);
}

bool MeetingGuideStore::delete_(const QUuid &id)
{
    QList<MeetingGuide> copy = m_guides;
    // Removes every guide with this id, and writes even when none matched.
    copy.removeIf([&](const MeetingGuide &g) { return g.id == id; });
    return persist(copy);
}

bool MeetingGuideStore::persist(const QList<MeetingGuide> &guides)
{
    if (!m_isLoaded)
        return false;
    // The steps short-circuit. The permissions are restricted only after the write succeeded.
    const bool written = PrivateFiles::ensureFolder(QFileInfo(m_url).absolutePath())
                         && PrivateFiles::writeAtomically(m_url, encode(guides)) && PrivateFiles::restrictFile(m_url);
    if (!written) {
        setErrorMessage(saveFailedText());
        return false;
    }
    setGuides(guides);
    setErrorMessage(std::nullopt);
    return true;
}

void MeetingGuideStore::setGuides(QList<MeetingGuide> guides)
{
    // Kept as given even when equal (texts compare by content), so the list shows what was written.
    const bool changed = !(m_guides == guides);
    m_guides = std::move(guides);
    if (changed)
        emit guidesChanged();
}

void MeetingGuideStore::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void MeetingGuideStore::setIsLoaded(bool loaded)
{
    if (assignIfChanged(m_isLoaded, loaded))
        emit isLoadedChanged();
}
