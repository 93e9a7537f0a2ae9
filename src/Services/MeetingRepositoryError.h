#pragma once

#include "Support/SorvelError.h"

#include <QString>

// A meeting file or folder could not be listed, read, decoded or written. The text is technical;
// the meeting controller shows its own sentences.
class MeetingRepositoryError : public SorvelError {
public:
    enum class Kind { listing, read, corruptFile, folder, write };

    MeetingRepositoryError(Kind kind, QString description)
        : m_kind(kind)
        , m_description(std::move(description))
    { }

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};
