#pragma once

#include <QColor>
#include <QFont>
#include <QStringView>

// Colours stored as text: "#" and six hexadecimal digits (RRGGBB), read leniently.
namespace Color {

// Never fails: spaces and "#" around the digits are ignored, an optional "0x" is accepted, reading
// stops at the first non-hexadecimal character, and unreadable text gives black. Only the low 24
// bits count (a three-digit text is read as the number it spells, not expanded).
QColor fromHex(QStringView text);

} // namespace Color

// The application's accent colour, #5B5BD6.
namespace ZodaduZodov {

const QColor &accent();

} // namespace ZodaduZodov

namespace SorvelTypography {

// Whether "Noto Sans JP" (or Debian's "Noto Sans CJK JP") is installed; checked once.
bool hasNotoSansJP();

// The main window's base font: Noto Sans JP when present, else the system font; 13 points, regular.
QFont baseFont();

} // namespace SorvelTypography
