#pragma once

#include "Services/EventListMirroring.h"

#include <functional>

// A calendar back end that another back end wraps and writes through (the Google service wraps the
// local one), and whose mirror that wrapper relays to its own caller. The wrapper stores other
// rows than the caller's mirror took (what Google confirmed, in the places the wrapper's own rules
// give them), so a group write comes as an edit of the stored list, worked out on the back end's
// own thread: at 100,000 events, copying the list to change three rows, or comparing it afterwards,
// costs more than the change.
class EventListEditing : public EventListMirroring {
public:
    using EditPlan = std::function<EventListEdit(const QList<CalendarEvent> &events)>;

    // One group write: planEdit answers the change of the current event list, and the snapshot's
    // other fields become those of `fields` (its events are ignored). Throws and changes nothing
    // as a save does. The caller's mirror took `write` of `events` by the rule, and the answer
    // corrects it. mirrorFollows false: the caller will not apply the answer (it reports a failure
    // after storing what was confirmed), which is then empty, and the mirror is out of step.
    virtual QCoro::Task<WriteAnswer> writeMirroredEdit(AppSnapshot fields, EditPlan planEdit, GroupWrite write,
                                                       QUuid groupID, QList<CalendarEvent> events, bool mirrorFollows) = 0;
};
