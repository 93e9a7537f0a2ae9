/*
 * Joins the schedule's upper-case UUID and the instant's seconds into one id.
 */
#include "Views/AISchedules/AIOccurrence.h"

#include "Support/DecimalText.h"
#include "Support/UuidText.h"

QString AIOccurrence::id() const
{
    return UuidText::upper(schedule.id) + u'-' + DecimalText::shortestPlain(date.timeIntervalSince1970());
}
