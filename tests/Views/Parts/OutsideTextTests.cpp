// The shown part of outside text: the lines of any text are few, fit their width, end in "…" when
// the text goes on and are cut between characters; short texts are shown as they are; the label
// shows the lines of its width and is as tall as they are.
#include "Support/UnicodeText.h"
#include "Views/Parts/LongOutsideText.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SorvelStyle.h"
#include "Views/Search/SearchView.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kEllipsis = QStringLiteral("…");

QFont pixelFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

qsizetype unitsOf(const QStringList &lines)
{
    qsizetype units = 0;
    for (const QString &line : lines)
        units += line.size();
    return units;
}

} // namespace

TEST(OutsideText, LinesOfAnyTextAreFewFitTheirWidthAndEndInAnEllipsis)
{
    const QFont font = pixelFont(13);
    const QFontMetricsF metrics(font);
    constexpr qreal kWidth = 300;
    for (const auto &input : LongOutsideText::inputs()) {
        for (const int maxLines : {1, 2, 3}) {
            SCOPED_TRACE(std::string(input.name) + ", at most " + std::to_string(maxLines) + " lines");
            const QStringList lines = OutsideText::lines(input.text, font, kWidth, maxLines);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), maxLines);
            EXPECT_TRUE(lines.last().endsWith(kEllipsis)) << lines.last().left(60).toStdString();
            EXPECT_LE(unitsOf(lines), OutsideText::unitsFor(font, kWidth, maxLines + 1) + 1);
            for (const QString &line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), kWidth);
        }
    }
}

TEST(OutsideText, TheShownLinesAreTheStartOfTheTextCutBetweenCharacters)
{
    // Texts without blanks, so that their lines join up again into the start of the text.
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"japanese", QStringLiteral("全社合同会議と各部門の進捗報告").repeated(400)},
        {"families", QStringLiteral("👨‍👩‍👧").repeated(2'000)},
        {"accented letters", QStringLiteral("e\u0301").repeated(5'000)},
        {"flags", QStringLiteral("🇯🇵").repeated(3'000)},
    };
    const QFont font = pixelFont(13);
    for (const auto &c : cases) {
        for (const int maxLines : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", at most " + std::to_string(maxLines) + " lines");
            QString shown = OutsideText::lines(c.text, font, 200, maxLines).join(QString());
            ASSERT_TRUE(shown.endsWith(kEllipsis));
            shown.chop(1);
            ASSERT_TRUE(c.text.startsWith(shown)) << shown.toStdString();
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, c.text);
            finder.setPosition(shown.size());
            EXPECT_TRUE(finder.isAtBoundary()) << "cut at " << shown.size();
        }
    }
    // One character of combining accents has no boundary to cut at: only its start is shown.
    const QString pile = QStringLiteral("a") + QString(20'000, QChar(0x0301));
    const QStringList lines = OutsideText::lines(pile, font, 200, 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], pile.left(UnicodeText::kLongestCharacter) + kEllipsis);
}

TEST(OutsideText, ShortTextsAreShownAsTheyAre)
{
    const struct {
        const char *name;
        QString text;
        int maxLines;
        QStringList lines;
    } cases[] = {
        {"one line", QStringLiteral("定例会議"), 2, {QStringLiteral("定例会議")}},
        {"own line breaks", QStringLiteral("一行目\n二行目"), 3, {QStringLiteral("一行目"), QStringLiteral("二行目")}},
        {"line breaks on one line", QStringLiteral("一行目\r\n二行目"), 1, {QStringLiteral("一行目 二行目")}},
        {"empty", QString(), 2, {QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutsideText::lines(c.text, pixelFont(13), 300, c.maxLines), c.lines);
    }
    EXPECT_EQ(OutsideText::shownPart(QStringLiteral("会議メモ"), 10), QStringLiteral("会議メモ"));
    EXPECT_EQ(OutsideText::shownPart(QStringLiteral("会議メモ"), 2), QStringLiteral("会議…"));
    EXPECT_EQ(OutsideText::shownPart(QStringLiteral("ab👍🏽"), 3), QStringLiteral("ab…"));
}

TEST(OutsideTextLabel, ShowsTheLinesOfItsWidthAndIsAsTallAsThey)
{
    const QString title = QStringLiteral("第三四半期の事業計画に関する全社合同会議と各部門の進捗報告").repeated(10);
    for (const bool selectable : {false, true}) {
        SCOPED_TRACE(selectable ? "selectable" : "plain");
        OutsideTextLabel label(2);
        label.setFont(pixelFont(16));
        if (selectable)
            label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setFullText(title);
        label.show();
        for (const int width : {320, 180}) {
            SCOPED_TRACE(width);
            label.resize(width, label.heightForWidth(width));
            const QStringList lines = label.text().split(u'\n');
            EXPECT_EQ(lines, OutsideText::lines(title, label.font(), width, 2));
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].endsWith(kEllipsis));
            EXPECT_EQ(label.fullText(), title);
            // As tall as the same lines in a label of their own.
            QLabel same;
            same.setFont(label.font());
            same.setTextInteractionFlags(label.textInteractionFlags());
            same.setText(label.text());
            EXPECT_EQ(label.heightForWidth(width), same.sizeHint().height());
        }
        label.setFullText(QStringLiteral("定例"));
        EXPECT_EQ(label.text(), QStringLiteral("定例"));
    }
}

TEST(OutsideText, AStringTerminatorNeverChoosesAnotherText)
{
    // Qt's text drawing reads U+009C as a separator between alternative texts and shows the first
    // that fits: the shown lines never hold one, and are the start of the text however it ends.
    const struct {
        const char *name;
        QString text;
        qreal width;
    } cases[] = {
        {"fits whole", QStringLiteral("Budget review\u009Cand layoffs"), 1000},
        {"cut", QStringLiteral("Budget review\u009Cand layoffs"), 60},
        {"long first text", QString(200, u'W') + QStringLiteral("\u009Cshort"), 300},
        {"at the start", QStringLiteral("\u009C") + QString(200, u'W'), 100},
    };
    const QFont font = pixelFont(13);
    for (const auto &c : cases) {
        // Lines join up again into the text but for the blanks where they break.
        const QString whole = QString(c.text).replace(QChar(0x009C), QChar::ReplacementCharacter).remove(u' ');
        for (const int maxLines : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", at most " + std::to_string(maxLines) + " lines");
            QString shown = OutsideText::lines(c.text, font, c.width, maxLines).join(QString()).remove(u' ');
            EXPECT_FALSE(shown.contains(QChar(0x009C)));
            if (!shown.endsWith(kEllipsis)) {
                EXPECT_EQ(shown, whole);
                continue;
            }
            shown.chop(1);
            EXPECT_TRUE(whole.startsWith(shown)) << shown.toStdString();
            EXPECT_GE(shown.size(), 4);
        }
    }
}

