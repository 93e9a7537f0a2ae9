#include "Views/Calendar/EventLayout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

namespace {

// The events of one lane of the open group, in the order they were placed (so by start).
struct Lane {
    Date end;
    std::vector<uint32_t> members;
    // Every member ended no earlier than the one before it, which holds unless an event ends
    // before it starts: then the lane is searched member by member.
    bool endsInOrder = true;

    void clear()
    {
        members.clear();
        endsInOrder = true;
    }
};

bool overlapsStrictly(const DateInterval &a, const DateInterval &b)
{
    return a.start < b.end && b.start < a.end;
}

// Whether a member of the lane overlaps the interval strictly. Members stand in start order; with
// their ends in order as well, only the first one that ends after the interval starts can.
bool laneOverlaps(const Lane &lane, const std::vector<DateInterval> &intervals, const DateInterval &interval)
{
    if (!lane.endsInOrder) {
        return std::any_of(lane.members.cbegin(), lane.members.cend(),
            [&](uint32_t other) { return overlapsStrictly(interval, intervals[other]); });
    }
    const auto first = std::partition_point(lane.members.cbegin(), lane.members.cend(),
        [&](uint32_t other) { return !(interval.start < intervals[other].end); });
    return first != lane.members.cend() && intervals[*first].start < interval.end;
}

} // namespace

std::vector<EventLayout::Placement> EventLayout::placements(const std::vector<DateInterval> &intervals)
{
    const size_t count = intervals.size();
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), uint32_t(0));
    std::stable_sort(order.begin(), order.end(),
        [&intervals](uint32_t a, uint32_t b) { return intervals[a].start < intervals[b].start; });

    std::vector<Placement> placed(count);
    // Lanes and members of the open group; the lanes' storage is reused from group to group.
    std::vector<Lane> lanes;
    size_t openLanes = 0;
    std::vector<std::pair<uint32_t, int>> members;
    std::optional<Date> groupEnd;

    const auto finishGroup = [&] {
        const int laneCount = static_cast<int>(openLanes);
        for (const auto &[index, lane] : members) {
            int span = laneCount - lane;
            for (int right = lane + 1; right < laneCount; ++right) {
                if (laneOverlaps(lanes[static_cast<size_t>(right)], intervals, intervals[index])) {
                    span = right - lane;
                    break;
                }
            }
            placed[index] = Placement {lane, laneCount, span};
        }
        for (size_t i = 0; i < openLanes; ++i)
            lanes[i].clear();
        openLanes = 0;
        members.clear();
        groupEnd.reset();
    };

    for (const uint32_t index : order) {
        const Date start = intervals[index].start;
        const Date end = intervals[index].end;
        if (groupEnd && start >= *groupEnd)
            finishGroup();
        size_t lane = 0;
        while (lane < openLanes && !(lanes[lane].end <= start))
            ++lane;
        if (lane == openLanes) {
            if (lanes.size() == openLanes)
                lanes.emplace_back();
            ++openLanes;
        }
        Lane &chosen = lanes[lane];
        if (!chosen.members.empty() && end < intervals[chosen.members.back()].end)
            chosen.endsInOrder = false;
        chosen.end = end;
        chosen.members.push_back(index);
        members.emplace_back(index, static_cast<int>(lane));
        groupEnd = groupEnd ? std::max(*groupEnd, end) : end;
    }
    finishGroup();
    return placed;
}

QList<EventLayout> EventLayout::lanes(const QList<DisplayedEvent> &events)
{
    std::vector<DateInterval> intervals;
    intervals.reserve(static_cast<size_t>(events.size()));
    for (const DisplayedEvent &event : events)
        intervals.push_back(DateInterval {event.primary.start, event.primary.end});
    const std::vector<Placement> placed = placements(intervals);
    QList<EventLayout> result;
    result.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const Placement &p = placed[static_cast<size_t>(i)];
        result.append(EventLayout {events[i], p.lane, p.laneCount, p.laneSpan});
    }
    return result;
}
