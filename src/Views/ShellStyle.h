#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The few text styles the shell's views share.
namespace ShellStyle {

// The secondary text colour: the window text at reduced opacity, so it follows light and dark.
inline QColor secondaryText(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

// The caption font: two points below the base font, optionally in another weight.
inline QFont caption(QFont base, QFont::Weight weight = QFont::Normal)
{
    base.setPointSizeF(base.pointSizeF() - 2);
    base.setWeight(weight);
    return base;
}

} // namespace ShellStyle
