/*
 * Pure functions size the notes pane and the auxiliary strip. Drags and arrow-key steps both pass
 * through notesWidth, so every stored width is clamped to the same range.
 */
#include "Views/Meeting/MeetingPaneGeometry.h"

#include <algorithm>

namespace MeetingPaneGeometry {

double maximumNotesWidth(double bodyWidth)
{
    // For a 700-point body the cap would be 200, which is below the minimum, so 280 is used. The
    // clamp below therefore never gets a range whose top is under its bottom.
    return std::max(bodyWidth - kReservedWidth, kMinimumNotesWidth);
}

double notesWidth(double stored, double bodyWidth)
{
    return std::clamp(stored, kMinimumNotesWidth, maximumNotesWidth(bodyWidth));
}

double draggedWidth(double start, double translation, double bodyWidth)
{
    // The pane sits on the right, so dragging left widens it. A drag from 360 with a translation
    // of -40 gives 400 before clamping.
    return notesWidth(start - translation, bodyWidth);
}

double adjustedWidth(double shown, int steps, double bodyWidth)
{
    return notesWidth(shown + steps * kAdjustStep, bodyWidth);
}

double auxiliaryHeight(double bodyHeight, bool open)
{
    // An open strip takes 48% of the body, up to 340 points. A 500-point body gives 240; a
    // 1000-point body gives 340.
    return open ? std::min(0.48 * bodyHeight, 340.0) : 0;
}

} // namespace MeetingPaneGeometry
