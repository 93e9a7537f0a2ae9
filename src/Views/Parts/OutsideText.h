#pragma once

#include <QString>
#include <QStringList>

class QFont;

// Titles, places and notes from outside (an invitation, a synced record) can be of any length, and
// laying out a megabyte freezes the window. Views show only the start of such a text: what their
// lines can hold, cut between two characters and ended with "…". Only the shown part is laid out;
// the stored text stays whole.
namespace OutsideText {

// A text shown on one line that may run past its box (a tooltip): no more than a screen holds.
inline constexpr qsizetype lineUnits = 512;

// The text with U+009C as U+FFFD: Qt's text drawing, measuring and eliding (labels and buttons
// too) read U+009C as a separator between alternative texts and show only the first that fits,
// which hides the rest of the text.
QString literal(QString text);

// The text as Qt's text drawing shows it literally (see literal). Its line breaks ("\r\n" as one)
// become line separators, which break a line in a layout, a label and rich text alike, at the
// text's ends too.
QString forDrawing(QString text);

// At most maxUnits UTF-16 units of the text, cut between two characters, ended with "…" when cut.
QString shownPart(const QString &text, qsizetype maxUnits);

// The first maxCharacters characters of the text, a pile of combining marks cut like a long one:
// what a field whose edits keep no more than that shows of a text of any length (no "…", which
// an edit would keep).
QString editablePart(const QString &text, qsizetype maxCharacters);

// The most units that maxLines lines of this width can show in the font (no character is narrower
// than a fifth of the font's size, apart from invisible ones): what a view needs to lay out.
qsizetype unitsFor(const QFont &font, qreal width, int maxLines);

// The text broken into at most maxLines lines at word boundaries (anywhere in a word too long for
// a line) and at its own line breaks, the last line cut with "…" when the text needs more. At
// least one line. Lays out only the units that one line more than maxLines could show.
QStringList lines(const QString &text, const QFont &font, qreal width, int maxLines);

} // namespace OutsideText
