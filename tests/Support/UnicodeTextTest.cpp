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
