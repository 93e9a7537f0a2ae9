#pragma once

// The sizes of the meeting page's panes, in points of the body area (width W, height H). Pure.
namespace MeetingPaneGeometry {

constexpr double kMinimumNotesWidth = 280;
// The left column keeps at least this much of the body beside the notes.
constexpr double kReservedWidth = 500;
constexpr double kDefaultNotesWidth = 360;
constexpr double kAdjustStep = 30;

// The largest notes width the body allows.
double maximumNotesWidth(double bodyWidth);
// The shown width of the notes pane for the stored one.
double notesWidth(double stored, double bodyWidth);
// The width to store during a drag that began at the shown width `start` and has moved the
// pointer by `translation` (rightwards positive: the pane is on the right).
double draggedWidth(double start, double translation, double bodyWidth);
// The width to store after one accessibility step (+1 wider, -1 narrower) from the shown width.
double adjustedWidth(double shown, int steps, double bodyWidth);
// The auxiliary strip's height: none while closed.
double auxiliaryHeight(double bodyHeight, bool open);

} // namespace MeetingPaneGeometry
