#pragma once

#include "Support/Theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPushButton>

// The few text styles the shell's views share.
namespace ShellStyle {

// The secondary text colour: the window text at reduced opacity, so it follows light and dark.
inline QColor secondaryText(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

// The orange of warnings and paused notices.
inline QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

// Dark appearance: Qt 6.4 has no colour-scheme hint, so the window colour decides.
inline bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// The caption font, optionally in another weight.
inline QFont caption(const QFont &base, QFont::Weight weight = QFont::Normal)
{
    return SorvelTypography::font(base, SorvelTypography::caption, weight);
}

// The second title font.
inline QFont title2(const QFont &base, QFont::Weight weight = QFont::Normal)
{
    return SorvelTypography::font(base, SorvelTypography::title2, weight);
}

// The headline font: body size in semibold.
inline QFont headline(const QFont &base)
{
    return SorvelTypography::font(base, SorvelTypography::headline, QFont::DemiBold);
}

// The callout font.
inline QFont callout(const QFont &base)
{
    return SorvelTypography::font(base, SorvelTypography::callout);
}

// Failure sentences and destructive actions.
inline QColor errorText()
{
    return QColor(0xE5, 0x39, 0x35);
}

// A sheet (a dialog of the main window) takes the window's font and accent colour, which a
// top-level window does not inherit by itself.
inline void adoptWindowLook(QWidget *sheet, const QWidget *parent)
{
    if (!parent)
        return;
    // Inherited values carry no resolve bits; without them the sheet would keep its own defaults.
    QFont font = parent->font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    sheet->setFont(font);
    QPalette palette = parent->palette();
    palette.setResolveMask(~QPalette::ResolveMask(0));
    sheet->setPalette(palette);
}

// The prominent button style: filled with the accent colour (the palette's highlight), white text.
inline void makeProminent(QPushButton *button)
{
    const QColor accent = button->palette().color(QPalette::Highlight);
    QColor pressed = accent.darker(115);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 4px 12px; }"
                                         " QPushButton:pressed { background: %2; }"
                                         " QPushButton:disabled { background: %3; color: rgba(255, 255, 255, 160); }")
                              .arg(accent.name(), pressed.name(), accent.lighter(140).name()));
}

} // namespace ShellStyle
