/*
 * Builds the rule editor widget: a Row per rule, an add menu and a caption. Every user action asks
 * TagRuleEditorModel for a new list and hands it to edit(), which stores it, calls refresh() and
 * emits rulesEdited only when the list differs. refresh() keeps the existing rows when their ids
 * match the rules position for position; otherwise it replaces all of them. It then has each row
 * show its rule. Rows read the editor's m_rules and m_calendars at the moment each signal fires,
 * so every edit starts from the current list.
 */
#include "Views/Settings/TagRuleEditorView.h"

#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Settings/TagRuleEditorModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kKindPickerWidth = 130;

// Passed to the model as MakeID wherever a new rule id, or an id standing for no calendar, is
// needed.
QUuid randomID()
{
    return QUuid::createUuid();
}

} // namespace

// One rule: kind picker, value editor (calendar picker or title field) and remove button.
class TagRuleEditorView::Row final : public QWidget {
public:
    // The row is parented to the editor and its rule id never changes; a rule with another id
    // always gets a new Row from refresh().
    Row(TagRuleEditorView *editor, const QUuid &ruleID)
        : QWidget(editor)
        , m_ruleID(ruleID)
    {
        // The object name carries the id without braces, e.g. "tagRule-" followed by the bare id,
        // so a row can be found by its rule.
        setObjectName(QStringLiteral("tagRule-") + ruleID.toString(QUuid::WithoutBraces));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);

        m_kind = new QComboBox(this);
        m_kind->setObjectName(QStringLiteral("ruleKind"));
        m_kind->setAccessibleName(QStringLiteral("条件"));
        m_kind->addItem(QStringLiteral("タイトルに含む"));
        m_kind->addItem(QStringLiteral("カレンダー"));
        m_kind->setMinimumWidth(kKindPickerWidth);
        m_kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        layout->addWidget(m_kind);

        m_calendar = new QComboBox(this);
        m_calendar->setObjectName(QStringLiteral("ruleCalendar"));
        m_calendar->setAccessibleName(QStringLiteral("カレンダー"));
        m_calendar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(m_calendar, 1);

        m_text = new QLineEdit(this);
        m_text->setObjectName(QStringLiteral("ruleText"));
        m_text->setPlaceholderText(QStringLiteral("例: 定例、MTG"));
        layout->addWidget(m_text, 1);

        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("ruleRemove"));
        m_remove->setAutoRaise(true);
        m_remove->setIcon(SymbolIcon::make(QStringLiteral("minus.circle"), QColor(0xD9, 0x3F, 0x3F)));
        m_remove->setToolTip(QStringLiteral("ルールを削除"));
        m_remove->setAccessibleName(QStringLiteral("分類ルールを削除"));
        layout->addWidget(m_remove);

        // activated, not currentIndexChanged: choosing the kind a rule already has resets it too.
        connect(m_kind, &QComboBox::activated, this, [this, editor](int index) {
            // The index follows the order the items were added: 0 is the title item, 1 the
            // calendar item.
            const auto kind = index == 1 ? TagRuleEditorModel::ConditionKind::calendar
                                         : TagRuleEditorModel::ConditionKind::title;
            editor->edit(TagRuleEditorModel::settingKind(editor->m_rules, m_ruleID, kind, editor->m_calendars));
        });
        // Calendar entries are added in m_calendars order, so the index maps straight onto that
        // list. The bounds check drops an index that has no calendar, such as -1.
        connect(m_calendar, &QComboBox::activated, this, [this, editor](int index) {
            if (index >= 0 && index < editor->m_calendars.size())
                editor->edit(
                    TagRuleEditorModel::settingCalendar(editor->m_rules, m_ruleID, editor->m_calendars[index].id));
        });
        // textEdited fires only for user typing, not for the setText in showRule, so showing a
        // rule never turns back into an edit.
        connect(m_text, &QLineEdit::textEdited, this, [this, editor](const QString &text) {
            editor->edit(TagRuleEditorModel::settingTitleText(editor->m_rules, m_ruleID, text));
        });
        // Removing deletes this very row in refresh(), while the click is still being handled;
        // this is why refresh() only hides the row and defers its deletion.
        connect(m_remove, &QToolButton::clicked, this,
                [this, editor] { editor->edit(TagRuleEditorModel::removingRule(editor->m_rules, m_ruleID)); });
    }

    const QUuid &ruleID() const { return m_ruleID; }

    // Programmatic setCurrentIndex does not emit activated, so showing a rule here never triggers
    // an edit.
    void showRule(const TagRule &rule, const QList<CalendarSource> &calendars)
    {
        const bool isCalendar = TagRuleEditorModel::kind(rule) == TagRuleEditorModel::ConditionKind::calendar;
        m_kind->setCurrentIndex(isCalendar ? 1 : 0);
        // Only one value editor is visible at a time; the hidden one keeps its contents until the
        // next showRule.
        m_calendar->setVisible(isCalendar);
        m_text->setVisible(!isCalendar);
        if (isCalendar) {
            // Names are shown as they are; a calendar that is gone selects no entry.
            m_calendar->clear();
            int selected = -1;
            // The rule is a calendar rule on this branch, so this returns the stored id and
            // randomID is not used.
            const QUuid wanted = TagRuleEditorModel::calendarID(rule, calendars, randomID);
            for (qsizetype i = 0; i < calendars.size(); ++i) {
                m_calendar->addItem(calendars[i].name);
                if (calendars[i].id == wanted)
                    selected = static_cast<int>(i);
            }
            // An index of -1 leaves the picker with no selected entry, for a stored calendar that
            // is not in the list.
            m_calendar->setCurrentIndex(selected);
        } else {
            const QString text = TagRuleEditorModel::titleText(rule);
            // Setting the text unconditionally would move the cursor to the end and clear undo
            // history on every keystroke, because each edit refreshes all rows.
            if (m_text->text() != text)
                m_text->setText(text);
        }
    }

