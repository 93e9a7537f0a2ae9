/*
 * Checks Color::fromHex, which reads a colour leniently from hex text, the accent colour shared
 * through ZodaduZodov, and the base font from SorvelTypography.
 */
#include "Support/Theme.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(Theme, ColorFromHexReadsLeniently)
{
    struct Case {
        const char *name;
        QString text;
        int red, green, blue;
    };
    // fromHex skips spaces, hashes and a 0x prefix, reads hex digits up to the first other
    // character and keeps the low 24 bits as red, green and blue: "#fff" is 0x000FFF, so red 0,
    // green 15, blue 255, and "blue" reads only b, giving blue 11; an input too large to hold
    // gives 255 in every channel.
    const Case cases[] = {
        {"spacesAround", QStringLiteral("  #ff8800 \n"), 255, 136, 0},
        {"withoutHash", QStringLiteral("5B5BD6"), 91, 91, 214},
        {"hashesOnBothEnds", QStringLiteral("##5B5BD6##"), 91, 91, 214},
        {"spaceAfterHash", QStringLiteral("# 5B5BD6"), 91, 91, 214},
        {"hexPrefix", QStringLiteral("0x5B5BD6"), 91, 91, 214},
        {"stopsAtNonHex", QStringLiteral("#5B5BD6zz"), 91, 91, 214},
        {"threeDigitsAreANumber", QStringLiteral("#fff"), 0, 15, 255},
        {"higherBitsIgnored", QStringLiteral("#12345678"), 0x34, 0x56, 0x78},
        {"overflowSaturates", QStringLiteral("FFFFFFFFFFFFFFFFFFFFFF"), 255, 255, 255},
        {"empty", QString(), 0, 0, 0},
        {"notHex", QStringLiteral("xyz"), 0, 0, 0},
        {"leadingHexLettersOfAWord", QStringLiteral("blue"), 0, 0, 0x0B},
        {"signNotAccepted", QStringLiteral("-ff"), 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor color = Color::fromHex(c.text);
        // Whatever the input, the result is an RGB colour with full alpha, so unreadable text
        // gives opaque black rather than an invalid colour.
        EXPECT_EQ(color.spec(), QColor::Rgb);
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(Theme, AccentIsTheSharedIndigo)
{
    EXPECT_EQ(ZodaduZodov::accent(), QColor::fromRgb(91, 91, 214));
    // Comparing addresses checks that accent returns a reference to one shared object, not a new
    // colour per call.
    EXPECT_EQ(&ZodaduZodov::accent(), &ZodaduZodov::accent());
}

// A point of the design is one logical pixel: text keeps the size of the boxes drawn around it,
// whatever dots per inch the screen reports.
TEST(Theme, BaseFontIsThirteenLogicalPixelsRegular)
{
    const QFont font = SorvelTypography::baseFont();
    // QFontInfo reports the pixel size the font actually resolves to, not only the size it asked
    // for.
    EXPECT_EQ(QFontInfo(font).pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Normal);
    // The family is checked only where SorvelTypography::hasNotoSansJP answers true.
    if (SorvelTypography::hasNotoSansJP()) {
        EXPECT_TRUE(font.family().startsWith(QStringLiteral("Noto Sans"))) << font.family().toStdString();
    }
}

} // namespace
