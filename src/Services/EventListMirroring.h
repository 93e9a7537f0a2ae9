#pragma once

#include "Models/AppSnapshot.h"
#include "Models/EventListEdit.h"

#include <QCoroTask>

#include <optional>

// A calendar back end whose caller keeps an event list of its own (its mirror) and changes it the
// way the back end changes its list, so that a group write is confirmed instead of answered with
// the complete list: at 100,000 events, receiving that list, comparing it with the caller's and
// dropping the older one each cost more than a frame.
//
// The mirror starts as the answer of fetchMirroredEvents(). With each group write the caller
// changes its mirror by the rule of EventListEdit::replacingGroup (create: appended; update: the
// group's events stand where its first event stood; delete: removed). A write that fails leaves
// the back end unchanged, and the caller puts its mirror back. A back end may store other rows
// than the ones written (the Google service keeps what Google confirmed, in the places its own
// rules give them): the answer then corrects the mirror. When another caller changed the list
// since the mirror was last confirmed, the answer is the complete list instead, a copy the caller
// may keep (and change) as its new mirror.
//
// The operations are those of CalendarService with the same effects and errors; the app store
// uses them when its back end offers them.
class EventListMirroring {
public:
    enum class GroupWrite { create, update, remove };

    struct WriteAnswer {
        // The complete list, when the mirror was out of step.
        std::optional<QList<CalendarEvent>> events;
        // Otherwise what takes the mirror, changed by the rule, to the back end's list: no change
        // when the back end stored the very events written.
        EventListEdit correction;
    };

    virtual ~EventListMirroring() = default;

    // Every event (as CalendarService::fetchEvents with no filter), in a list the caller may keep
    // and change: the back end stops sharing it before it runs its next operation.
    virtual QCoro::Task<QList<CalendarEvent>> fetchMirroredEvents() = 0;
    // createEvents, updateEvents or deleteEvents (whose events are ignored). groupPositions: where
    // the group's events stand in the mirror before the write (ascending), which spares the back
    // end a pass over its list while the mirror is in step.
    virtual QCoro::Task<WriteAnswer> writeMirroredGroup(GroupWrite write, QUuid groupID, QList<CalendarEvent> events,
                                                        QList<qsizetype> groupPositions) = 0;
    // CalendarService::save of a snapshot whose events are the mirror. mirrorUnchanged: the caller
    // has not changed its mirror since it was last confirmed, so the events need no comparison.
    virtual QCoro::Task<void> saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged) = 0;
};
