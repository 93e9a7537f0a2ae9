/*
 * Builds the S256 PKCE pair: the verifier is unpadded base64url of random bytes, and the challenge
 * is the same encoding of the verifier's SHA-256.
 */
#include "Google/PKCEGenerator.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

QString PKCEGenerator::base64URL(const QByteArray &bytes)
{
    // With padding omitted, 32 bytes encode to 43 characters.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PKCEPair PKCEGenerator::make(const QByteArray &randomBytes)
{
    PKCEPair pair;
    pair.verifier = base64URL(randomBytes);
    // The hash is taken of the verifier text, not of the raw random bytes.
    pair.challenge = base64URL(QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256));
    return pair;
}

PKCEPair PKCEGenerator::make()
{
    // Eight 32-bit words give the 32 random bytes.
    std::array<quint32, 8> words{};
    // The system generator reads the kernel's random source; it never falls back to a seeded one.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), static_cast<qsizetype>(sizeof(words)));
    return make(bytes);
}
