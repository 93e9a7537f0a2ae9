#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Small monochrome symbols drawn by the program itself, named like the symbols the views ask for
// ("calendar", "magnifyingglass", "gearshape", ...), so that they look the same with any icon theme
// or none. An unknown name gives an empty icon.
namespace SymbolIcon {

// Drawn in the given colour; disabled icons are drawn at reduced opacity.
QIcon make(const QString &name, const QColor &color);
// Drawn in the palette's text colour.
QIcon make(const QString &name);

bool isKnown(const QString &name);

} // namespace SymbolIcon
