#pragma once

#include <QByteArray>
#include <QString>

// The proof-key pair of one authorization-code sign-in (S256). Both texts are 43 characters of
// unpadded base64url.
struct PKCEPair {
    QString verifier;
    QString challenge;

    bool operator==(const PKCEPair &) const = default;
};

namespace PKCEGenerator {

// A pair from 32 bytes of the system's secure random source.
PKCEPair make();
// The pair for the given bytes: the verifier encodes them, the challenge is the SHA-256 of the
// verifier's UTF-8 text.
PKCEPair make(const QByteArray &randomBytes);

// Unpadded base64url text of the bytes.
QString base64URL(const QByteArray &bytes);

} // namespace PKCEGenerator
