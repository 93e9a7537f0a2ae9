#pragma once

#include "Models/Account.h"
#include "Models/CalendarSource.h"

#include <QList>
#include <QUuid>

// The destination calendars of the event editor: calendars of no account first, then every
// account with its calendars (hidden calendars are offered too). The selection is an ordered list
// of calendar ids that the picker edits but does not own.
namespace CalendarPickerModel {

struct AccountGroup {
    Account account;
    // In the given calendar order; may be empty.
    QList<CalendarSource> calendars;
};

struct Groups {
    QList<CalendarSource> unassigned;
    // One per account in the given order. A calendar whose account is not listed is in no group.
    QList<AccountGroup> accounts;
};

Groups groups(const QList<Account> &accounts, const QList<CalendarSource> &calendars);

bool isSelected(const QList<QUuid> &selection, const QUuid &calendarID);

// Checking appends the id once at the end; unchecking removes every occurrence. The order of the
// other ids, also ids of calendars not shown, is kept.
QList<QUuid> toggled(QList<QUuid> selection, const QUuid &calendarID, bool checked);

} // namespace CalendarPickerModel
