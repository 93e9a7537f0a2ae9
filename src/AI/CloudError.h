#pragma once

#include "Support/SorvelError.h"

#include <QString>

#include <optional>

// The error of every cloud call. message is the sentence shown to the user; status is the
// keychain result of a failed secret-store operation; httpStatus the status of a refused reply.
class CloudError : public SorvelError {
public:
    // The keychain status that means "no such item".
    static constexpr qint32 kItemNotFound = -25300;

    explicit CloudError(QString message, std::optional<qint32> status = std::nullopt,
                        std::optional<int> httpStatus = std::nullopt)
        : m_message(std::move(message)), m_status(status), m_httpStatus(httpStatus)
    {
    }

    const QString &message() const { return m_message; }
    std::optional<qint32> status() const { return m_status; }
    std::optional<int> httpStatus() const { return m_httpStatus; }
    QString localizedDescription() const override { return m_message; }

    bool operator==(const CloudError &other) const
    {
        return m_message == other.m_message && m_status == other.m_status && m_httpStatus == other.m_httpStatus;
    }

    // The client's own sentences, kept in one place.
    static QString notConnectedText();          // no session, no endpoint or an unusable address
    static QString unreachableText();           // a refused reply without a usable "error" text
    static QString enterKeyText();              // no stored key or token
    static QString keychainReadText();          // the keychain could not be read
    static QString keychainWriteText();         // the keychain could not be written
    static QString serverInputText();           // a bad dedicated-server address or key
    static QString ownerCheckText();            // the dedicated server's session is not an owner session
    static QString signInFailedText();          // a sign-in reply without its tokens
    static QString sessionCheckText();          // a session reply that does not fit the sign-in
    static QString registerFailedText();        // a sign-up reply without its token
    static QString identityUnavailableText();   // the identity configuration is unusable
    static QString identityRefusedText();       // the identity service refused the call
    static QString signInAgainText();           // a token refresh reply without its tokens

private:
    QString m_message;
    std::optional<qint32> m_status;
    std::optional<int> m_httpStatus;
};