private:
    QUuid m_ruleID;
    QComboBox *m_kind = nullptr;
    QComboBox *m_calendar = nullptr;
    QLineEdit *m_text = nullptr;
    QToolButton *m_remove = nullptr;
};

TagRuleEditorView::TagRuleEditorView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tagRuleEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addRule"));
    m_addButton->setAutoRaise(true);
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setIcon(SymbolIcon::make(QStringLiteral("plus")));
    m_addButton->setText(QStringLiteral("ルールを追加"));
    // InstantPopup opens the menu on any click, so the button itself has no action of its own.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_addButton);
    m_addTitle = menu->addAction(QStringLiteral("タイトルに文字列を含む"));
    m_addCalendar = menu->addAction(QStringLiteral("カレンダーが一致"));
    m_addButton->setMenu(menu);
    connect(m_addTitle, &QAction::triggered, this,
            [this] { edit(TagRuleEditorModel::addingTitleRule(m_rules, randomID)); });
    connect(m_addCalendar, &QAction::triggered, this,
            [this] { edit(TagRuleEditorModel::addingCalendarRule(m_rules, m_calendars, randomID)); });
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);

    QLabel *caption
        = PaneStyle::plainLabel(QStringLiteral("新しい予定は保存時に、上から順に一致したルールで自動的にタグ付けされます。"), this);
    caption->setFont(ShellStyle::caption(caption->font()));
    caption->setWordWrap(true);
    PaneStyle::makeSecondary(caption);
    layout->addWidget(caption);
    // The first refresh disables the calendar action while there are still no calendars.
    refresh();
}

TagRuleEditorView::~TagRuleEditorView() = default;

QList<QWidget *> TagRuleEditorView::rows() const
{
    return QList<QWidget *>(m_rows.cbegin(), m_rows.cend());
}

void TagRuleEditorView::setRules(const QList<TagRule> &rules)
{
    // An equal list, such as the owner passing back the list just emitted, leaves the rows and
    // their focus untouched.
    if (m_rules == rules)
        return;
    m_rules = rules;
    refresh();
}

void TagRuleEditorView::setCalendars(const QList<CalendarSource> &calendars)
{
    if (m_calendars == calendars)
        return;
    // Rows are refreshed for new calendars so the pickers list them and reselect each rule's
    // calendar.
    m_calendars = calendars;
    refresh();
}

void TagRuleEditorView::edit(QList<TagRule> rules)
{
    // Compared before the move, since m_rules is replaced next.
    const bool changed = rules != m_rules;
    m_rules = std::move(rules);
    // Also after an edit that changed nothing: a kind picker that asked for the impossible shows
    // the rule's real kind again.
    refresh();
    if (changed)
        emit rulesEdited(m_rules);
}

void TagRuleEditorView::refresh()
{
    m_addCalendar->setEnabled(!m_calendars.isEmpty());
    // Rows are reused only if the ids match in order. For rows [A, B] and rules [A, B] they stay;
    // for rules [B] or [B, A] every row is rebuilt.
    bool sameRows = m_rows.size() == m_rules.size();
    for (qsizetype i = 0; sameRows && i < m_rules.size(); ++i)
        sameRows = m_rows[i]->ruleID() == m_rules[i].id;
    if (!sameRows) {
        // Each old row is detached from the layout before its deletion is deferred.
        for (Row *row : std::as_const(m_rows)) {
            m_rowsLayout->removeWidget(row);
            // The row may hold the button whose click led here.
            row->hide();
            row->deleteLater();
        }
        m_rows.clear();
        for (const TagRule &rule : std::as_const(m_rules)) {
            auto *row = new Row(this, rule.id);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // Runs on every refresh so reused rows pick up changed kinds, texts and calendars.
    for (qsizetype i = 0; i < m_rules.size(); ++i)
        m_rows[i]->showRule(m_rules[i], m_calendars);
}
