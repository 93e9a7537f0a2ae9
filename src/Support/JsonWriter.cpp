/*
 * Builds JSON text in a growable byte buffer whose written prefix is m_used long: callers make a
 * flat sequence of begin/end, key and value calls, and the writer inserts the commas itself. The
 * m_needsComma stack holds, for each open object or array, whether an entry was already written,
 * and m_afterKey keeps the value after a key from writing a comma, so calls must nest properly.
 * Strings follow one escaping rule, optionally escaping '/', and numbers are printed so the reader
 * in Json.cpp takes them back. canonical() rewrites a parsed document with object members sorted
 * by key.
 */
#include "Support/JsonWriter.h"

#include "Support/Json.h"
#include "Support/UuidText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The one rule for ASCII in a string literal: which characters are escaped, and how.
bool isPlainAscii(unsigned char c, bool slashesEscaped)
{
    // Bytes from 0x80 up count as plain, so UTF-8 sequences pass unchanged; only controls below
    // 0x20, the quote, the backslash and, when asked, the slash are escaped.
    return c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !slashesEscaped);
}

// Writes the escape of a character that is not plain (at most 6 bytes) and answers its end.
char *writeEscape(char *p, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '/': *p++ = '/'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xF];
    }
    return p;
}

} // namespace

JsonWriter::JsonWriter(Slashes slashes)
    : m_slashes(slashes)
{
    // The size of m_out is the room available; m_used counts the bytes written.
    m_out.resize(256);
}

void JsonWriter::grow(qsizetype n)
{
    // Doubling keeps appends amortised constant, and a larger request is met exactly: 250 of 256
    // bytes used with 24 wanted grows to 512.
    m_out.resize(std::max(m_out.size() * 2, m_used + n));
}

void JsonWriter::reserve(qsizetype bytes)
{
    if (bytes > m_out.size())
        m_out.resize(bytes);
}

const QByteArray &JsonWriter::bytes() const
{
    // Trims to the written length so the array holds exactly the output; a later write grows it
    // again.
    m_out.resize(m_used);
    return m_out;
}

QByteArray JsonWriter::take()
{
    // Resetting m_used lets the writer start a new document.
    m_out.resize(m_used);
    m_used = 0;
    return std::move(m_out);
}

void JsonWriter::put(std::string_view bytes)
{
    const auto n = static_cast<qsizetype>(bytes.size());
    // room(n) gives the place for n bytes at the end; m_used then moves past them.
    std::memcpy(room(n), bytes.data(), bytes.size());
    m_used += n;
}

void JsonWriter::putEscaped(std::string_view utf8)
{
    // Names and enumeration texts seldom need escaping: copied whole when they don't.
    const bool slashesEscaped = m_slashes == Slashes::escaped;
    // A text with any byte needing an escape goes through appendEscaped into a temporary, which
    // also adds the quotes.
    const bool plain = std::all_of(utf8.begin(), utf8.end(),
        [slashesEscaped](char ch) { return isPlainAscii(static_cast<unsigned char>(ch), slashesEscaped); });
    if (!plain) {
        QByteArray escaped;
        appendEscaped(escaped, utf8, m_slashes);
        put(std::string_view(escaped.constData(), static_cast<size_t>(escaped.size())));
        return;
    }
    char *p = room(static_cast<qsizetype>(utf8.size()) + 2);
    *p++ = '"';
    std::memcpy(p, utf8.data(), utf8.size());
    p += utf8.size();
    *p++ = '"';
    finishAt(p);
}

// A value right after a key writes no comma, since the key already did; otherwise the innermost
// container's flag writes one from its second entry on, so in [1,2] the first value only sets the
// flag and the second writes ",". With no open container nothing is written, so top-level values
// are not separated.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_needsComma.empty()) {
        if (m_needsComma.back())
            put(',');
        m_needsComma.back() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    put('{');
    m_needsComma.push_back(false);
}

