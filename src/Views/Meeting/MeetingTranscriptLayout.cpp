/*
 * Keeps two parallel vectors of equal length, the measured height and the top offset of each row.
 * update rebuilds them from a given row to the new count, calling the measure callback once per
 * rebuilt row. The queries binary search the tops, which rise strictly as long as heights and
 * spacing are not negative.
 */
#include "Views/Meeting/MeetingTranscriptLayout.h"

#include <algorithm>

void MeetingTranscriptLayout::update(qsizetype from, qsizetype count, const Measure &measure)
{
    // Rows past the old length are always measured. Example: old count 5, new count 8, from 7
    // clamps to 5, so rows 5 to 7 are measured. When the list shrinks, from clamps to the new
    // count, the loop does nothing and the resize drops the tail.
    from = std::clamp<qsizetype>(from, 0, std::min<qsizetype>(count, this->count()));
    m_heights.resize(std::size_t(count));
    m_tops.resize(std::size_t(count));
    for (qsizetype row = from; row < count; ++row) {
        const auto i = std::size_t(row);
        m_heights[i] = measure(row);
        // Example with spacing 22 and heights 40 and 30: the tops are 0 and 62.
        m_tops[i] = row == 0 ? 0 : m_tops[i - 1] + m_heights[i - 1] + m_spacing;
    }
}

int MeetingTranscriptLayout::contentHeight() const
{
    if (m_heights.empty())
        return 0;
    // The end of the last row, with no spacing after it.
    return m_tops.back() + m_heights.back();
}

qsizetype MeetingTranscriptLayout::rowAt(int y) const
{
    // A one-pixel window at y. In the gap between rows it is empty, so -1 comes back. Example:
    // tops 0 and 62, heights 40 and 30, y 50 gives first 1 and last 1, so -1.
    const auto [first, last] = visibleRows(y, 1);
    if (first >= last)
        return -1;
    return first;
}

std::pair<qsizetype, qsizetype> MeetingTranscriptLayout::visibleRows(int top, int height) const
{
    const int bottom = top + height;
    // The first row whose end lies below the top.
    std::size_t first = 0;
    {
        std::size_t low = 0, high = m_tops.size();
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            // Finds the first row whose bottom lies below top. Bottoms rise with the row index, so
            // this test splits the rows into one false run followed by one true run.
            if (m_tops[mid] + m_heights[mid] <= top)
                low = mid + 1;
            else
                high = mid;
        }
        first = low;
    }
    // Rows before this index start above bottom, so [first, last) overlaps the window; past the
    // end both are the row count.
    const auto end = std::lower_bound(m_tops.cbegin() + qsizetype(first), m_tops.cend(), bottom);
    std::size_t last = std::size_t(end - m_tops.cbegin());
    if (first < m_tops.size() && m_tops[first] >= bottom)
        last = first;
    return {qsizetype(first), qsizetype(last)};
}
