#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

class JsonValue;
class JsonWriter;

// One JSON value of a document body. Numbers are doubles (their text form is not kept), object
// members are kept sorted by name (their order is not kept), and texts and member names compare
// under canonical equivalence.
class MeetingDocumentJSON {
public:
    enum class Kind { object, array, string, number, boolean, null };
    using Member = std::pair<QString, MeetingDocumentJSON>;
    using Object = std::vector<Member>;
    using Array = std::vector<MeetingDocumentJSON>;

    MeetingDocumentJSON() = default;  // null

    // Members with canonically equal names keep the last one.
    static MeetingDocumentJSON object(Object members);
    static MeetingDocumentJSON array(Array elements);
    static MeetingDocumentJSON string(QString text);
    static MeetingDocumentJSON number(double value);
    static MeetingDocumentJSON boolean(bool value);
    static MeetingDocumentJSON null() { return {}; }

    Kind kind() const;
    const Object *objectValue() const { return std::get_if<Object>(&m_value); }
    const Array *arrayValue() const { return std::get_if<Array>(&m_value); }
    const QString *stringValue() const { return std::get_if<QString>(&m_value); }
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    // The member of an object with a canonically equal name, or nullptr.
    const MeetingDocumentJSON *member(QStringView name) const;

    bool operator==(const MeetingDocumentJSON &other) const;

    void writeJson(JsonWriter &writer) const;
    // Reads any JSON value: null, then Boolean, number, string, array, object.
    static MeetingDocumentJSON fromJson(const JsonValue &value);

private:
    std::variant<std::monostate, bool, double, QString, Array, Object> m_value;
};
