#pragma once

#include "Support/Date.h"
#include "Support/DateCodec.h"
#include "Support/EnumText.h"
#include "Support/SorvelError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string_view>

// Why a JSON value could not be decoded. description() is the technical text; it names the key.
class JsonDecodeError : public SorvelError {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    JsonDecodeError(Kind kind, QString description) : m_kind(kind), m_description(std::move(description)) {}

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_description;
};

class JsonObject;
class JsonArray;

// A strict view of one decoded JSON value. Accessors throw JsonDecodeError on a wrong type;
// nothing is coerced or defaulted. Valid while its JsonDocument lives.
class JsonValue {
public:
    JsonValue() = default;
    explicit JsonValue(simdjson::dom::element element) : m_element(element) {}

    simdjson::dom::element_type type() const { return m_element.type(); }
    bool isNull() const { return m_element.is_null(); }
    bool isString() const { return m_element.is_string(); }
    bool isObject() const { return m_element.is_object(); }
    bool isArray() const { return m_element.is_array(); }
    bool isNumber() const { return m_element.is_number(); }
    bool isBool() const { return m_element.is_bool(); }

    QString toString() const;
    std::string_view toStringView() const;
    bool toBool() const;
    // An integer; an integral floating-point number is accepted, a fractional one is not.
    qint64 toInt() const;
    double toDouble() const;
    QUuid toUuid() const;
    // A date outside the supported range (Date::isSupported) is dataCorrupted.
    Date toDate(DateEncoding encoding) const;
    JsonObject toObject() const;
    JsonArray toArray() const;

    simdjson::dom::element raw() const { return m_element; }

private:
    simdjson::dom::element m_element;
};

class JsonObject {
public:
    JsonObject() = default;
    explicit JsonObject(simdjson::dom::object object) : m_object(object) {}

    // Present and not null.
    bool has(std::string_view key) const;
    // Present, null or not.
    bool containsKey(std::string_view key) const;
    size_t size() const { return m_object.size(); }

    // Throws keyNotFound when missing and valueNotFound when null.
    JsonValue required(std::string_view key) const;
    // Missing or null give no value.
    std::optional<JsonValue> optional(std::string_view key) const;

    QString string(std::string_view key) const { return required(key).toString(); }
    bool boolean(std::string_view key) const { return required(key).toBool(); }
    qint64 integer(std::string_view key) const { return required(key).toInt(); }
    double number(std::string_view key) const { return required(key).toDouble(); }
    QUuid uuid(std::string_view key) const { return required(key).toUuid(); }
    Date date(std::string_view key, DateEncoding encoding) const { return required(key).toDate(encoding); }
    JsonObject object(std::string_view key) const;
    JsonArray array(std::string_view key) const;

    std::optional<QString> optionalString(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::optional<qint64> optionalInteger(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<QUuid> optionalUuid(std::string_view key) const;
    std::optional<Date> optionalDate(std::string_view key, DateEncoding encoding) const;

    simdjson::dom::object raw() const { return m_object; }
    auto begin() const { return m_object.begin(); }
    auto end() const { return m_object.end(); }

private:
    simdjson::dom::object m_object;
};

class JsonArray {
public:
    JsonArray() = default;
    explicit JsonArray(simdjson::dom::array array) : m_array(array) {}

    size_t size() const { return m_array.size(); }

    template <typename F>
    auto map(F &&decode) const -> QList<decltype(decode(std::declval<JsonValue>()))>
    {
        QList<decltype(decode(std::declval<JsonValue>()))> out;
        out.reserve(static_cast<qsizetype>(m_array.size()));
        for (simdjson::dom::element element : m_array)
            out.append(decode(JsonValue(element)));
        return out;
    }

    // Each element decoded with T::fromJson.
    template <typename T>
    QList<T> decode() const
    {
        return map([](const JsonValue &value) { return T::fromJson(value); });
    }

    // Each element decoded with T::fromJson(value, dates).
    template <typename T>
    QList<T> decode(DateEncoding dates) const
    {
        return map([dates](const JsonValue &value) { return T::fromJson(value, dates); });
    }

    auto begin() const { return m_array.begin(); }
    auto end() const { return m_array.end(); }
    simdjson::dom::array raw() const { return m_array; }

private:
    simdjson::dom::array m_array;
};

// Owns the parser and the parsed tree. Values taken from root() are valid while it lives.
class JsonDocument {
public:
    // Throws JsonDecodeError(dataCorrupted) when the bytes are not one JSON value.
    static JsonDocument parse(const QByteArray &bytes);
    static JsonDocument parse(std::string_view bytes);

    JsonValue root() const { return m_root; }

private:
    std::unique_ptr<simdjson::dom::parser> m_parser;
    JsonValue m_root;
};

// Reuses one parser over many documents (bulk loads). A root is valid until the next parse.
class JsonReusableParser {
public:
    JsonValue parse(std::string_view bytes);

private:
    simdjson::dom::parser m_parser;
};

// Decodes bytes holding one T (T::fromJson(const JsonValue &)).
template <typename T>
T decodeJson(const QByteArray &bytes)
{
    const JsonDocument document = JsonDocument::parse(bytes);
    return T::fromJson(document.root());
}

template <typename T>
T decodeJson(const QByteArray &bytes, DateEncoding dates)
{
    const JsonDocument document = JsonDocument::parse(bytes);
    return T::fromJson(document.root(), dates);
}

// Decodes a stored string; any other string fails like the platform's decoder does.
template <typename E>
E decodeEnum(const JsonValue &value)
{
    const std::string_view text = value.toStringView();
    if (const auto result = enumFromText<E>(text))
        return *result;
    throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                          QStringLiteral("Cannot initialize %1 from invalid String value %2")
                              .arg(QLatin1String(EnumStrings<E>::typeName.data(),
                                                 static_cast<qsizetype>(EnumStrings<E>::typeName.size())),
                                   QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

template <typename E>
E decodeEnumField(const JsonObject &object, std::string_view key)
{
    return decodeEnum<E>(object.required(key));
}

template <typename E>
std::optional<E> decodeOptionalEnumField(const JsonObject &object, std::string_view key)
{
    if (const auto value = object.optional(key))
        return decodeEnum<E>(*value);
    return std::nullopt;
}
