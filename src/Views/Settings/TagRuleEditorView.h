#pragma once

#include "Models/CalendarSource.h"
#include "Models/TagRule.h"

#include <QList>
#include <QWidget>

class QAction;
class QToolButton;
class QVBoxLayout;

// The ordered auto-tagging rules of one tag: a row per rule with its kind (title contains, or
// calendar), its value and a remove button; a menu that adds a rule at the end; and a caption
// that explains the order. It keeps nothing of its own: every edit is announced as the whole new
// rule list, and the owner decides when the tag is saved.
class TagRuleEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit TagRuleEditorView(QWidget *parent = nullptr);
    ~TagRuleEditorView() override;

    // Rows whose rules keep their ids and kinds are updated in place, so typing keeps its focus.
    void setRules(const QList<TagRule> &rules);
    // The calendars a rule can name, in the order offered.
    void setCalendars(const QList<CalendarSource> &calendars);
    const QList<TagRule> &rules() const { return m_rules; }

    // For tests.
    QToolButton *addButton() const { return m_addButton; }
    QAction *addTitleRuleAction() const { return m_addTitle; }
    QAction *addCalendarRuleAction() const { return m_addCalendar; }
    QList<QWidget *> rows() const;

signals:
    void rulesEdited(const QList<TagRule> &rules);

private:
    class Row;

    void edit(QList<TagRule> rules);
    void refresh();

    QList<TagRule> m_rules;
    QList<CalendarSource> m_calendars;
    QList<Row *> m_rows;
    QVBoxLayout *m_rowsLayout = nullptr;
    QToolButton *m_addButton = nullptr;
    QAction *m_addTitle = nullptr;
    QAction *m_addCalendar = nullptr;
};
