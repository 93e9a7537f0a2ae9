/*
 * Turns one calendar event into what the event detail view shows: a colour, title and kind line, a
 * list of icon rows, guests with their replies and which actions apply. make gathers the rows in a
 * fixed order and stops before guests and actions for generated busy blocks. The static helpers
 * serve the view later: mailLink builds a mailto link to the guests, and replyDraft builds an edit
 * of the event that changes only the user's own reply, found by the account's email among the
 * guests.
 */
#include "Views/EventSheets/EventDetailModel.h"

#include "Models/MeetingSchedule.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/Theme.h"
#include "Views/AISchedules/AIScheduleDetailModel.h"
#include "Views/Parts/EventTitlePresentation.h"
#include "Views/Parts/OutsideText.h"

#include <QStringList>

#include <algorithm>

namespace {

QString replyText(GuestStatus status)
{
    switch (status) {
    case GuestStatus::accepted:
        return QStringLiteral("参加");
    case GuestStatus::tentative:
        return QStringLiteral("未定");
    case GuestStatus::declined:
        return QStringLiteral("不参加");
    case GuestStatus::pending:
        break;
    }
    return QStringLiteral("未回答");
}

QString visibilityText(EventVisibility visibility)
{
    switch (visibility) {
    case EventVisibility::normal:
        return QStringLiteral("公開範囲：標準");
    case EventVisibility::privateTitle:
        return QStringLiteral("公開範囲：タイトルのみ非公開");
    case EventVisibility::privateDetails:
        break;
    }
    return QStringLiteral("公開範囲：詳細を非公開");
}

// Every character but the unreserved ones percent-encoded, as a value inside a link.
QByteArray encoded(const QString &text)
{
    // Nothing is left out of the encoding, so "@", ",", "?" and "&" in a name or title stay data
    // and are never read as separators of the link.
    return QUrl::toPercentEncoding(text);
}

// An address encoded around its last "@", which separates the local part from the domain.
QByteArray encodedAddress(const QString &address)
{
    // With no "@" the whole text is encoded as one part. Example: for a@b@c the local part is a@b,
    // encoded a%40b, and the domain is c.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return encoded(address);
    return encoded(address.left(at)) + '@' + encoded(address.mid(at + 1));
}

} // namespace

EventDetailModel EventDetailModel::make(const CalendarEvent &event, const QList<CalendarEvent> &events,
    const QList<CalendarSource> &calendars, const QList<Account> &accounts, const QList<Tag> &tags,
    const CalendarContext &calendar)
{
    EventDetailModel model;
    // The accent colour stays when no calendar matches the event's calendar id.
    model.calendarColor = ZodaduZodov::accent();
    for (const CalendarSource &source : calendars) {
        if (source.id == event.calendarID) {
            model.calendarColor = Color::fromHex(source.colorHex);
            break;
        }
    }
    model.title = EventTitlePresentation::title(event);
    model.isTask = event.kind == EventKind::task;
    model.isCompleted = event.isCompleted;
    // Only completed tasks are struck through; a completed event is not.
    model.isStruckThrough = model.isTask && event.isCompleted;
    model.isOrphanedBusyBlock = event.isGeneratedBusyBlock;
    if (event.isGeneratedBusyBlock)
        model.kindLine = QStringLiteral("自動管理ブロック");
    else if (model.isTask)
        model.kindLine = QStringLiteral("タスク");
    else
        model.kindLine = event.availability == Availability::busy ? QStringLiteral("予定あり") : QStringLiteral("空き時間");

    // Rows keep a fixed order: time, recurrence, calendars, tag, then location, notes and the Meet
    // notice when present, then notifications and visibility.
    model.rows.append({QStringLiteral("clock"),
        SorvelDateFormatting::eventInterval(event.start, event.end, event.isAllDay, calendar), std::nullopt});
    model.rows.append({QStringLiteral("repeat"), AIScheduleDetailModel::recurrenceText(event.recurrence), std::nullopt});
    model.rows.append({QStringLiteral("calendar"), calendarNames(event, events, calendars), std::nullopt});
    const Tag *tag = nullptr;
    if (event.tagID) {
        for (const Tag &candidate : tags) {
            if (candidate.id == *event.tagID) {
                tag = &candidate;
                break;
            }
        }
    }
    // A tag id matching no listed tag reads the same as no tag.
    if (tag)
        model.rows.append({QStringLiteral("tag.fill"), tag->name, Color::fromHex(tag->colorHex)});
    else
        model.rows.append({QStringLiteral("tag"), QStringLiteral("タグなし"), std::nullopt});
    if (!event.location.isEmpty())
        model.rows.append({QStringLiteral("mappin.and.ellipse"), event.location, std::nullopt});
    if (!event.notes.isEmpty())
        model.rows.append(
            {QStringLiteral("note.text"), OutsideText::shownPart(event.notes, notesUnits), std::nullopt, notesLines});
    // Only the placeholder link gets this notice; any link goes through MeetingSchedule::safeURL
    // into joinURL below.
    if (event.meetURL == CalendarEvent::pendingMeetURL())
        model.rows.append(
            {QStringLiteral("video"), QStringLiteral("MeetリンクはGoogleとの同期後に表示されます"), std::nullopt});
    model.rows.append({QStringLiteral("bell"), notificationText(event.notifications), std::nullopt});
    model.rows.append({QStringLiteral("eye"), visibilityText(event.visibility), std::nullopt});

    // Generated busy blocks stop here: no guests, actions, join link or mail.
    if (event.isGeneratedBusyBlock)
        return model;

    for (const Guest &guest : event.guests)
        model.guests.append({guest.id, guest.name, guest.email, replyText(guest.status)});
    // Events of the CalendarSource::sorvel() calendar count as local and show actions and meeting
    // notes even with no link or guests.
    const bool isLocal = event.calendarID == CalendarSource::sorvel().id;
    model.showsActions = event.meetURL.has_value() || !event.guests.isEmpty() || isLocal;
    model.joinURL = MeetingSchedule::safeURL(event.meetURL);
    model.showsMeetingNote = model.joinURL.has_value() || isLocal;
    model.showsMail = std::any_of(
        event.guests.cbegin(), event.guests.cend(), [](const Guest &guest) { return !guest.email.isEmpty(); });
    model.selfGuest = userGuest(event, calendars, accounts);
    return model;
}

