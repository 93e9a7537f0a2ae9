#pragma once

// The time grid paints its event blocks itself; this gives assistive technology one button per
// block (its spoken label and times, "予定の詳細を表示" as the hint) whose press is the block's click.
namespace TimeGridAccessibility {

// Installs the accessibility factory for TimeGrid once per process.
void install();

} // namespace TimeGridAccessibility
