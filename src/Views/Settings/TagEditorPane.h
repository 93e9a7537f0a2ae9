#pragma once

#include "Models/CalendarSource.h"
#include "Models/Tag.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TagRuleEditorView;

// The form of one tag: name, colour, weekly target and its warning, and the auto-tagging rules.
// It edits only the working copy it is given and announces every change as the whole new tag;
// saving, deleting and moving are requested from its owner.
class TagEditorPane final : public QWidget {
    Q_OBJECT

public:
    explicit TagEditorPane(QWidget *parent = nullptr);
    ~TagEditorPane() override;

    // Controls are updated in place, so a change coming back from the owner keeps typing going.
    void setDraft(const Tag &draft, bool isCreating);
    void setCalendars(const QList<CalendarSource> &calendars);
    void setCanSave(bool canSave);
    void setCanMove(bool up, bool down);
    const Tag &draft() const { return m_draft; }
    // Puts the keyboard focus into the name field.
    void focusName();

    // For tests.
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *nameField() const { return m_name; }
    QList<QAbstractButton *> swatches() const { return m_swatches; }
    QCheckBox *targetToggle() const { return m_targetToggle; }
    QSpinBox *targetStepper() const { return m_stepper; }
    QCheckBox *warningToggle() const { return m_warningToggle; }
    TagRuleEditorView *ruleEditor() const { return m_rules; }
    QToolButton *moveUpButton() const { return m_moveUp; }
    QToolButton *moveDownButton() const { return m_moveDown; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *saveButton() const { return m_save; }

signals:
    void draftEdited(const Tag &draft);
    void saveRequested();
    void deleteRequested();
    void moveUpRequested();
    void moveDownRequested();

private:
    void edit(Tag draft);
    void refresh();

    Tag m_draft;
    bool m_isCreating = false;

    QLabel *m_title = nullptr;
    QToolButton *m_moveUp = nullptr;
    QToolButton *m_moveDown = nullptr;
    QLineEdit *m_name = nullptr;
    QList<QAbstractButton *> m_swatches;
    QCheckBox *m_targetToggle = nullptr;
    QWidget *m_stepperRow = nullptr;
    QSpinBox *m_stepper = nullptr;
    QCheckBox *m_warningToggle = nullptr;
    TagRuleEditorView *m_rules = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_save = nullptr;
};
