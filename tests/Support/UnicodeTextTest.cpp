#include "Support/UnicodeText.h"

#include <gtest/gtest.h>

TEST(UnicodeText, CountsCharactersAsReadersSeeThem)
{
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
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(UnicodeText::graphemeCount(text), c.graphemes);
        EXPECT_EQ(UnicodeText::scalarCount(text), c.scalars);
    }
}

TEST(UnicodeText, ComparesUnderCanonicalEquivalence)
{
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
        SCOPED_TRACE(original.toUtf8().toHex(' ').toStdString());
        QString rebuilt;
        for (const char32_t codePoint : original.toUcs4())
            UnicodeText::appendCodePoint(rebuilt, codePoint);
        EXPECT_EQ(rebuilt, original);
    }

    QString outOfRange;
    UnicodeText::appendCodePoint(outOfRange, 0x110000);
    EXPECT_EQ(outOfRange, QString(QChar::ReplacementCharacter));
}
