#include "Google/StableUUID.h"

#include "Support/UuidText.h"

#include <array>

namespace {

constexpr quint64 kFnvPrime = 0x100000001B3ULL;
constexpr quint64 kFnvOffsetBasis = 0xCBF29CE484222325ULL;
constexpr quint64 kSecondSeed = 0x6C6226444472131FULL;

quint64 fnv1a(const QByteArray &bytes, quint64 hash)
{
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

} // namespace

QUuid stableUUID(const QUuid &nameSpace, const QString &value)
{
    QByteArray key = UuidText::upperUtf8(nameSpace);
    key.append('\0');
    key.append(value.toLower().toUtf8());

    const quint64 first = fnv1a(key, kFnvOffsetBasis);
    const quint64 second = fnv1a(key, kSecondSeed);
    std::array<uchar, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uchar>(first >> (56 - 8 * i));
        bytes[static_cast<size_t>(8 + i)] = static_cast<uchar>(second >> (56 - 8 * i));
    }
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