void JsonWriter::endObject()
{
    // Must match an earlier beginObject: the pop drops that level's comma flag.
    m_needsComma.pop_back();
    put('}');
}

void JsonWriter::beginArray()
{
    beforeValue();
    put('[');
    m_needsComma.push_back(false);
}

void JsonWriter::endArray()
{
    m_needsComma.pop_back();
    put(']');
}

// The comma for a member comes before its key, and m_afterKey keeps the value from writing
// another, so each key needs exactly one value after it.
void JsonWriter::key(std::string_view name)
{
    beforeValue();
    putEscaped(name);
    put(':');
    m_afterKey = true;
}

void JsonWriter::appendEscaped(QByteArray &out, std::string_view utf8, Slashes slashes)
{
    const bool slashesEscaped = slashes == Slashes::escaped;
    out.append('"');
    // runStart is the first byte not yet copied; each plain run goes in with one append.
    size_t runStart = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (isPlainAscii(c, slashesEscaped))
            continue;
        out.append(utf8.data() + runStart, static_cast<qsizetype>(i - runStart));
        runStart = i + 1;
        char escape[6];
        out.append(escape, writeEscape(escape, c) - escape);
    }
    out.append(utf8.data() + runStart, static_cast<qsizetype>(utf8.size() - runStart));
    out.append('"');
}

void JsonWriter::value(std::string_view utf8)
{
    beforeValue();
    putEscaped(utf8);
}

