/*
 * Holds one JSON value as a variant of null, bool, double, string, array and object. Values are
 * made by the static factories, read from a parsed simdjson element by fromJson, and written back
 * by writeJson through JsonWriter. Objects are only built through object(), including those made
 * by fromJson. object() sorts members by their NFC name and keeps one member per canonically equal
 * name. operator== and member() depend on that order, and both compare names and strings under
 * canonical equivalence rather than by UTF-16 code units.
 */
#include "AI/MeetingDocumentJSON.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <algorithm>

MeetingDocumentJSON MeetingDocumentJSON::object(Object members)
{
    // Keep members sorted by their canonical name; a later duplicate replaces an earlier one.
    std::vector<std::pair<QString, size_t>> order;
    order.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        order.emplace_back(UnicodeText::nfc(members[i].first), i);
    // stable_sort keeps equal names in input order. Example: input [b:1, a:2, b:3] gives order
    // (a,1), (b,0), (b,2).
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Object sorted;
    sorted.reserve(members.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // Only the last entry of a run of equal names survives. In the example, (b,0) is skipped
        // and (b,2) kept, so the object is [a:2, b:3]. Names compare by UTF-16 code units after
        // NFC.
        if (i + 1 < order.size() && order[i + 1].first == order[i].first)
            continue;
        sorted.push_back(std::move(members[order[i].second]));
    }
    MeetingDocumentJSON value;
    value.m_value = std::move(sorted);
    return value;
}

MeetingDocumentJSON MeetingDocumentJSON::array(Array elements)
{
    MeetingDocumentJSON value;
    value.m_value = std::move(elements);
    return value;
}

MeetingDocumentJSON MeetingDocumentJSON::string(QString text)
{
    MeetingDocumentJSON value;
    value.m_value = std::move(text);
    return value;
}

MeetingDocumentJSON MeetingDocumentJSON::number(double number)
{
    MeetingDocumentJSON value;
    value.m_value = number;
    return value;
}

MeetingDocumentJSON MeetingDocumentJSON::boolean(bool flag)
{
    MeetingDocumentJSON value;
    value.m_value = flag;
    return value;
}

MeetingDocumentJSON::Kind MeetingDocumentJSON::kind() const
{
    // The cases follow the order of the variant's alternatives: monostate, bool, double, QString,
    // Array, Object. Index 5 falls to the default, so reordering the variant's types would break
    // this mapping.
    switch (m_value.index()) {
    case 0: return Kind::null;
    case 1: return Kind::boolean;
    case 2: return Kind::number;
    case 3: return Kind::string;
    case 4: return Kind::array;
    default: return Kind::object;
    }
}

std::optional<double> MeetingDocumentJSON::numberValue() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    return std::nullopt;
}

std::optional<bool> MeetingDocumentJSON::boolValue() const
{
    if (const auto *flag = std::get_if<bool>(&m_value))
        return *flag;
    return std::nullopt;
}

const MeetingDocumentJSON *MeetingDocumentJSON::member(QStringView name) const
{
    const auto *members = objectValue();
    if (!members)
        return nullptr;
    for (const auto &[key, value] : *members)
        if (UnicodeText::canonicallyEqual(key, name))
            return &value;
    return nullptr;
}

bool MeetingDocumentJSON::operator==(const MeetingDocumentJSON &other) const
{
    if (m_value.index() != other.m_value.index())
        return false;
    if (const auto *text = stringValue())
        return UnicodeText::canonicallyEqual(*text, *other.stringValue());
    if (const auto *members = objectValue()) {
        const Object &others = *other.objectValue();
        if (members->size() != others.size())
            return false;
        // Both sides are sorted by canonical name with no repeats, so members pair up in order.
        for (size_t i = 0; i < members->size(); ++i)
            if (!UnicodeText::canonicallyEqual((*members)[i].first, others[i].first)
                || !((*members)[i].second == others[i].second))
                return false;
        return true;
    }
    // Null, Boolean, number and array values fall to the variant's own ==. Array elements compare
    // through this operator, so strings and objects nested in arrays are still compared
    // canonically; numbers compare as doubles.
    return m_value == other.m_value;
}

void MeetingDocumentJSON::writeJson(JsonWriter &writer) const
{
    switch (kind()) {
    case Kind::null:
        writer.nullValue();
        break;
    case Kind::boolean:
        writer.value(std::get<bool>(m_value));
        break;
    case Kind::number:
        writer.value(std::get<double>(m_value));
        break;
    case Kind::string:
        writer.value(std::get<QString>(m_value));
        break;
    case Kind::array:
        writer.beginArray();
        for (const MeetingDocumentJSON &element : std::get<Array>(m_value))
            element.writeJson(writer);
        writer.endArray();
        break;
    case Kind::object:
        writer.beginObject();
        for (const auto &[key, value] : std::get<Object>(m_value)) {
            const QByteArray utf8 = key.toUtf8();
            writer.key(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
            value.writeJson(writer);
        }
        writer.endObject();
        break;
    }
}

MeetingDocumentJSON MeetingDocumentJSON::fromJson(const JsonValue &value)
{
    using T = simdjson::dom::element_type;
    switch (value.type()) {
    case T::NULL_VALUE:
        return null();
    case T::BOOL:
        return boolean(value.toBool());
    // All integer kinds become doubles. Beyond 2^53 not every integer fits, so 9007199254740993
    // reads as 9007199254740992.
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
        return number(value.toDouble());
    case T::STRING:
        return string(value.toString());
    case T::ARRAY: {
        Array elements;
        const JsonArray array = value.toArray();
        elements.reserve(array.size());
        for (simdjson::dom::element element : array)
            elements.push_back(fromJson(JsonValue(element)));
        return MeetingDocumentJSON::array(std::move(elements));
    }
    case T::OBJECT: {
        Object members;
        const JsonObject object = value.toObject();
        members.reserve(object.size());
        // Members pass through object(), so repeated or canonically equal keys in the input keep
        // the last one, and the read order is not kept.
        for (const auto field : object)
            members.emplace_back(QString::fromUtf8(field.key.data(), static_cast<qsizetype>(field.key.size())),
                                 fromJson(JsonValue(field.value)));
        return MeetingDocumentJSON::object(std::move(members));
    }
    }
    // Reached only for an element type none of the cases above matches.
    throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                          QStringLiteral("The given data was not a valid JSON value."));
}
