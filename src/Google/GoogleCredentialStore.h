#pragma once

#include "Google/GoogleCredential.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// Where the credentials of Google accounts are kept, one per Google subject.
class GoogleCredentialStore {
public:
    virtual ~GoogleCredentialStore() = default;

    // The stored credential of the subject, or nothing when there is none.
    virtual QCoro::Task<std::optional<GoogleCredential>> load(QString subject) = 0;
    // Stores the credential under its own subject, replacing any earlier one.
    virtual QCoro::Task<void> save(GoogleCredential credential) = 0;
    // Removes the subject's credential; a missing one counts as removed.
    virtual QCoro::Task<void> delete_(QString subject) = 0;
};
