#pragma once

#include "Support/Date.h"

#include <QString>

struct CalendarContext;

// The time control of a meeting started on the spot. Pure.
namespace MeetingTimeEditorModel {

// The start with its date, as the header shows it ("2026年12月13日 9:05").
QString startText(Date start, const CalendarContext &calendar);
// "<start date and time> 〜 <end time>", or "<start> 〜 録音中" while the meeting is recorded.
QString triggerText(Date start, Date end, bool recording, const CalendarContext &calendar);
// The only rule of the editor: the end lies after the start.
bool canSave(Date start, Date end);

} // namespace MeetingTimeEditorModel
