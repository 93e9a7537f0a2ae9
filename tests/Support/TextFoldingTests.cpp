#include "Support/TextFolding.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// kAll turns on all three folds; kCaseAndDiacritics leaves width alone, so full-width letters keep
// their width but still change case.
constexpr unsigned kAll = TextFolder::caseInsensitive | TextFolder::diacriticInsensitive | TextFolder::widthInsensitive;
constexpr unsigned kCaseAndDiacritics = TextFolder::caseInsensitive | TextFolder::diacriticInsensitive;

TEST(TextFolding, FoldsCaseDiacriticsAndWidthAsAsked)
{
    struct Case {
        const char *name;
        unsigned options;
        QString text;
        QString folded;
    };
    // fullCaseFolding shows one letter becoming two (ß to ss); voicedKanaLoseTheirMarks shows that
    // half-width ｶﾞ, a kana plus a separate voiced mark, and full-width ガ both come out as カ;
    // loneSurrogateKept shows an unpaired high surrogate passing through while the A after it
    // still folds.
    const Case cases[] = {
        {"caseOnlyKeepsAccents", TextFolder::caseInsensitive, QStringLiteral("ÄBC Crème"), QStringLiteral("äbc crème")},
        {"accentsAndCase", kCaseAndDiacritics, QStringLiteral("Crème BRÛLÉE"), QStringLiteral("creme brulee")},
        {"decomposedAccent", kCaseAndDiacritics, QStringLiteral("Cafe\u0301"), QStringLiteral("cafe")},
        {"fullCaseFolding", TextFolder::caseInsensitive, QStringLiteral("Straße"), QStringLiteral("strasse")},
        {"dottedCapitalIWithoutLocale", kCaseAndDiacritics, QStringLiteral("İzmir"), QStringLiteral("izmir")},
        {"fullWidthLatinKeptWithoutWidthFolding", kCaseAndDiacritics, QStringLiteral("ＭＴＧ"),
            QStringLiteral("ｍｔｇ")},
        {"fullWidthLatinAndDigits", kAll, QStringLiteral("ＭＴＧ１２３"), QStringLiteral("mtg123")},
        {"halfWidthKatakana", TextFolder::widthInsensitive, QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("カタカナ")},
        {"voicedKanaLoseTheirMarks", kAll, QStringLiteral("ｶﾞｲﾄﾞとガイド"), QStringLiteral("カイトとカイト")},
        {"ideographicSpaceBecomesSpace", kAll, QStringLiteral("会議\u3000室"), QStringLiteral("会議 室")},
        {"hangulStaysComposed", kAll, QStringLiteral("한국어"), QStringLiteral("한국어")},
        {"kanaLoseVoicingKanjiStay", kAll, QStringLiteral("設計レビュー"), QStringLiteral("設計レヒュー")},
        {"supplementaryLetterFolds", TextFolder::caseInsensitive, QStringLiteral("\U00010400"),
            QStringLiteral("\U00010428")},
        {"emojiUntouched", kAll, QStringLiteral("🎉 Party"), QStringLiteral("🎉 party")},
        {"loneSurrogateKept", kAll, QString(QChar(0xD800)) + QStringLiteral("A"),
            QString(QChar(0xD800)) + QStringLiteral("a")},
        {"nothingAsked", 0, QStringLiteral("ÀＢｶ"), QStringLiteral("ÀＢｶ")},
    };
    for (const Case &c : cases) {
        // The trace names the case in any failure, since every case reports the same assertion
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFolder(c.options).fold(c.text), c.folded);
    }
}

TEST(TextFolding, TurkishLocaleFoldsDottedAndDotlessI)
{
    const TextFolder turkish(kCaseAndDiacritics, QLocale(QStringLiteral("tr_TR")));
    EXPECT_EQ(turkish.fold(u"İSTANBUL"), QStringLiteral("istanbul"));
    EXPECT_EQ(turkish.fold(u"ISPARTA"), QStringLiteral("ısparta"));

    const TextFolder japanese(kCaseAndDiacritics, QLocale(QStringLiteral("ja_JP")));
    EXPECT_EQ(japanese.fold(u"ISPARTA"), QStringLiteral("isparta"));
}

TEST(TextFolding, SearchFormCollapsesWhiteSpace)
{
    const TextFolder folder(kAll);
    struct Case {
        const char *name;
        QString text;
        QString form;
    };
    // Runs of any white space, including U+3000, no-break space, line separator and next line,
    // become one space and the ends are trimmed; in markBetweenSpacesVanishes diacritic folding
    // drops the lone accent, leaving two spaces that collapse to one.
    const Case cases[] = {
        {"runsAndEnds", QStringLiteral("  Weekly\t\tＭＴＧ\r\n\u3000会議 "), QStringLiteral("weekly mtg 会議")},
        {"onlyWhiteSpace", QStringLiteral(" \n\u3000\u00A0\u2028"), QString()},
        {"empty", QString(), QString()},
        {"markBetweenSpacesVanishes", QStringLiteral("a \u0301 b"), QStringLiteral("a b")},
        {"nextLineAndNoBreakSpace", QStringLiteral("a\u0085b\u00A0c"), QStringLiteral("a b c")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder.searchForm(c.text), c.form);
    }
}

TEST(TextFolding, AppendingPiecesEqualsFoldingTheJoinedText)
{
    const TextFolder folder(kAll);
    const QList<QStringList> pieceLists = {
        {QStringLiteral("Title"), QStringLiteral("  Room 1 "), QString(), QStringLiteral("\u3000")},
        {QString(), QStringLiteral("\u0301"), QStringLiteral("ＡＢ")},
        {QStringLiteral(" "), QStringLiteral(" ")},
        {QStringLiteral("end "), QStringLiteral(" start")},
    };
    // Each list is appended piece by piece and compared with searchForm of the pieces joined by
    // single spaces, so empty and space-only pieces must add no doubled or trailing space: {"end
    // ", " start"} gives "end start".
    for (const QStringList &pieces : pieceLists) {
        SCOPED_TRACE(pieces.join(u'|').toStdString());
        QString built;
        for (const QString &piece : pieces)
            folder.appendSearchForm(built, piece);
        EXPECT_EQ(built, folder.searchForm(pieces.join(u' ')));
    }
}

} // namespace
