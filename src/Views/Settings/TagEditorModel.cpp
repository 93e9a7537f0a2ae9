/*
 * Helpers for the tag editor form that have no side effects: each takes the draft tag or a value
 * and returns a new tag, a text or a flag.
 */
#include "Views/Settings/TagEditorModel.h"

namespace TagEditorModel {

const QStringList &palette()
{
    // Built once on the first call and returned by reference, so the list lives for the rest of
    // the program.
    static const QStringList colors = {QStringLiteral("#5B5BD6"), QStringLiteral("#3D6FE8"),
                                       QStringLiteral("#2E9E6B"), QStringLiteral("#E8862E"),
                                       QStringLiteral("#C65D7B"), QStringLiteral("#8B6CC7")};
    return colors;
}

QString title(const Tag &draft, bool isCreating)
{
    if (isCreating)
        return QStringLiteral("新しいタグ");
    // The name goes in as it is, so an empty name reads 「」を編集.
    return QStringLiteral("「") + draft.name + QStringLiteral("」を編集");
}

// The draft is taken by value and the edited copy is returned; enabling with a target of 180 keeps
// 180.
Tag settingTargetEnabled(Tag draft, bool enabled)
{
    if (enabled) {
        if (!draft.weeklyTargetMinutes)
            draft.weeklyTargetMinutes = kMinimumTarget;
    } else {
        draft.weeklyTargetMinutes.reset();
        draft.warnsWhenExceeded = false;
    }
    return draft;
}

QString targetStepperLabel(int minutes)
{
    // Integer division truncates, so 150 minutes read 2時間 / 週.
    return QString::number(minutes / 60) + QStringLiteral("時間 / 週");
}

bool isSwatchSelected(const Tag &draft, const QString &paletteColor)
{
    // A case-sensitive text comparison: a draft colour of #5b5bd6 selects no swatch, though the
    // palette holds #5B5BD6.
    return draft.colorHex == paletteColor;
}

} // namespace TagEditorModel
