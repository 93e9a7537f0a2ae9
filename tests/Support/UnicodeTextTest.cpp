/*
 * Checks UnicodeText, which counts, compares and cuts text by grapheme clusters, the characters a
 * reader sees, rather than by UTF-16 units. The cases cover emoji sequences, combining marks,
 * flags and CR LF, canonical equivalence, and rebuilding text one code point at a time.
 * boundedPrefixLength cuts text to a unit limit at a character boundary and caps long piles of
 * marks or invisible characters. The last test checks its cuts against QTextBoundaryFinder's own
 * boundaries.
 */
#include "Support/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

TEST(UnicodeText, CountsCharactersAsReadersSeeThem)
{
    // graphemes is what a reader counts and scalars the code points: the family emoji is three
    // people joined by two zero-width joiners, so one grapheme and five scalars.
    const struct {
        const char *text;
        qsizetype graphemes;
        qsizetype scalars;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"会議", 2, 2},
        {"👍🏽", 1, 2},
        {"e\xcc\x81", 1, 2},
        {"👨‍👩‍👧", 1, 5},
        {"🇯🇵", 1, 2},
        {"\r\n", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Cases are written as UTF-8 bytes, so each is decoded before the calls.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(UnicodeText::graphemeCount(text), c.graphemes);
        EXPECT_EQ(UnicodeText::scalarCount(text), c.scalars);
    }
}

TEST(UnicodeText, ComparesUnderCanonicalEquivalence)
{
    // Precomposed é matches e plus a combining acute and が matches か plus the voiced mark, while
    // plain cafe and café differ in a letter.
    EXPECT_TRUE(UnicodeText::canonicallyEqual(u"caf\u00e9", u"cafe\u0301"));
    EXPECT_TRUE(UnicodeText::canonicallyEqual(u"\u304c", u"\u304b\u3099"));  // が
    EXPECT_FALSE(UnicodeText::canonicallyEqual(u"cafe", u"caf\u00e9"));
    EXPECT_FALSE(UnicodeText::canonicallyEqual(u"\uff21", u"A"));  // width is not canonical
    EXPECT_EQ(UnicodeText::nfc(QStringLiteral("cafe\u0301")), QStringLiteral("caf\u00e9"));
}

