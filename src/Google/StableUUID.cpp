#include "Google/StableUUID.h"

#include "Support/UuidText.h"

#include <algorithm>
#include <array>

namespace {

constexpr quint64 kFnvPrime = 0x100000001B3ULL;
constexpr quint64 kFnvOffsetBasis = 0xCBF29CE484222325ULL;
constexpr quint64 kSecondSeed = 0x6C6226444472131FULL;

// Both hashes advance together over one pass of the key's bytes.
struct FnvPair {
    quint64 first = kFnvOffsetBasis;
    quint64 second = kSecondSeed;

    void add(uchar byte)
    {
        first = (first ^ byte) * kFnvPrime;
        second = (second ^ byte) * kFnvPrime;
    }
    void add(const char *bytes, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i)
            add(static_cast<uchar>(bytes[i]));
    }
};

} // namespace

QUuid stableUUID(const QUuid &nameSpace, QStringView value)
{
    FnvPair hash;
    char prefix[37];
    UuidText::writeUpperUtf8(nameSpace, prefix);
    prefix[36] = '\0';
    hash.add(prefix, sizeof prefix);

    // Google's identifiers are ASCII: lower-cased and encoded in place. Anything else takes the
    // full Unicode lower-casing, which may change lengths.
    const bool ascii = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            hash.add(static_cast<uchar>(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u));
        }
    } else {
        // Lower-cased from a const copy: Qt's in-place lower-casing of a temporary treats a
        // trailing lone surrogate differently, and the stored identifiers come from this one.
        const QString text = value.toString();
        const QByteArray lowered = text.toLower().toUtf8();
        hash.add(lowered.constData(), lowered.size());
    }

    std::array<uchar, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uchar>(hash.first >> (56 - 8 * i));
        bytes[static_cast<size_t>(8 + i)] = static_cast<uchar>(hash.second >> (56 - 8 * i));
    }
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