TEST(OutsideText, LabelsShowAStringTerminatorLiterally)
{
    // The application's style, as the program installs it, for this test only.
    const QString previousStyle = QApplication::style()->name();
    SorvelStyle::install();
    const auto restore = qScopeGuard([&previousStyle] { QApplication::setStyle(QStyleFactory::create(previousStyle)); });

    const QString text = QStringLiteral("Budget review\u009Cand layoffs");
    const QString literal = QStringLiteral("Budget review\uFFFDand layoffs");
    // Drawn as the whole text, whoever set it; a label for outside text is also as wide as all of it.
    const auto drawn = [](QLabel &label) {
        label.resize(400, 40);
        return label.grab().toImage();
    };
    QLabel set;
    set.setTextFormat(Qt::PlainText);
    set.setText(text);
    const std::unique_ptr<QLabel> made(PaneStyle::plainLabel(text, nullptr));
    QLabel expected(literal);
    expected.setTextFormat(Qt::PlainText);
    EXPECT_EQ(drawn(set), drawn(expected));
    EXPECT_EQ(drawn(*made), drawn(expected));
    EXPECT_EQ(made->sizeHint(), expected.sizeHint());

    // The search's account pills draw their names themselves.
    AccountPill pill(text, std::nullopt, std::nullopt);
    AccountPill expectedPill(literal, std::nullopt, std::nullopt);
    EXPECT_EQ(pill.sizeHint(), expectedPill.sizeHint());
    pill.resize(pill.sizeHint());
    expectedPill.resize(pill.sizeHint());
    EXPECT_EQ(pill.grab().toImage(), expectedPill.grab().toImage());
}
