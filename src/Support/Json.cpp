/*
 * Reads JSON strictly on top of simdjson's DOM: JsonDocument::parse or JsonReusableParser::parse
 * turns bytes into a root JsonValue, JsonObject looks up keys and tells missing, null and present
 * apart, and JsonValue converts one element to one C++ type. Every failure throws a
 * JsonDecodeError whose Kind separates a missing key, a null, a wrong type and bad content. Values
 * only refer into the parser's tree, so none may outlive the document or parser that produced it.
 */
#include "Support/Json.h"

#include "Support/UuidText.h"

#include <cmath>

namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

const char *typeName(simdjson::dom::element_type type)
{
    using T = simdjson::dom::element_type;
    switch (type) {
    case T::ARRAY: return "an array";
    case T::OBJECT: return "an object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE: return "a number";
    case T::STRING: return "a string";
    case T::BOOL: return "a Boolean";
    case T::NULL_VALUE: return "null";
    }
    return "an unknown value";
}

// Every typed accessor reports a wrong type through here, so toBool() on 3 throws typeMismatch
// with "Expected a Boolean but found a number instead."
[[noreturn]] void mismatch(const char *expected, simdjson::dom::element_type found)
{
    throw JsonDecodeError(JsonDecodeError::Kind::typeMismatch,
                          QStringLiteral("Expected %1 but found %2 instead.")
                              .arg(QLatin1String(expected), QLatin1String(typeName(found))));
}

} // namespace

QString JsonDecodeError::localizedDescription() const
{
    // One fixed text for every kind and key; the detail stays in description().
    return QStringLiteral("データの形式が正しくないため、読み込めませんでした。");
}

std::string_view JsonValue::toStringView() const
{
    // The view points into the parser's string storage and is valid only as long as that tree.
    std::string_view out;
    if (m_element.get_string().get(out) != simdjson::SUCCESS)
        mismatch("a string", m_element.type());
    return out;
}

QString JsonValue::toString() const
{
    const std::string_view view = toStringView();
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

bool JsonValue::toBool() const
{
    bool out = false;
    if (m_element.get_bool().get(out) != simdjson::SUCCESS)
        mismatch("a Boolean", m_element.type());
    return out;
}

// Integers come back as they are, a uint64 only up to the qint64 maximum, so 9223372036854775808
// is refused. A double is taken only when finite, whole and below 9.2e18 in magnitude, which keeps
// the cast in range: 3.0 gives 3, while 3.5 and 1e19 are refused. Non-numbers throw from
// mismatch(), which never returns, so only the two breaks reach the final throw.
qint64 JsonValue::toInt() const
{
    using T = simdjson::dom::element_type;
    switch (m_element.type()) {
    case T::INT64:
        return m_element.get_int64().value_unsafe();
    case T::UINT64: {
        const uint64_t value = m_element.get_uint64().value_unsafe();
        if (value > static_cast<uint64_t>(std::numeric_limits<qint64>::max()))
            break;
        return static_cast<qint64>(value);
    }
    case T::DOUBLE: {
        const double value = m_element.get_double().value_unsafe();
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18)
            return static_cast<qint64>(value);
        break;
    }
    default:
        mismatch("an integer", m_element.type());
    }
    // A number that is fractional or too large is dataCorrupted, not typeMismatch.
    throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                          QStringLiteral("Parsed JSON number does not fit in an integer."));
}

// A double is taken first, then an int64 or uint64 is converted; above 2^53 the conversion rounds,
// so 9007199254740993 reads as 9007199254740992.
double JsonValue::toDouble() const
{
    double out = 0;
    if (m_element.get_double().get(out) == simdjson::SUCCESS)
        return out;
    int64_t i = 0;
    if (m_element.get_int64().get(i) == simdjson::SUCCESS)
        return static_cast<double>(i);
    uint64_t u = 0;
    if (m_element.get_uint64().get(u) == simdjson::SUCCESS)
        return static_cast<double>(u);
    mismatch("a number", m_element.type());
}

// A non-string throws typeMismatch from toStringView(); a string that UuidText::parse refuses is
// dataCorrupted.
QUuid JsonValue::toUuid() const
{
    const std::string_view text = toStringView();
    const auto uuid = UuidText::parse(text);
    if (!uuid)
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return *uuid;
}

// ISO 8601 is read from a string, the other encodings from a number; a string that parseISO8601
// refuses, such as one with a fraction or a date only, is dataCorrupted.
Date JsonValue::toDate(DateEncoding encoding) const
{
    if (encoding == DateEncoding::iso8601) {
        const auto date = DateCodec::parseISO8601(toStringView());
        if (!date)
            throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                                  QStringLiteral("Expected date string to be ISO8601-formatted."));
        return *date;
    }
    // The number is converted first and checked afterwards; a far-future count of seconds fails
    // isSupported.
    const Date date = DateCodec::fromNumber(toDouble(), encoding);
    if (!date.isSupported())
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("Date is outside the years 0000 to 9999."));
    return date;
}

