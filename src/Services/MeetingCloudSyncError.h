#pragma once

#include "Support/SorvelError.h"

#include <QString>

// The document sync's own failures. They carry no sentence for the user: every caller shows one
// fixed sentence of its own for whatever failed.
class MeetingCloudSyncError : public SorvelError {
public:
    enum class Kind {
        // A guard refused: the state file is not loaded, a pass or another operation runs, or the
        // local meeting notes could not be saved (a capture runs, the history is not loaded).
        refused,
        // Cloud data that cannot be used: no body where one is needed, an undecodable body, another
        // id than the one asked for, an invalid guide, a revision that is not newer, a page cursor
        // that repeats.
        unusableCloudData,
        // A local file or folder could not be written, read or removed; the reason is technical.
        fileSystem,
    };

    explicit MeetingCloudSyncError(Kind kind, QString reason = {})
        : m_kind(kind)
        , m_reason(std::move(reason))
    { }

    Kind kind() const { return m_kind; }
    const QString &reason() const { return m_reason; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_reason;
};
