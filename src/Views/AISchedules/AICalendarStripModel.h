#pragma once

#include "Views/AISchedules/AIOccurrence.h"

#include <QList>
#include <QString>

struct CalendarContext;
struct RIRavedState;

// What the AI schedule strip shows for its days, derived afresh from the cloud state each time the
// strip is drawn. Days are calendar days of the given calendar; a day runs from its start to the
// same wall-clock time one calendar day later (start included, end excluded).
namespace AICalendarStripModel {

constexpr int kLeadingColumnWidth = 60;
constexpr int kTileHeight = 50;
constexpr int kColumnHeightLimit = 110;
constexpr int kCompactColumnHeightLimit = 58;

struct Tile {
    AIOccurrence occurrence;
    // The short local time, a space and the schedule's title.
    QString title;
    // The matched run's status label, or "一時停止", "待機中" or "結果未取得".
    QString status;
    QString accessibleName;

    bool operator==(const Tile &) const = default;
};

// Every schedule's occurrences on the day that contains `day`, by instant; occurrences at the same
// instant keep the order of the schedules. Paused schedules are included.
QList<AIOccurrence> occurrences(Date day, const QList<AISchedule> &schedules, const CalendarContext &calendar);

// The run matched to the occurrence decides; without one a paused schedule reads "一時停止", a future
// instant "待機中" and a past one "結果未取得".
QString statusLine(const AIOccurrence &occurrence, const RIRavedState &state, Date now);

QList<Tile> tiles(Date day, const RIRavedState &state, Date now, const CalendarContext &calendar);

// Height of a day's column: one tile height per occurrence, or the height its tiles take when their
// text needs more, up to the limit (the rest scrolls). A day without occurrences has no height.
int columnHeight(qsizetype occurrenceCount, int tilesHeight, bool compact);

} // namespace AICalendarStripModel
