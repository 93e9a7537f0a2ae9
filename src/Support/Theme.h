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

// The sizes of the text styles, in the design's points. A point of the design is one logical
// (device-independent) pixel, so fonts are sized in pixels, through font() below: a Qt point is
// scaled by the screen's dots per inch and would make text a third larger than the layout around it.
constexpr int caption2 = 10;
constexpr int caption = 11;
constexpr int callout = 12;
constexpr int subheadline = 12;
constexpr int body = 13;
constexpr int headline = 13;
constexpr int title3 = 16;
constexpr int title2 = 18;
constexpr int largeTitle = 26;

// The base font at a size in the design's points and in a weight. Every font size of the
// application is set here.
QFont font(QFont base, int points, QFont::Weight weight = QFont::Normal);

// Whether "Noto Sans JP" (or Debian's "Noto Sans CJK JP") is installed; checked once.
bool hasNotoSansJP();

// The main window's base font: Noto Sans JP when present, else the system font; body size, regular.
QFont baseFont();

} // namespace SorvelTypography
