/*
 * Checks that PlainToolTip::text makes a tooltip that TestSupport::shownToolTip reads back as the
 * very characters given, for ampersands, quotes, tags, typed entities, blanks, tabs, line breaks
 * and emoji, and that an empty string makes an empty tooltip.
 */
#include "TestSupport.h"
#include "Views/PlainToolTip.h"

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
        const QString text = QStringView(c.text).toString();
        EXPECT_EQ(TestSupport::shownToolTip(PlainToolTip::text(text)), text);
    }
    EXPECT_TRUE(PlainToolTip::text(QString()).isEmpty()) << "no text, no tooltip";
}
