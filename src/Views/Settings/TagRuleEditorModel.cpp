/*
 * Implements the rule editor's edits as pure functions: each takes the rule list by value, changes
 * that copy and returns it, so the caller can compare the result with the list it had to learn
 * whether anything changed. Rules are found by id. The readers kind, titleText and calendarID look
 * at the condition through asTitleContains and asCalendarEquals. Each setter funnels into
 * replacingCondition with a freshly built condition.
 */
#include "Views/Settings/TagRuleEditorModel.h"

namespace TagRuleEditorModel {

namespace {

// Every rule carrying the id gets the new condition. An id that matches nothing returns a list
// equal to the one given, which the view then treats as no change.
QList<TagRule> replacingCondition(QList<TagRule> rules, const QUuid &ruleID, const TagRuleCondition &condition)
{
    for (TagRule &rule : rules)
        if (rule.id == ruleID)
            rule.condition = condition;
    return rules;
}

} // namespace

QList<TagRule> addingTitleRule(QList<TagRule> rules, const MakeID &makeID)
{
    // The new rule goes last, and makeID is called once for its id.
    rules.append(TagRule{makeID(), TagRuleCondition::titleContains(QString())});
    return rules;
}

QList<TagRule> addingCalendarRule(QList<TagRule> rules, const QList<CalendarSource> &calendars, const MakeID &makeID)
{
    // Without calendars there is nothing a calendar rule could name, so no rule is added.
    if (calendars.isEmpty())
        return rules;
    rules.append(TagRule{makeID(), TagRuleCondition::calendarEquals(calendars.front().id)});
    return rules;
}

QList<TagRule> removingRule(QList<TagRule> rules, const QUuid &ruleID)
{
    rules.removeIf([&](const TagRule &rule) { return rule.id == ruleID; });
    return rules;
}

ConditionKind kind(const TagRule &rule)
{
    // Any condition that is not calendarEquals counts as a title condition.
    return rule.condition.asCalendarEquals() ? ConditionKind::calendar : ConditionKind::title;
}

QList<TagRule> settingKind(QList<TagRule> rules, const QUuid &ruleID, ConditionKind kind,
                           const QList<CalendarSource> &calendars)
{
    if (kind == ConditionKind::title)
        return replacingCondition(std::move(rules), ruleID, TagRuleCondition::titleContains(QString()));
    // A calendar kind needs a calendar to start from, so without calendars the rule keeps its
    // current condition.
    if (calendars.isEmpty())
        return rules;
    return replacingCondition(std::move(rules), ruleID, TagRuleCondition::calendarEquals(calendars.front().id));
}

QString titleText(const TagRule &rule)
{
    const auto *title = rule.condition.asTitleContains();
    return title ? title->text : QString();
}

QList<TagRule> settingTitleText(QList<TagRule> rules, const QUuid &ruleID, const QString &text)
{
    return replacingCondition(std::move(rules), ruleID, TagRuleCondition::titleContains(text));
}

QUuid calendarID(const TagRule &rule, const QList<CalendarSource> &calendars, const MakeID &makeID)
{
    if (const auto *calendar = rule.condition.asCalendarEquals())
        return calendar->calendarID;
    // makeID is called only for a rule that is not a calendar rule while the calendar list is
    // empty.
    return calendars.isEmpty() ? makeID() : calendars.front().id;
}

QList<TagRule> settingCalendar(QList<TagRule> rules, const QUuid &ruleID, const QUuid &calendarID)
{
    return replacingCondition(std::move(rules), ruleID, TagRuleCondition::calendarEquals(calendarID));
}

} // namespace TagRuleEditorModel
