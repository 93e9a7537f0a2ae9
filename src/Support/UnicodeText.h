#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Counting and comparing text the way a reader sees it.
namespace UnicodeText {

// User-perceived characters (extended grapheme clusters): "👍🏽" and "e\u0301" count as one.
qsizetype graphemeCount(QStringView text);
// Unicode scalar values (code points): "👍🏽" counts as two.
qsizetype scalarCount(QStringView text);
// The first n user-perceived characters (the whole text when it is shorter).
QString firstGraphemes(const QString &text, qsizetype n);
// Equal under canonical equivalence: a precomposed letter equals its decomposed form.
bool canonicallyEqual(QStringView a, QStringView b);
// Both absent, or both present and canonically equal.
bool canonicallyEqualOptional(const std::optional<QString> &a, const std::optional<QString> &b);
// Same length and canonically equal texts at every position.
bool canonicallyEqualLists(const QStringList &a, const QStringList &b);
// Normalisation form C. The QString form hands back the same (shared) text when it is in NFC.
QString nfc(QStringView text);
QString nfc(const QString &text);

// More than limit user-perceived characters (cheap for texts of no more UTF-16 units than that).
bool longerThan(QStringView text, qsizetype limit);
// The first (last) n user-perceived characters; the whole text when it has no more than n.
QString graphemePrefix(QStringView text, qsizetype n);
QString graphemeSuffix(QStringView text, qsizetype n);

// Appends one code point as UTF-16, whatever it is: QString::fromUcs4 would drop a lone U+FEFF
// as a byte-order mark. A value beyond U+10FFFF becomes U+FFFD.
void appendCodePoint(QString &out, char32_t codePoint);

// No real character is longer than this many UTF-16 units (only a pile of combining marks is), and
// no real text has more invisible characters in a row.
constexpr qsizetype kLongestCharacter = 32;
// The start of a text of any length that a view shows: the length of the longest start of at most
// maxUnits UTF-16 units that ends between two characters. A character longer than
// kLongestCharacter ends it after its first units (whole code points); so does a run of more
// invisible format characters (direction controls, zero-width spaces and joiners) than that,
// after the first of them. Never splits a character (an extended grapheme cluster) otherwise.
// Looks at no more than max(maxUnits, kLongestCharacter) + 2 units, whatever the text's length.
qsizetype boundedPrefixLength(QStringView text, qsizetype maxUnits);

} // namespace UnicodeText
