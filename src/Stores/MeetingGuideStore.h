#pragma once

#include "Models/MeetingGuide.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The meeting guide library of one signed-in account, kept whole in one file
// ("users/<workspace id>/meeting-guides.json": a compact JSON array of guides, slashes written
// "\/", 0600 in a 0700 folder, replaced atomically). While no file exists the library holds the
// built-in guides.
//
// A file that could not be read is never overwritten: after a failed load every write is refused,
// silently, until a later reload succeeds. Main thread only; the file work happens inside the
// calls. Observed fields notify only on a real change.
class MeetingGuideStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MeetingGuide> guides READ guides NOTIFY guidesChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)

public:
    static constexpr auto kFileName = "meeting-guides.json";

    explicit MeetingGuideStore(QString url, QObject *parent = nullptr);
    ~MeetingGuideStore() override;

    const QList<MeetingGuide> &guides() const { return m_guides; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool isLoaded() const { return m_isLoaded; }
    const QString &url() const { return m_url; }

    // Reads the file again (the built-in guides when there is none).
    void reload();
    // Stores the guide in place of the one with its id, or at the end; refuses an invalid guide
    // with its message. True when the file was written.
    bool save(const MeetingGuide &guide);
    // Writes the library without the guides of this id (also when none has it). True when written.
    bool delete_(const QUuid &id);

    // The file's bytes for a library, and the library of a file's bytes (throws JsonDecodeError,
    // also for a repeated guide id). The document sync writes and reads the same form.
    static QByteArray encode(const QList<MeetingGuide> &guides);
    static QList<MeetingGuide> decode(const QByteArray &bytes);

    static QString loadFailedText();
    static QString saveFailedText();

signals:
    void guidesChanged();
    void errorMessageChanged();
    void isLoadedChanged();

private:
    bool persist(const QList<MeetingGuide> &guides);

    void setGuides(QList<MeetingGuide> guides);
    void setErrorMessage(std::optional<QString> message);
    void setIsLoaded(bool loaded);

    QString m_url;
    QList<MeetingGuide> m_guides;
    std::optional<QString> m_errorMessage;
    bool m_isLoaded = false;
};
