#include "Support/JsonWriter.h"

#include "Support/Json.h"
#include "Support/UuidText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

JsonWriter::JsonWriter(Slashes slashes)
    : m_slashes(slashes)
{
    m_out.reserve(256);
}

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_needsComma.empty()) {
        if (m_needsComma.back())
            m_out.append(',');
        m_needsComma.back() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_out.append('{');
    m_needsComma.push_back(false);
}

void JsonWriter::endObject()
{
    m_needsComma.pop_back();
    m_out.append('}');
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out.append('[');
    m_needsComma.push_back(false);
}

void JsonWriter::endArray()
{
    m_needsComma.pop_back();
    m_out.append(']');
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendEscaped(m_out, name, m_slashes);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::appendEscaped(QByteArray &out, std::string_view utf8, Slashes slashes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const bool slashesEscaped = slashes == Slashes::escaped;
    out.append('"');
    size_t runStart = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !slashesEscaped))
            continue;
        out.append(utf8.data() + runStart, static_cast<qsizetype>(i - runStart));
        runStart = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, 6);
        }
        }
    }
    out.append(utf8.data() + runStart, static_cast<qsizetype>(utf8.size() - runStart));
    out.append('"');
}

void JsonWriter::value(std::string_view utf8)
{
    beforeValue();
    appendEscaped(m_out, utf8, m_slashes);
}

void JsonWriter::value(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    value(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    m_out.append(flag ? "true" : "false");
}

void JsonWriter::value(qint64 number)
{
    beforeValue();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_out.append(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QByteArray JsonWriter::formatNumber(double number)
{
    if (!std::isfinite(number))
        return QByteArrayLiteral("0");
    // "-0" would read back as the integer 0 and lose its sign.
    if (number == 0 && std::signbit(number))
        return QByteArrayLiteral("-0.0");
    char buffer[32];
    // Whole numbers keep their digits: the shortest form would write a date 1700000000 as
    // "1.7e+09", which reads back the same but is not how such numbers are written.
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<qint64>(number));
        return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    // The shortest form of a large whole number can be bare digits ("18446744073709551616"),
    // which the reader takes as an integer and refuses beyond 64 bits: give it an exponent.
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.find_first_of(".e") == std::string_view::npos
        && (number >= 18446744073709551616.0 || number < -9223372036854775808.0))
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

void JsonWriter::value(double number)
{
    beforeValue();
    m_out.append(formatNumber(number));
}

void JsonWriter::value(const QUuid &uuid)
{
    beforeValue();
    m_out.append('"');
    m_out.append(UuidText::upperUtf8(uuid));
    m_out.append('"');
}

void JsonWriter::value(Date date, DateEncoding encoding)
{
    if (encoding == DateEncoding::iso8601) {
        beforeValue();
        m_out.append('"');
        m_out.append(DateCodec::formatISO8601Utf8(date));
        m_out.append('"');
    } else {
        value(DateCodec::toNumber(date, encoding));
    }
}

void JsonWriter::nullValue()
{
    beforeValue();
    m_out.append("null");
}

void JsonWriter::rawValue(std::string_view json)
{
    beforeValue();
    m_out.append(json.data(), static_cast<qsizetype>(json.size()));
}

namespace {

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
    const JsonDocument document = JsonDocument::parse(json);
    JsonWriter writer;
    writeCanonical(writer, document.root().raw());
    return writer.take();
}
