#pragma once

#include <QString>
#include <QUuid>

#include <variant>

class JsonWriter;
class JsonValue;

// What an event must satisfy for an auto-tagging rule to match: its title contains a text
// (ignoring case and diacritics, matched elsewhere), or it is created in a given calendar.
// Equality compares texts exactly.
class TagRuleCondition {
public:
    struct TitleContains {
        QString text;
        bool operator==(const TitleContains &) const = default;
    };
    struct CalendarEquals {
        QUuid calendarID;
        bool operator==(const CalendarEquals &) const = default;
    };

    TagRuleCondition() : m_value(TitleContains{}) {}
    static TagRuleCondition titleContains(QString text) { return TagRuleCondition(TitleContains{std::move(text)}); }
    static TagRuleCondition calendarEquals(QUuid calendarID) { return TagRuleCondition(CalendarEquals{calendarID}); }

    const TitleContains *asTitleContains() const { return std::get_if<TitleContains>(&m_value); }
    const CalendarEquals *asCalendarEquals() const { return std::get_if<CalendarEquals>(&m_value); }

    bool operator==(const TagRuleCondition &) const = default;

    // {"titleContains":{"_0":"text"}} or {"calendarEquals":{"_0":"UUID"}}
    void writeJson(JsonWriter &writer) const;
    static TagRuleCondition fromJson(const JsonValue &value);

private:
    template <typename T>
    explicit TagRuleCondition(T value) : m_value(std::move(value)) {}

    std::variant<TitleContains, CalendarEquals> m_value;
};

size_t qHash(const TagRuleCondition &condition, size_t seed = 0);

struct TagRule {
    QUuid id;
    TagRuleCondition condition;

    bool operator==(const TagRule &) const = default;

    void writeJson(JsonWriter &writer) const;
    static TagRule fromJson(const JsonValue &value);
};

size_t qHash(const TagRule &rule, size_t seed = 0);
