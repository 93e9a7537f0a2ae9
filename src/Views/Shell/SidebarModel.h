#pragma once

#include "Models/Account.h"
#include "Models/CalendarSource.h"
#include "Models/MeetingRecord.h"
#include "Stores/MeetingCaptureState.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QUuid>

struct CalendarContext;

// What the sidebar shows, computed from the navigation state and the store; the widget only draws
// it and forwards clicks.
namespace SidebarModel {

struct Destination {
    QString title;
    QString symbol;
    // What a click opens: the calendar destination opens the calendar view used last.
    NavigationItem item = NavigationItem::week;
    bool isHighlighted = false;
    // The red dot of the meeting destination while a capture runs.
    bool showsRecordingDot = false;
};

// The four destinations above the scroll area, in order, then the settings destination below it.
QList<Destination> destinations(NavigationItem navigation, NavigationItem calendarNavigation, bool isCapturing = false);
Destination settingsDestination(NavigationItem navigation);

// What the scroll area holds for a section.
enum class SectionContent { settingsList, meetingHistory, calendars };
SectionContent sectionContent(NavigationItem navigation);

struct SettingsRow {
    SettingsSection section = SettingsSection::accounts;
    QString title;
    QString symbol;
    bool isSelected = false;
};
// Always all five panes, in order.
QList<SettingsRow> settingsRows(SettingsSection current);

struct CalendarRow {
    QUuid id;
    QString name;
    QString colorHex;
    bool isVisible = true;
    // "checkmark.square.fill" or "square".
    QString symbol;
    // "表示" or "非表示".
    QString accessibleValue;
};

struct AccountGroup {
    QUuid accountID;
    QString name;
    // "最終同期 " and how long ago, or "未同期".
    QString help;
    QList<CalendarRow> rows;
};

struct CalendarList {
    // Calendars of no account, drawn wholly in their colour, without a header.
    QList<CalendarRow> unassigned;
    // Every account in store order, also one without calendars. A calendar whose account is not
    // in the list is not shown.
    QList<AccountGroup> groups;
};

CalendarList calendarList(const QList<Account> &accounts, const QList<CalendarSource> &calendars, Date now,
                          const CalendarContext &calendar);

struct MeetingRow {
    QUuid id;
    // The display title ("無題の会議" for a blank one).
    QString title;
    // The start as "M月d日 H:mm" in Japanese.
    QString detail;
    // The red waveform of the record being transcribed.
    bool isActive = false;
    bool isSelected = false;

    bool operator==(const MeetingRow &) const = default;
};

struct MeetingHistory {
    // The "plus" button: only with a loaded history, no creation running and no capture.
    bool canCreate = false;
    // "会議のノートがここに並びます。" while there is no record.
    bool showsEmptyText = true;
    // Every record in the controller's order (newest first), neither sorted nor limited here.
    QList<MeetingRow> rows;

    bool operator==(const MeetingHistory &) const = default;
};

MeetingHistory meetingHistory(const QList<MeetingRecord> &records, const std::optional<QUuid> &selectedID,
                              const std::optional<QUuid> &activeID, bool historyLoaded, bool isCreatingMeeting,
                              MeetingCaptureState capture, const CalendarContext &calendar);

} // namespace SidebarModel
