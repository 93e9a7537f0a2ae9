/*
 * Pure functions that turn navigation state and store data into the rows the sidebar draws:
 * destinations, settings panes, calendars grouped by account, and meeting history. None of them
 * keeps state, except meetingHistory. meetingHistory holds a thread-local cache of formatted start
 * dates, because it runs again on every note change.
 */
#include "Views/Shell/SidebarModel.h"

#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/Settings/SettingsPages.h"

#include <QHash>

namespace SidebarModel {

namespace {

bool isCalendarSection(NavigationItem item)
{
    // Week and month both count as the calendar section, so the calendar destination is
    // highlighted in either view.
    return item == NavigationItem::week || item == NavigationItem::month;
}

CalendarRow row(const CalendarSource &source)
{
    CalendarRow result;
    result.id = source.id;
    result.name = source.name;
    result.colorHex = source.colorHex;
    result.isVisible = source.isVisible;
    // The symbol and the accessible value are both derived from visibility, so they always agree
    // with isVisible.
    result.symbol = source.isVisible ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
    result.accessibleValue = source.isVisible ? QStringLiteral("表示") : QStringLiteral("非表示");
    return result;
}

} // namespace

QList<Destination> destinations(NavigationItem navigation, NavigationItem calendarNavigation, bool isCapturing)
{
    return {
        {QStringLiteral("カレンダー"), QStringLiteral("calendar"), calendarNavigation, isCalendarSection(navigation),
         false},
        {QStringLiteral("会議ノート"), QStringLiteral("text.bubble"), NavigationItem::meetings,
         navigation == NavigationItem::meetings, isCapturing},
        {QStringLiteral("検索"), QStringLiteral("magnifyingglass"), NavigationItem::search,
         navigation == NavigationItem::search, false},
        {QStringLiteral("時間レポート"), QStringLiteral("chart.bar.xaxis"), NavigationItem::report,
         navigation == NavigationItem::report, false},
    };
}

Destination settingsDestination(NavigationItem navigation)
{
    return {QStringLiteral("設定"), QStringLiteral("gearshape"), NavigationItem::settings,
            navigation == NavigationItem::settings, false};
}

SectionContent sectionContent(NavigationItem navigation)
{
    if (navigation == NavigationItem::settings)
        return SectionContent::settingsList;
    if (navigation == NavigationItem::meetings)
        return SectionContent::meetingHistory;
    // Every other section, including search and report, shows the calendar list.
    return SectionContent::calendars;
}

QList<SettingsRow> settingsRows(SettingsSection current)
{
    QList<SettingsRow> rows;
    // One row per SettingsSection value in allCases order; only the current one is marked
    // selected.
    for (SettingsSection section : allCases<SettingsSection>()) {
        const SettingsPage page = SettingsPage::of(section);
        rows.append({section, page.title, page.symbol, section == current});
    }
    return rows;
}

CalendarList calendarList(const QList<Account> &accounts, const QList<CalendarSource> &calendars, Date now,
                          const CalendarContext &calendar)
{
    CalendarList list;
    QHash<QUuid, QList<CalendarRow>> rowsOfAccount;
    for (const CalendarSource &source : calendars) {
        // Calendars are grouped by account first, so each account below needs one hash lookup. A
        // calendar whose account is missing from accounts is grouped here but never read back.
        if (source.accountID)
            rowsOfAccount[*source.accountID].append(row(source));
        else
            list.unassigned.append(row(source));
    }
    list.groups.reserve(accounts.size());
    for (const Account &account : accounts) {
        AccountGroup group;
        group.accountID = account.id;
        group.name = account.name;
        group.help = account.lastSync
            ? QStringLiteral("最終同期 ") + SorvelDateFormatting::relative(*account.lastSync, now, calendar)
            : QStringLiteral("未同期");
        // value() returns an empty list for an account without calendars, so its group is still
        // listed.
        group.rows = rowsOfAccount.value(account.id);
        list.groups.append(std::move(group));
    }
    return list;
}

MeetingHistory meetingHistory(const QList<MeetingRecord> &records, const std::optional<QUuid> &selectedID,
                              const std::optional<QUuid> &activeID, bool historyLoaded, bool isCreatingMeeting,
                              MeetingCaptureState capture, const CalendarContext &calendar)
{
    MeetingHistory history;
    // Creating a meeting needs a loaded history, no creation already running and an idle capture.
    history.canCreate = historyLoaded && !isCreatingMeeting && capture == MeetingCaptureState::idle;
    history.showsEmptyText = records.isEmpty();
    history.rows.reserve(records.size());
    // The history is worked out again on every change of any note (every utterance of a meeting
    // being recorded); formatting a date is most of the work for a row, and the dates rarely change.
    thread_local QHash<QPair<double, QByteArray>, QString> dates;
    const QByteArray zone = calendar.timeZone.id();
    // Bounds the cache: with 10 records it is emptied once it holds more than 84 entries, and the
    // current records refill it in this loop.
    if (dates.size() > 2 * records.size() + 64)
        dates.clear();
    for (const MeetingRecord &record : records) {
        // The key includes the time-zone id, so a change of zone formats the dates again instead
        // of reusing the old text.
        const QPair<double, QByteArray> key(record.start.timeIntervalSince1970(), zone);
        auto date = dates.constFind(key);
        if (date == dates.cend())
            date = dates.insert(key, SorvelDateFormatting::formatTemplate(record.start, u"MMMdjmm", calendar));
        // An empty optional never equals a record's id, so no row is active or selected without an
        // id.
        history.rows.append({record.id, record.displayTitle(), *date, activeID == record.id, selectedID == record.id});
    }
    return history;
}

} // namespace SidebarModel