JsonObject JsonValue::toObject() const
{
    simdjson::dom::object out;
    if (m_element.get_object().get(out) != simdjson::SUCCESS)
        mismatch("an object", m_element.type());
    return JsonObject(out);
}

JsonArray JsonValue::toArray() const
{
    simdjson::dom::array out;
    if (m_element.get_array().get(out) != simdjson::SUCCESS)
        mismatch("an array", m_element.type());
    return JsonArray(out);
}

bool JsonObject::containsKey(std::string_view key) const
{
    simdjson::dom::element element;
    return m_object.at_key(key).get(element) == simdjson::SUCCESS;
}

bool JsonObject::has(std::string_view key) const
{
    simdjson::dom::element element;
    return m_object.at_key(key).get(element) == simdjson::SUCCESS && !element.is_null();
}

// Missing and null fail with different kinds, and both messages name the key.
JsonValue JsonObject::required(std::string_view key) const
{
    simdjson::dom::element element;
    if (m_object.at_key(key).get(element) != simdjson::SUCCESS)
        throw JsonDecodeError(JsonDecodeError::Kind::keyNotFound,
                              QStringLiteral("No value associated with key \"%1\".").arg(keyText(key)));
    if (element.is_null())
        throw JsonDecodeError(JsonDecodeError::Kind::valueNotFound,
                              QStringLiteral("Expected a value for key \"%1\" but found null instead.").arg(keyText(key)));
    return JsonValue(element);
}

std::optional<JsonValue> JsonObject::optional(std::string_view key) const
{
    simdjson::dom::element element;
    if (m_object.at_key(key).get(element) != simdjson::SUCCESS || element.is_null())
        return std::nullopt;
    return JsonValue(element);
}

JsonObject JsonObject::object(std::string_view key) const
{
    return required(key).toObject();
}

JsonArray JsonObject::array(std::string_view key) const
{
    return required(key).toArray();
}

// The optional helpers forgive only a missing or null member: a present value of the wrong type
// still throws, as {"n":"1"} does for optionalInteger("n").
std::optional<QString> JsonObject::optionalString(std::string_view key) const
{
    if (const auto value = optional(key))
        return value->toString();
    return std::nullopt;
}

std::optional<bool> JsonObject::optionalBoolean(std::string_view key) const
{
    if (const auto value = optional(key))
        return value->toBool();
    return std::nullopt;
}

std::optional<qint64> JsonObject::optionalInteger(std::string_view key) const
{
    if (const auto value = optional(key))
        return value->toInt();
    return std::nullopt;
}

std::optional<double> JsonObject::optionalNumber(std::string_view key) const
{
    if (const auto value = optional(key))
        return value->toDouble();
    return std::nullopt;
}

std::optional<QUuid> JsonObject::optionalUuid(std::string_view key) const
{
    if (const auto value = optional(key))
        return value->toUuid();
    return std::nullopt;
}

std::optional<Date> JsonObject::optionalDate(std::string_view key, DateEncoding encoding) const
{
    if (const auto value = optional(key))
        return value->toDate(encoding);
    return std::nullopt;
}

JsonDocument JsonDocument::parse(const QByteArray &bytes)
{
    return parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

JsonDocument JsonDocument::parse(std::string_view bytes)
{
    JsonDocument document;
    // The parser lives on the heap so that moving the document leaves the tree that m_root points
    // into where it is.
    document.m_parser = std::make_unique<simdjson::dom::parser>();
    simdjson::dom::element root;
    // simdjson needs readable padding past the input, hence the copy; the parsed tree keeps its
    // own strings, so the copy may end with this function.
    const simdjson::padded_string padded(bytes);
    const auto error = document.m_parser->parse(padded).get(root);
    if (error != simdjson::SUCCESS)
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("The given data was not valid JSON: %1")
                                  .arg(QLatin1String(simdjson::error_message(error))));
    // Set only after a successful parse; a failure throws instead of returning a document.
    document.m_root = JsonValue(root);
    return document;
}

// Each call overwrites the parser's tree, so every value taken from the previous root becomes
// invalid.
JsonValue JsonReusableParser::parse(std::string_view bytes)
{
    simdjson::dom::element root;
    const simdjson::padded_string padded(bytes);
    const auto error = m_parser.parse(padded).get(root);
    if (error != simdjson::SUCCESS)
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("The given data was not valid JSON: %1")
                                  .arg(QLatin1String(simdjson::error_message(error))));
    return JsonValue(root);
}
