/*
 * Checks that tooltip text from PlainToolTip::text reads back, through TestSupport::shownToolTip,
 * as the characters it was made from. Ampersands, tags, typed entities, runs of blanks, tabs, line
 * breaks and emoji all come back unchanged, and an empty string makes an empty tooltip. Each long
 * input of LongOutsideText comes back as its own start of at most OutsideText::lineUnits units,
 * followed by an ellipsis. CR LF pairs and lone CRs come back as single LF breaks, and all other
 * breaks stay where they are, even at either end.
 */
#include "TestSupport.h"
#include "Views/Parts/LongOutsideText.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/PlainToolTip.h"

#include <gtest/gtest.h>

TEST(PlainToolTipTest, ShowsTheTextAsItWasWritten)
{
    const struct {
        const char *name;
        const char16_t *text;
    } cases[] = {
        {"ampersand", u"R&D review"},
        {"comparison and quotes", u"a > b \"quoted\" 'single'"},
        {"markup", u"<b>bold</b> <img src=\"file:///etc/passwd\">"},
        {"an entity typed as text", u"&amp; &lt;tag&gt; &#x41;"},
        {"a leading tag name", u"<p>"},
        {"spaces kept", u"  two  spaces\tand a tab "},
        {"line breaks kept", u"first\nsecond\n\nfourth"},
        {"Japanese and emoji", u"定例 & 振り返り 👍🏽"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The char16_t literals are UTF-16, so surrogate pairs such as the emoji with its
        // skin-tone modifier come through as they are.
        const QString text = QStringView(c.text).toString();
        EXPECT_EQ(TestSupport::shownToolTip(PlainToolTip::text(text)), text);
    }
    EXPECT_TRUE(PlainToolTip::text(QString()).isEmpty()) << "no text, no tooltip";
}

TEST(PlainToolTipTest, ALongTextShowsItsStartCutWithAnEllipsis)
{
    // A tooltip is laid out whole when it shows: of any text, no more than a screen holds.
    for (const auto &input : LongOutsideText::inputs()) {
        SCOPED_TRACE(input.name);
        QString shown = TestSupport::shownToolTip(PlainToolTip::text(input.text));
        ASSERT_TRUE(shown.endsWith(u'…')) << shown.left(60).toStdString();
        // The ellipsis is one UTF-16 unit, so chopping one unit leaves exactly the part of the
        // input that was kept.
        shown.chop(1);
        EXPECT_LE(shown.size(), OutsideText::lineUnits);
        EXPECT_TRUE(input.text.startsWith(shown));
    }
}

TEST(PlainToolTipTest, LineBreaksShowAsWritten)
{
    // A CR LF is one break; every other break stays where it is, at either end too.
    const struct {
        const char *name;
        const char16_t *text;
        const char16_t *shown;
    } cases[] = {
        {"CR LF", u"会議\r\n議事録", u"会議\n議事録"},
        {"lone CR", u"a\rb", u"a\nb"},
        {"break at the start", u"\n先頭に改行", u"\n先頭に改行"},
        {"break at the end", u"末尾に改行\n", u"末尾に改行\n"},
        {"CR LF at both ends", u"\r\n\r\n本文\r\n", u"\n\n本文\n"},
        {"blank lines between", u"a\n\n\nb", u"a\n\n\nb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestSupport::shownToolTip(PlainToolTip::text(QStringView(c.text).toString())),
            QStringView(c.shown).toString());
    }
}
