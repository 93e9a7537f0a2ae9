#pragma once

#include "Models/CalendarSource.h"
#include "Models/TagRule.h"

#include <QList>
#include <QUuid>

#include <functional>

// The edits of the tag rule editor as functions from the rule list to the new list. Rules are
// found by id; nothing is validated (an empty text or a calendar that no longer exists is kept
// as it is). An edit that cannot be made (a calendar rule without calendars) returns the list
// unchanged.
namespace TagRuleEditorModel {

enum class ConditionKind { title, calendar };

using MakeID = std::function<QUuid()>;

// A new rule at the end: a title rule with the empty text, or a calendar rule with the first calendar.
QList<TagRule> addingTitleRule(QList<TagRule> rules, const MakeID &makeID);
QList<TagRule> addingCalendarRule(QList<TagRule> rules, const QList<CalendarSource> &calendars,
                                  const MakeID &makeID);
// Every rule with the id removed; the others keep their order.
QList<TagRule> removingRule(QList<TagRule> rules, const QUuid &ruleID);

ConditionKind kind(const TagRule &rule);
// Writing a kind always resets the value, also to the kind the rule has: the empty text, or the
// first calendar (without calendars a calendar kind leaves the rule as it is).
QList<TagRule> settingKind(QList<TagRule> rules, const QUuid &ruleID, ConditionKind kind,
                           const QList<CalendarSource> &calendars);

// The text of a title rule; the empty text for a calendar rule.
QString titleText(const TagRule &rule);
// The text exactly as typed becomes a title condition.
QList<TagRule> settingTitleText(QList<TagRule> rules, const QUuid &ruleID, const QString &text);

// The calendar of a calendar rule as stored (also one that is not in the list); for a title rule
// the first calendar, or a new random id when there is none.
QUuid calendarID(const TagRule &rule, const QList<CalendarSource> &calendars, const MakeID &makeID);
QList<TagRule> settingCalendar(QList<TagRule> rules, const QUuid &ruleID, const QUuid &calendarID);

} // namespace TagRuleEditorModel
