#pragma once

#include "Support/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

struct Account;
struct CalendarEvent;
struct CalendarSource;

// Ties calendar events to meeting notes: which links may be opened, the key of one occurrence of
// a meeting, and the meetings whose notes are due to open by themselves. Pure functions.
namespace MeetingSchedule {

// A meeting may be due from its start until this many seconds later (never after its end).
inline constexpr double kDueWindow = 120;

// The link unchanged when its scheme is https (any letter case), it has a host and it carries
// no user name or password; none otherwise.
std::optional<QUrl> safeURL(const std::optional<QUrl> &url);

// The occurrence key stored in a meeting record and compared as exact text. Events of the
// built-in calendar: their id in upper case. Others: the external id when present and not empty,
// else the group id in upper case, then "|" and the start in seconds since 1970 as the shortest
// plain decimal that reads back exactly, always with a fraction ("…|1700000000.0").
QString key(const CalendarEvent &event);

// The timed events with an acceptable link on a visible calendar of a connected account that
// started at most kDueWindow s before now and have not ended, not declined by the account's
// owner, one per occurrence key and none whose key is in presented. Ordered by start, then by
// upper-case id text.
QList<CalendarEvent> due(const QList<CalendarEvent> &events, const QList<CalendarSource> &calendars,
    const QList<Account> &accounts, Date now, const QSet<QString> &presented);

} // namespace MeetingSchedule
