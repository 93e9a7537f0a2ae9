#pragma once

#include "Models/Account.h"
#include "Models/CalendarSource.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QCheckBox;
class QVBoxLayout;

// Checkboxes for the destination calendars of an event: the heading "作成先カレンダー", the calendars
// of no account, then each account's header with its calendars. It keeps no selection of its own:
// it reads and writes the creator's list through the two functions it is given, in the same turn
// as the click.
class CalendarPickerView final : public QWidget {
    Q_OBJECT

public:
    struct Selection {
        std::function<QList<QUuid>()> get;
        std::function<void(QList<QUuid>)> set;
    };

    CalendarPickerView(Selection selection, QWidget *parent = nullptr);
    ~CalendarPickerView() override;

    // Rebuilds the rows when the lists differ from the shown ones, then reflects the selection.
    void setContent(const QList<Account> &accounts, const QList<CalendarSource> &calendars);
    // Re-reads the selection into the checkboxes.
    void refreshSelection();

    // The checkbox of a calendar, or nothing when it is not shown.
    QCheckBox *checkBox(const QUuid &calendarID) const;

private:
    void rebuild();

    Selection m_selection;
    QList<Account> m_accounts;
    QList<CalendarSource> m_calendars;
    bool m_built = false;
    QVBoxLayout *m_rows = nullptr;
    QList<std::pair<QUuid, QCheckBox *>> m_boxes;
};
