#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

// The vertical layout of a long transcript list: each row's height is measured once and kept
// with the running offsets, so appending a row measures only that row and painting finds the
// visible rows by binary search. Pure.
class MeetingTranscriptLayout {
public:
    using Measure = std::function<int(qsizetype row)>;

    explicit MeetingTranscriptLayout(int spacing = 0)
        : m_spacing(spacing)
    {
    }

    qsizetype count() const { return qsizetype(m_heights.size()); }
    // Keeps rows before `from`, measures rows from there to `count` anew.
    void update(qsizetype from, qsizetype count, const Measure &measure);
    // Height of all rows with the spacing between them.
    int contentHeight() const;
    int rowTop(qsizetype row) const { return m_tops.at(std::size_t(row)); }
    int rowHeight(qsizetype row) const { return m_heights.at(std::size_t(row)); }
    // The row at the offset, or -1 between rows or past the end.
    qsizetype rowAt(int y) const;
    // First and one-past-last row that overlap [top, top + height).
    std::pair<qsizetype, qsizetype> visibleRows(int top, int height) const;

private:
    int m_spacing = 0;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
};
