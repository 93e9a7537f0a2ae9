/*
 * Builds the texts and colours of one search result row from a displayed event. It looks the
 * event's calendars and tag up by id in the lists passed in, so a stale id simply finds nothing.
 * SearchResultsModel calls it whenever a row's full description is needed.
 */
#include "Views/Search/SearchResultRow.h"

#include "Support/SorvelDateFormatting.h"
#include "Support/Theme.h"

SearchResultRow SearchResultRow::make(const DisplayedEvent &result, const QList<CalendarSource> &calendars,
    const QList<Tag> &tags, const CalendarContext &calendar)
{
    const CalendarEvent &event = result.primary;
    SearchResultRow row;
    row.dateText = SorvelDateFormatting::formatTemplate(event.start, u"MMMdE", calendar);
    row.timeText = event.isAllDay ? QStringLiteral("終日")
                                  : SorvelDateFormatting::format(event.start, u"H:mm", calendar) + QStringLiteral(" – ")
            + SorvelDateFormatting::format(event.end, u"H:mm", calendar);
    row.title = event.title;

    // A result that lists no calendars falls back to its primary copy's own calendar, so the names
    // line still has an id to look up.
    const QList<QUuid> ids = result.calendarIDs.isEmpty() ? QList<QUuid> {event.calendarID} : result.calendarIDs;
    QStringList names;
    QList<QUuid> seen;
    // Walking the calendar list rather than the ids keeps the store's calendar order and drops ids
    // with no source. The seen list keeps a source listed twice from appearing twice. Example: ids
    // {B, A} against calendars [A, B] give "A、B".
    for (const CalendarSource &source : calendars) {
        if (!ids.contains(source.id) || seen.contains(source.id))
            continue;
        seen.append(source.id);
        names.append(source.name);
    }
    row.calendarNames = names.isEmpty() ? QStringLiteral("不明なカレンダー") : names.join(QStringLiteral("、"));

    // Only the primary copy's calendar decides the colour; the accent stays when that calendar is
    // not in the list.
    row.calendarColor = ZodaduZodov::accent();
    for (const CalendarSource &source : calendars) {
        if (source.id == event.calendarID) {
            row.calendarColor = Color::fromHex(source.colorHex);
            break;
        }
    }

    // An event whose tag id matches no tag is treated like one without a tag, so it reads "タグなし"
    // and leaves tagColor empty.
    if (event.tagID) {
        for (const Tag &tag : tags) {
            if (tag.id == *event.tagID) {
                row.tag = tag;
                break;
            }
        }
    }
    row.tagName = row.tag ? row.tag->name : QStringLiteral("タグなし");
    if (row.tag)
        row.tagColor = Color::fromHex(row.tag->colorHex);
    row.isTask = event.kind == EventKind::task;
    // Only tasks can be struck through; a completed flag on any other kind is ignored.
    row.isStruckThrough = row.isTask && event.isCompleted;
    row.accessibilityLabel = QStringList {event.title, row.calendarNames, row.tagName}.join(QStringLiteral("、"));
    return row;
}
