/*
 * Groups calendars under their accounts for the picker and edits a selection list of ids it does
 * not own.
 */
#include "Views/EventSheets/CalendarPickerModel.h"

namespace CalendarPickerModel {

Groups groups(const QList<Account> &accounts, const QList<CalendarSource> &calendars)
{
    Groups result;
    for (const CalendarSource &calendar : calendars)
        if (!calendar.accountID)
            result.unassigned.append(calendar);
    for (const Account &account : accounts) {
        AccountGroup group {account, {}};
        for (const CalendarSource &calendar : calendars)
            if (calendar.accountID == account.id)
                group.calendars.append(calendar);
        result.accounts.append(std::move(group));
    }
    return result;
}

bool isSelected(const QList<QUuid> &selection, const QUuid &calendarID)
{
    return selection.contains(calendarID);
}

// Taken by value and returned changed, so the caller decides whether to store it.
QList<QUuid> toggled(QList<QUuid> selection, const QUuid &calendarID, bool checked)
{
    if (checked) {
        if (!selection.contains(calendarID))
            selection.append(calendarID);
    } else {
        selection.removeAll(calendarID);
    }
    return selection;
}

} // namespace CalendarPickerModel
