#pragma once

#include "Models/AppPreferences.h"
#include "Views/Settings/CalendarPreferencesModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppStore;
class QAbstractButton;
class QCheckBox;
class QVBoxLayout;

// The group "表示と空き時間" of the account settings: duplicate merging, cross-account
// availability, automatic busy blocks, their scope and custom targets. It keeps no copy of the
// preferences: every control shows the store's value, and every change is one write under the
// store's persistence transaction that applies the change to the preferences current at that
// moment, so quick changes to different settings never undo each other.
class CalendarPreferencesSection final : public QWidget {
    Q_OBJECT

public:
    using Change = std::function<AppPreferences(AppPreferences)>;

    explicit CalendarPreferencesSection(AppStore &store, QWidget *parent = nullptr);
    ~CalendarPreferencesSection() override;

    // Waits for the transaction (not cancellable), reads the preferences, applies the change,
    // saves through the store and releases. A failure is the store's message and retry.
    static QCoro::Task<void> write(QPointer<AppStore> store, Change change);

    // For tests.
    QCheckBox *toggle(CalendarPreferencesModel::Toggle toggle) const;
    QWidget *scopePicker() const { return m_scopePicker; }
    QAbstractButton *scopeButton(BusyBlockScope scope) const;
    QWidget *customTargets() const { return m_customTargets; }
    QList<QCheckBox *> customTargetBoxes() const { return m_customBoxes; }

private:
    void change(Change change);
    void refresh();

    QPointer<AppStore> m_store;
    QList<QCheckBox *> m_toggles;
    QWidget *m_scopePicker = nullptr;
    QList<QAbstractButton *> m_scopeButtons;
    QWidget *m_customTargets = nullptr;
    QVBoxLayout *m_customLayout = nullptr;
    QList<QCheckBox *> m_customBoxes;
    QList<std::pair<CalendarSource, bool>> m_shownTargets;
};