QString EventDetailModel::notificationText(const QList<int> &minutes)
{
    // An empty list reads as no notification; otherwise parts are joined in the given order, e.g.
    // {10, 60, 90} gives 10分前、1時間前、90分前.
    if (minutes.isEmpty())
        return QStringLiteral("通知なし");
    QStringList parts;
    for (const int m : minutes)
        // Whole hours read as hours; anything else (90 minutes too) stays in minutes.
        parts.append(m >= 60 && m % 60 == 0 ? QString::number(m / 60) + QStringLiteral("時間前")
                                            : QString::number(m) + QStringLiteral("分前"));
    return parts.join(QStringLiteral("、"));
}

QList<QUuid> EventDetailModel::groupCalendarIDs(const CalendarEvent &event, const QList<CalendarEvent> &events)
{
    QList<QUuid> ids;
    // Events match on groupID alone, so the event itself counts when it is in the list; generated
    // busy blocks are skipped and repeated ids kept.
    for (const CalendarEvent &candidate : events)
        if (candidate.groupID == event.groupID && !candidate.isGeneratedBusyBlock)
            ids.append(candidate.calendarID);
    return ids;
}

QString EventDetailModel::calendarNames(
    const CalendarEvent &event, const QList<CalendarEvent> &events, const QList<CalendarSource> &calendars)
{
    QList<QUuid> ids = groupCalendarIDs(event, events);
    // A busy block is left out of its own group, so it falls back to its own calendar.
    if (ids.isEmpty() && event.isGeneratedBusyBlock)
        ids.append(event.calendarID);
    QStringList names;
    QList<QUuid> kept;
    // Names follow the order of calendars, each once, though an id may occur several times in the
    // group.
    for (const CalendarSource &source : calendars) {
        if (ids.contains(source.id) && !kept.contains(source.id)) {
            kept.append(source.id);
            names.append(source.name);
        }
    }
    // Ids of unlisted calendars are dropped; with none left, the unknown-calendar text shows.
    return names.isEmpty() ? QStringLiteral("不明なカレンダー") : names.join(QStringLiteral("、"));
}

std::optional<Guest> EventDetailModel::userGuest(
    const CalendarEvent &event, const QList<CalendarSource> &calendars, const QList<Account> &accounts)
{
    const auto source = std::find_if(calendars.cbegin(), calendars.cend(),
        [&event](const CalendarSource &c) { return c.id == event.calendarID; });
    // The user is found only through the account of the event's calendar; no account or an account
    // without an email gives none.
    if (source == calendars.cend() || !source->accountID)
        return std::nullopt;
    const auto account = std::find_if(accounts.cbegin(), accounts.cend(),
        [&source](const Account &a) { return a.id == *source->accountID; });
    if (account == accounts.cend() || account->email.isEmpty())
        return std::nullopt;
    for (const Guest &guest : event.guests)
        if (guest.email.compare(account->email, Qt::CaseInsensitive) == 0)
            return guest;
    return std::nullopt;
}

std::optional<QUrl> EventDetailModel::mailLink(const CalendarEvent &event)
{
    QList<QByteArray> addresses;
    for (const Guest &guest : event.guests)
        if (!guest.email.isEmpty())
            addresses.append(encodedAddress(guest.email));
    if (addresses.isEmpty())
        return std::nullopt;
    QByteArray text = "mailto:";
    // Addresses are joined by unencoded commas, the separator of mailto recipients.
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (i > 0)
            text += ',';
        text += addresses[i];
    }
    text += "?subject=" + encoded(event.title);
    // StrictMode makes a malformed link come back invalid, and then no link is offered.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<EventDraft> EventDetailModel::replyDraft(const CalendarEvent &event, const QList<CalendarEvent> &events,
    const QList<CalendarSource> &calendars, const QList<Account> &accounts, GuestStatus status,
    const CalendarContext &calendar)
{
    const std::optional<Guest> self = userGuest(event, calendars, accounts);
    // No draft when the user is no guest or the reply would not change.
    if (!self || self->status == status)
        return std::nullopt;
    // Built from the event together with the calendar ids of its group.
    EventDraft draft(event, groupCalendarIDs(event, events), calendar);
    for (Guest &guest : draft.guests)
        if (guest.id == self->id)
            guest.status = status;
    return draft;
}
