/*
 * Formats the trigger's text in the calendar's zone and decides whether the editor may save; it
 * holds no state.
 */
#include "Views/Meeting/MeetingTimeEditorModel.h"

#include "Support/SorvelDateFormatting.h"

namespace MeetingTimeEditorModel {

QString startText(Date start, const CalendarContext &calendar)
{
    return SorvelDateFormatting::format(start, u"y年M月d日 H:mm", calendar);
}

QString triggerText(Date start, Date end, bool recording, const CalendarContext &calendar)
{
    const QString from = startText(start, calendar);
    if (recording)
        return from + QStringLiteral(" 〜 録音中");
    return from + QStringLiteral(" 〜 ") + SorvelDateFormatting::shortTime(end, calendar);
}

bool canSave(Date start, Date end)
{
    // Equal times are refused, so a meeting must last at least some time.
    return end > start;
}

} // namespace MeetingTimeEditorModel
