#pragma once

#include "Models/Tag.h"

#include <QString>
#include <QStringList>

// The edits and texts of the tag editor form, over the draft tag.
namespace TagEditorModel {

// The six colours offered, in order; the first is also a new tag's colour.
const QStringList &palette();

// "新しいタグ", or "「name」を編集" with the draft's current name.
QString title(const Tag &draft, bool isCreating);

// Switching the weekly target on keeps a target or starts at 60 minutes; switching it off clears
// the target and the over-target warning together.
Tag settingTargetEnabled(Tag draft, bool enabled);

// The stepper's range and step, in minutes.
constexpr int kMinimumTarget = 60;
constexpr int kMaximumTarget = 2400;
constexpr int kTargetStep = 60;

// The target's whole hours, truncated, and "時間 / 週": 90 minutes read "1時間 / 週".
QString targetStepperLabel(int minutes);

// A swatch is selected when the draft's colour equals its text exactly.
bool isSwatchSelected(const Tag &draft, const QString &paletteColor);

} // namespace TagEditorModel
