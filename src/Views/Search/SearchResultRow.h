#pragma once

#include "Models/CalendarSource.h"
#include "Models/DisplayedEvent.h"
#include "Models/Tag.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct CalendarContext;

// The texts and colours of one search result row.
struct SearchResultRow {
    // "12月11日(金)" of the start.
    QString dateText;
    // "終日", or the start and end clock times "9:00 – 10:30" (no dates, also over midnight).
    QString timeText;
    QString title;
    // The calendars holding the shown copies in the store's calendar order, joined with "、";
    // "不明なカレンダー" when none is known.
    QString calendarNames;
    // The colour of the primary copy's own calendar, or the accent colour.
    QColor calendarColor;
    std::optional<Tag> tag;
    // "タグなし" without a tag.
    QString tagName;
    // The tag's colour; nothing means the secondary text colour.
    std::optional<QColor> tagColor;
    bool isTask = false;
    // A completed task's title is struck through.
    bool isStruckThrough = false;
    // Title, calendars and tag joined with "、".
    QString accessibilityLabel;

    static SearchResultRow make(const DisplayedEvent &result, const QList<CalendarSource> &calendars,
        const QList<Tag> &tags, const CalendarContext &calendar);
};