void JsonWriter::value(const QString &text)
{
    // Encoded and escaped in one pass straight into the output (long documents write thousands
    // of texts). Lone surrogates become "?" as in QString::toUtf8().
    beforeValue();
    const bool slashesEscaped = m_slashes == Slashes::escaped;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype count = text.size();
    // Each UTF-16 unit yields at most six bytes (an escape; a pair gives four for two units), so
    // count * 6 + 2 covers the text and its quotes.
    char *p = room(count * 6 + 2);
    *p++ = '"';
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = units[i];
        // Non-ASCII is never escaped here: U+00E9 becomes C3 A9, other BMP units take three bytes,
        // a valid pair four, and a lone surrogate a '?'.
        if (c < 0x80) {
            if (isPlainAscii(static_cast<unsigned char>(c), slashesEscaped))
                *p++ = static_cast<char>(c);
            else
                p = writeEscape(p, static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            // The pre-increment consumes the low surrogate so the loop skips it.
            const char32_t scalar = QChar::surrogateToUcs4(c, units[++i]);
            *p++ = static_cast<char>(0xF0 | (scalar >> 18));
            *p++ = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (scalar & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *p++ = '?';
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    finishAt(p);
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    put(flag ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::value(qint64 number)
{
    beforeValue();
    // 24 bytes exceed the 20 characters of -9223372036854775808.
    char *p = room(24);
    finishAt(std::to_chars(p, p + 24, number).ptr);
}

qsizetype JsonWriter::formatNumberInto(double number, char *out)
{
    constexpr std::string_view kZero("0"), kNegativeZero("-0.0");
    // JSON has no NaN or infinity, so these are written as 0.
    if (!std::isfinite(number)) {
        std::copy(kZero.begin(), kZero.end(), out);
        return static_cast<qsizetype>(kZero.size());
    }
    // "-0" would read back as the integer 0 and lose its sign.
    if (number == 0 && std::signbit(number)) {
        std::copy(kNegativeZero.begin(), kNegativeZero.end(), out);
        return static_cast<qsizetype>(kNegativeZero.size());
    }
    // Whole numbers keep their digits: the shortest form would write a date 1700000000 as
    // "1.7e+09", which reads back the same but is not how such numbers are written.
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        // Below 1e15 every whole double is exact in qint64, so the cast loses nothing.
        const auto result = std::to_chars(out, out + kNumberRoom, static_cast<qint64>(number));
        return static_cast<qsizetype>(result.ptr - out);
    }
    // Other values get the shortest text that reads back to the same double, so 0.1 stays "0.1".
    auto result = std::to_chars(out, out + kNumberRoom, number);
    // The shortest form of a large whole number can be bare digits ("18446744073709551616"),
    // which the reader takes as an integer and refuses beyond 64 bits: give it an exponent.
    const std::string_view text(out, static_cast<size_t>(result.ptr - out));
    if (text.find_first_of(".e") == std::string_view::npos
        && (number >= 18446744073709551616.0 || number < -9223372036854775808.0))
        result = std::to_chars(out, out + kNumberRoom, number, std::chars_format::scientific);
    return static_cast<qsizetype>(result.ptr - out);
}

// The same text that value(double) writes, without a writer.
QByteArray JsonWriter::formatNumber(double number)
{
    char buffer[kNumberRoom];
    return QByteArray(buffer, formatNumberInto(number, buffer));
}

void JsonWriter::value(double number)
{
    beforeValue();
    char *p = room(kNumberRoom);
    finishAt(p + formatNumberInto(number, p));
}

void JsonWriter::value(const QUuid &uuid)
{
    beforeValue();
    char *p = room(38);
    *p++ = '"';
    UuidText::writeUpperUtf8(uuid, p);
    p += 36;
    *p++ = '"';
    finishAt(p);
}

void JsonWriter::value(Date date, DateEncoding encoding)
{
    // Numeric encodings go through value(double), so a whole count of seconds comes out as bare
    // digits.
    if (encoding == DateEncoding::iso8601) {
        beforeValue();
        const QByteArray text = DateCodec::formatISO8601Utf8(date);
        put('"');
        put(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        put('"');
    } else {
        value(DateCodec::toNumber(date, encoding));
    }
}

void JsonWriter::nullValue()
{
    beforeValue();
    put("null");
}

// The text goes in as it is and must already be one JSON value.
void JsonWriter::rawValue(std::string_view json)
{
    beforeValue();
    put(json);
}

namespace {

// Members are ordered by their UTF-8 bytes, as string_view comparison works, which is also code
// point order; stable_sort keeps duplicate keys in input order. Arrays keep their order, and
// scalars are rewritten by the writer, so 2.0 becomes 2 and escapes are normalised.
void writeCanonical(JsonWriter &writer, simdjson::dom::element element)
{
    using T = simdjson::dom::element_type;
    switch (element.type()) {
    case T::OBJECT: {
        std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
        const simdjson::dom::object object = element.get_object().value_unsafe();
        for (auto field : object)
            members.emplace_back(field.key, field.value);
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        writer.beginObject();
        for (const auto &[name, value] : members) {
            writer.key(name);
            writeCanonical(writer, value);
        }
        writer.endObject();
        break;
    }
    case T::ARRAY: {
        writer.beginArray();
        const simdjson::dom::array array = element.get_array().value_unsafe();
        for (auto value : array)
            writeCanonical(writer, value);
        writer.endArray();
        break;
    }
    case T::STRING:
        writer.value(element.get_string().value_unsafe());
        break;
    case T::INT64:
        writer.value(static_cast<qint64>(element.get_int64().value_unsafe()));
        break;
    case T::UINT64:
        // A uint64 above the qint64 range cannot go through value(qint64), so its digits are
        // written directly.
        writer.rawValue(std::to_string(element.get_uint64().value_unsafe()));
        break;
    case T::DOUBLE:
        writer.value(element.get_double().value_unsafe());
        break;
    case T::BOOL:
        writer.value(element.get_bool().value_unsafe());
        break;
    case T::NULL_VALUE:
        writer.nullValue();
        break;
    }
}

} // namespace

QByteArray JsonWriter::canonical(const QByteArray &json)
{
    // Invalid input throws here; the document must outlive the writing, because member names are
    // views into its tree.
    const JsonDocument document = JsonDocument::parse(json);
    JsonWriter writer;
    writeCanonical(writer, document.root().raw());
    return writer.take();
}
