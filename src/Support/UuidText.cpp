/*
 * Formats a QUuid as 36 hex characters in the 8-4-4-4-12 layout and parses exactly that layout
 * back. writeHex lays out the sixteen bytes in RFC 4122 order from data1, data2, data3 and data4,
 * putting hyphens at output offsets 8, 13, 18 and 23; the public writers differ only in digit
 * table and buffer. The QStringView parser rejects any non-ASCII unit, then hands the text to the
 * byte parser, which checks the same hyphen offsets and rebuilds the value through fromRfc4122.
 */
#include "Support/UuidText.h"


namespace UuidText {
namespace {


// Bulk paths format many identifiers; read the fields directly instead of through toRfc4122().
void writeHex(const QUuid &uuid, char *out, const char *digits)
{
    // Most significant byte first in each field: the same order parse passes to fromRfc4122, so
    // writing and parsing round-trip.
    const unsigned char bytes[16] = {
        static_cast<unsigned char>(uuid.data1 >> 24), static_cast<unsigned char>(uuid.data1 >> 16),
        static_cast<unsigned char>(uuid.data1 >> 8),  static_cast<unsigned char>(uuid.data1),
        static_cast<unsigned char>(uuid.data2 >> 8),  static_cast<unsigned char>(uuid.data2),
        static_cast<unsigned char>(uuid.data3 >> 8),  static_cast<unsigned char>(uuid.data3),
        uuid.data4[0], uuid.data4[1], uuid.data4[2], uuid.data4[3],
        uuid.data4[4], uuid.data4[5], uuid.data4[6], uuid.data4[7]};
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        // Checked before each byte: after 4, 6, 8 and 10 bytes the offset has reached 8, 13, 18
        // and 23. The caller's buffer needs 36 chars, and no terminator is written.
        if (o == 8 || o == 13 || o == 18 || o == 23)
            out[o++] = '-';
        const unsigned char b = bytes[i];
        out[o++] = digits[b >> 4];
        out[o++] = digits[b & 0xF];
    }
}

// Either case is accepted; -1 for anything else makes parse reject the whole text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void writeUpperUtf8(const QUuid &uuid, char *out)
{
    writeHex(uuid, out, "0123456789ABCDEF");
}

QByteArray upperUtf8(const QUuid &uuid)
{
    QByteArray out(36, Qt::Uninitialized);
    writeHex(uuid, out.data(), "0123456789ABCDEF");
    return out;
}

QString upper(const QUuid &uuid)
{
    return QString::fromLatin1(upperUtf8(uuid));
}

QString lower(const QUuid &uuid)
{
    QByteArray out(36, Qt::Uninitialized);
    writeHex(uuid, out.data(), "0123456789abcdef");
    return QString::fromLatin1(out);
}

std::optional<QUuid> parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    char bytes[16];
    int b = 0;
    size_t i = 0;
    // Each non-hyphen step consumes two digits, so b ends at exactly 16. text[i + 1] stays in
    // range because pairs start at 0..6, 9, 11, 14, 16, 19, 21 and 24..34.
    while (i < 36) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[b++] = static_cast<char>((hi << 4) | lo);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

std::optional<QUuid> parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    char ascii[36];
    for (int i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        // Narrowing a wider unit to char could turn it into a hex digit or hyphen, so such text is
        // refused before the byte parser sees it.
        if (c > 0x7F)
            return std::nullopt;
        ascii[i] = static_cast<char>(c);
    }
    return parse(std::string_view(ascii, 36));
}

} // namespace UuidText
