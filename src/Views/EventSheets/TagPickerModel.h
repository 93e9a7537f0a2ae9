#pragma once

#include "Models/CalendarEvent.h"
#include "Models/Tag.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct CalendarContext;

// What the tag picker shows: one chip for no tag and one per tag, and the chosen tag's progress
// against its weekly target. Pure functions; the widget draws what they return.
namespace TagPickerModel {

struct Chip {
    // Absent for the "なし" chip.
    std::optional<QUuid> tagID;
    QString title;
    // Absent for the "なし" chip, which is drawn in the secondary colour.
    std::optional<QString> colorHex;
    bool isSelected = false;

    bool operator==(const Chip &) const = default;
};

// "なし" first, then the tags by ascending sortOrder, equal orders by name (Unicode scalar values
// of the composed form, no locale rules), and equal names in the given order. A chip is selected
// when its id equals the selection (two absent values count as equal).
QList<Chip> chips(const QList<Tag> &tags, const std::optional<QUuid> &selection);

struct Progress {
    QUuid tagID;
    qint64 minutes = 0;
    int targetMinutes = 0;
    // "5時間1分 / 5時間".
    QString header;
    // minutes ÷ max(target, 1), capped at 1.
    double fraction = 0;
    QString colorHex;
    // The tag warns and the minutes exceed the target.
    bool isOverTarget = false;

    bool operator==(const Progress &) const = default;
};

// The first tag of the list with the selected id, when it has a weekly target: only then is
// there a progress to show (and minutes to count, a pass over every event).
std::optional<Tag> chosenTagWithTarget(const QList<Tag> &tags, const std::optional<QUuid> &selection);

// The progress of a tag with a target, given its minutes in the week.
Progress progress(const Tag &tag, qint64 minutes);

// Both, with the minutes counted in the week that contains weekContaining.
std::optional<Progress> progress(const QList<Tag> &tags, const std::optional<QUuid> &selection,
                                 const QList<CalendarEvent> &events, Date weekContaining,
                                 const CalendarContext &calendar);

// "1時間30分", "2時間", "0時間": whole hours, then the rest in minutes when there is one.
QString formatMinutes(qint64 minutes);

} // namespace TagPickerModel