TEST(UnicodeText, TakesWholeCharactersFromEitherEnd)
{
    const struct {
        const char *text;
        qsizetype n;
        const char *prefix;
        const char *suffix;
    } cases[] = {
        {"", 3, "", ""},
        {"abc", 0, "", ""},
        {"abc", 5, "abc", "abc"},
        {"会議メモ", 2, "会議", "メモ"},
        {"👍🏽a👨‍👩‍👧", 2, "👍🏽a", "a👨‍👩‍👧"},
        {"e\xcc\x81x\r\ny", 2, "e\xcc\x81x", "\r\ny"},
        {"🇯🇵🇯🇵🇯🇵", 1, "🇯🇵", "🇯🇵"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(UnicodeText::graphemePrefix(text, c.n), QString::fromUtf8(c.prefix));
        EXPECT_EQ(UnicodeText::graphemeSuffix(text, c.n), QString::fromUtf8(c.suffix));
    }
}

TEST(UnicodeText, LongerThanCountsCharacters)
{
    EXPECT_FALSE(UnicodeText::longerThan(u"会議", 2));
    EXPECT_TRUE(UnicodeText::longerThan(u"会議室", 2));
    // Two characters in four UTF-16 units.
    EXPECT_FALSE(UnicodeText::longerThan(QStringLiteral("👍🏽e\u0301"), 2));
    EXPECT_TRUE(UnicodeText::longerThan(QStringLiteral("👍🏽e\u0301x"), 2));
}

TEST(UnicodeText, RebuildsTextCodePointByCodePoint)
{
    // Every code point of the text, appended one at a time, gives the text back: invisible ones,
    // a byte-order mark in the middle and at the start, and characters beyond the BMP included.
    const char16_t *texts[] = {
        u"abc",
        u"a\uFEFFb",
        u"\uFEFF",
        u"\uFEFF\uFEFFx",
        u"\uFFFE\u200B\u2060",
        u"会議👍🏽",
        u"\U0010FFFD",
    };
    for (const char16_t *text : texts) {
        const QString original = QStringView(text).toString();
        // The trace is in hex because several of these texts are invisible when printed.
        SCOPED_TRACE(original.toUtf8().toHex(' ').toStdString());
        QString rebuilt;
        for (const char32_t codePoint : original.toUcs4())
            UnicodeText::appendCodePoint(rebuilt, codePoint);
        EXPECT_EQ(rebuilt, original);
    }

    QString outOfRange;
    // 0x110000 is one past the largest code point, so appendCodePoint writes U+FFFD instead.
    UnicodeText::appendCodePoint(outOfRange, 0x110000);
    EXPECT_EQ(outOfRange, QString(QChar::ReplacementCharacter));
}

TEST(UnicodeText, BoundedPrefixEndsBetweenCharactersAndCutsPilesOfMarksAndInvisibles)
{
    // One letter followed by 20,000 combining accents: a single grapheme far longer than any cap.
    const QString marks = QStringLiteral("a") + QString(20'000, QChar(0x0301));
    // Musical combining marks lie outside the basic plane: two units each.
    QString astralMarks = QStringLiteral("a");
    for (int i = 0; i < 40; ++i)
        astralMarks += QStringLiteral("\U0001D167");
    const struct {
        const char *name;
        QString text;
        qsizetype maxUnits;
        // Worked cut: in "ab👍🏽c" the emoji and its modifier take units 2 to 5, so a limit of 4
        // keeps only "ab" and 6 keeps "ab👍🏽"; two flags of four units each under a limit of 6 keep
        // one flag.
        qsizetype length;
    } cases[] = {
        {"short text whole", QStringLiteral("会議"), 10, 2},
        {"exact fit whole", QStringLiteral("会議メモ"), 4, 4},
        {"cut between characters", QStringLiteral("会議メモ"), 2, 2},
        {"no room at all", QStringLiteral("会議"), 0, 0},
        {"emoji with modifier kept whole or left out", QStringLiteral("ab👍🏽c"), 4, 2},
        {"emoji fits", QStringLiteral("ab👍🏽c"), 6, 6},
        {"accent stays with its letter", QStringLiteral("xe\u0301y"), 2, 1},
        {"line break pair kept together", QStringLiteral("a\r\nb"), 2, 1},
        {"flags in pairs", QStringLiteral("🇯🇵🇯🇵"), 6, 4},
        {"pile of marks cut after its first units", marks, 1000, UnicodeText::kLongestCharacter},
        {"pile of marks within a short limit", marks, 10, 10},
        {"pile after text", QStringLiteral("ab ") + marks, 1000, 3 + UnicodeText::kLongestCharacter},
        {"pile never splits a surrogate pair", astralMarks, 1000, UnicodeText::kLongestCharacter - 1},
        {"a few invisible characters kept", QString(20, QChar(0x202E)) + QStringLiteral("abc"), 100, 23},
        {"a run of invisible characters ends after its first",
            QStringLiteral("ab") + QString(100'000, QChar(0x200B)), 1000, 2 + UnicodeText::kLongestCharacter},
        {"invisible characters outside the basic plane", QStringLiteral("\U0001D173").repeated(100), 1000,
            2 * UnicodeText::kLongestCharacter},
        {"long plain text", QString(1'000'000, u'x'), 300, 300},
    };
    // A pile of marks or invisible characters is cut after kLongestCharacter units even when the
    // limit allows more; for astralMarks the letter takes one unit and each mark two, so the cut
    // lands one unit short of kLongestCharacter rather than inside a pair.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype length = UnicodeText::boundedPrefixLength(c.text, c.maxUnits);
        EXPECT_EQ(length, c.length);
        // Whichever rule decides the cut, the prefix never ends on a high surrogate.
        EXPECT_FALSE(length > 0 && c.text[length - 1].isHighSurrogate());
    }
}

// The lead of 40 plain letters puts each long character past the pile cap, and the cap is swept
// over every unit from the end of the lead to the end of the text.
TEST(UnicodeText, BoundedPrefixNeverSplitsACharacterAtTheCap)
{
    // Characters whose second part lies outside the basic plane, after more than the longest
    // character's units so that the cap, not the pile rule, decides.
    const QString lead(40, u'x');
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"ideographic variation selector after a kanji", lead + QStringLiteral("葛\U000E0100の件")},
        {"thumbs up with a skin tone", lead + QStringLiteral("👍🏽👍🏿y")},
        {"flag of tag characters",
            lead + QStringLiteral("🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007Fz")},
        {"family joined by zero-width joiners", lead + QStringLiteral("👨‍👩‍👧!")},
        {"accent outside the basic plane", lead + QStringLiteral("a\U0001D167b")},
    };
    for (const auto &c : cases) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, c.text);
        for (qsizetype cap = lead.size(); cap <= c.text.size(); ++cap) {
            SCOPED_TRACE(std::string(c.name) + ", cap " + std::to_string(cap));
            // The last boundary at or before the cap.
            finder.setPosition(cap);
            // The expected length comes independently from QTextBoundaryFinder: the cap itself
            // when it lies on a boundary, else the boundary before it.
            const qsizetype expected = finder.isAtBoundary() ? cap : finder.toPreviousBoundary();
            EXPECT_EQ(UnicodeText::boundedPrefixLength(c.text, cap), expected);
        }
    }
}
