#pragma once

#include "Models/Account.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Models/EventDraft.h"
#include "Models/Guest.h"
#include "Models/Tag.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct CalendarContext;

// What the event detail view shows of one event, derived afresh from the event and the store's
// lists: the header, the detail rows, the guests, the external actions and the reply controls.
struct EventDetailModel {
    // The lines of the title, and of each row's text, that the view shows at most. A place or notes
    // from outside may be of any length: what lies beyond is cut with "…" and never laid out.
    static constexpr int titleLines = 2;
    static constexpr int rowLines = 12;
    static constexpr int notesLines = 100;
    // Of the notes, no more than about what their lines hold of Japanese text is laid out and
    // painted: a hundred lines of the narrowest characters would be thousands of words.
    static constexpr qsizetype notesUnits = 2048;

    struct Row {
        QString symbol;
        QString text;
        // Absent: the secondary colour.
        std::optional<QColor> tint;
        int maxLines = rowLines;

        bool operator==(const Row &) const = default;
    };

    struct GuestRow {
        QUuid id;
        QString name;
        // Empty when the guest has no address (the line is then left out).
        QString email;
        // "参加", "未定", "不参加" or "未回答".
        QString reply;

        bool operator==(const GuestRow &) const = default;
    };

    QColor calendarColor;
    QString title;
    bool isStruckThrough = false;
    // "自動管理ブロック", "タスク", "予定あり" or "空き時間".
    QString kindLine;
    // A generated busy block whose source is gone: no edit, delete, guests, actions or replies.
    bool isOrphanedBusyBlock = false;
    QList<Row> rows;
    QList<GuestRow> guests;
    bool showsActions = false;
    // The https meeting link the join button opens.
    std::optional<QUrl> joinURL;
    bool showsMeetingNote = false;
    // A guest has an address: the mail button shows. Its link (mailLink) is made when pressed, as
    // its subject is the whole title, however long.
    bool showsMail = false;
    // The guest entry that stands for the user, when the user is invited.
    std::optional<Guest> selfGuest;
    bool isTask = false;
    bool isCompleted = false;

    bool showsReplies() const { return !isOrphanedBusyBlock && (selfGuest.has_value() || isTask); }

    static EventDetailModel make(const CalendarEvent &event, const QList<CalendarEvent> &events,
        const QList<CalendarSource> &calendars, const QList<Account> &accounts, const QList<Tag> &tags,
        const CalendarContext &calendar);

    // "通知なし", or each reminder as "h時間前" when it is whole hours and "m分前" otherwise, joined with "、".
    static QString notificationText(const QList<int> &minutes);
    // The calendars holding the event's group (its generated busy blocks left out), in the store's
    // order, joined with "、"; "不明なカレンダー" when none is known.
    static QString calendarNames(
        const CalendarEvent &event, const QList<CalendarEvent> &events, const QList<CalendarSource> &calendars);
    // The guest whose address is the address of the account owning the event's calendar (letter
    // case ignored); none for a calendar without account or an account without address.
    static std::optional<Guest> userGuest(
        const CalendarEvent &event, const QList<CalendarSource> &calendars, const QList<Account> &accounts);
    // A mailto link to every guest address, with the event's title as the subject; each address
    // and the subject are percent-encoded. None without addresses.
    static std::optional<QUrl> mailLink(const CalendarEvent &event);
    // The draft that saves the user's reply for the whole group; none when the user is not invited
    // or already replied so.
    static std::optional<EventDraft> replyDraft(const CalendarEvent &event, const QList<CalendarEvent> &events,
        const QList<CalendarSource> &calendars, const QList<Account> &accounts, GuestStatus status,
        const CalendarContext &calendar);
    // The destination calendars of the event's group: its copies that are not generated busy
    // blocks, in the store's event order (duplicates kept).
    static QList<QUuid> groupCalendarIDs(const CalendarEvent &event, const QList<CalendarEvent> &events);
};
