/*
 * Places overlapping events in side-by-side lanes. Events are visited by start and gathered into
 * groups of chained overlaps; each takes the first lane whose last end is at or before its start.
 * When a group closes, each member gets the group's lane count and a span reaching right up to the
 * first later lane holding an event that overlaps it. Results come back in input order.
 */
#include "Views/EventLayout.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

struct Member {
    qsizetype index;
    int lane;
};

} // namespace

QList<EventLayout> EventLayout::lanes(const QList<DisplayedEvent> &events)
{
    const qsizetype count = events.size();
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so events with equal starts keep their input order and get the same lanes each time.
    std::stable_sort(order.begin(), order.end(),
        [&events](qsizetype a, qsizetype b) { return events[a].primary.start < events[b].primary.start; });

    std::vector<std::optional<EventLayout>> placed(static_cast<size_t>(count));
    // Reused from group to group.
    std::vector<Date> laneEnds;
    std::vector<Member> members;
    std::optional<Date> groupEnd;

    const auto finishGroup = [&] {
        const int laneCount = static_cast<int>(laneEnds.size());
        for (const Member &m : members) {
            const CalendarEvent &event = events[m.index].primary;
            int span = laneCount - m.lane;
            // The loop stops at the first overlapping lane, since span then no longer equals its
            // start value. Example: with three lanes, an event in lane 0 with no overlap in lane 1
            // but one in lane 2 gets span 2.
            for (int lane = m.lane + 1; lane < laneCount && span == laneCount - m.lane; ++lane) {
                for (const Member &other : members) {
                    if (other.lane != lane)
                        continue;
                    const CalendarEvent &o = events[other.index].primary;
                    if (event.start < o.end && o.start < event.end) {
                        span = lane - m.lane;
                        break;
                    }
                }
            }
            placed[static_cast<size_t>(m.index)] = EventLayout {events[m.index], m.lane, laneCount, span};
        }
        laneEnds.clear();
        members.clear();
        groupEnd.reset();
    };

    for (const qsizetype index : order) {
        const Date start = events[index].primary.start;
        const Date end = events[index].primary.end;
        // An event starting at or after every end so far cannot overlap the group, so the group is
        // closed first.
        if (groupEnd && start >= *groupEnd)
            finishGroup();
        int lane = 0;
        // Events that touch, end equal to start, share a lane.
        while (lane < static_cast<int>(laneEnds.size()) && !(laneEnds[static_cast<size_t>(lane)] <= start))
            ++lane;
        if (lane == static_cast<int>(laneEnds.size()))
            laneEnds.push_back(end);
        else
            laneEnds[static_cast<size_t>(lane)] = end;
        members.push_back({index, lane});
        groupEnd = groupEnd ? std::max(*groupEnd, end) : end;
    }
    finishGroup();

    QList<EventLayout> result;
    result.reserve(count);
    // Each slot is filled, since every index joins a group and every group is finished.
    for (std::optional<EventLayout> &slot : placed)
        result.append(std::move(*slot));
    return result;
}
