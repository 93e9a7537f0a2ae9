// Where windows, popovers and popups go: inside the available area of their screen.
#include "Views/Parts/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, SizesFitTheAreaWithTheirFrameButNeverGoBelowTheMinimum)
{
    // Frame margins of 1, 22, 1 and 1 add 2 to a width and 23 to a height before the size is
    // compared with the area.
    const QMargins frame(1, 22, 1, 1);
    // laptopWithAPanel keeps its width of 1280 since 1282 fits in 1366, and takes the height 736 -
    // 23 = 713. smallerThanTheMinimum would fit 798 × 577 but gets its minimum of 1000 × 640.
    const struct {
        const char *name;
        QSize preferred;
        QSize minimum;
        QSize area;
        QSize expected;
    } cases[] = {
        {"roomyScreen", {1280, 820}, {1000, 640}, {1920, 1080}, {1280, 820}},
        {"laptopWithAPanel", {1280, 820}, {1000, 640}, {1366, 736}, {1280, 713}},
        {"smallScreen", {1280, 820}, {400, 300}, {1000, 700}, {998, 677}},
        {"smallerThanTheMinimum", {1280, 820}, {1000, 640}, {800, 600}, {1000, 640}},
        {"noScreenAtAll", {1280, 820}, {}, {0, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fittedSize(c.preferred, c.minimum, c.area, frame), c.expected);
    }
}

TEST(WindowPlacement, RectanglesMoveInsideTheAreaKeepingTheirStartInReach)
{
    // The area spans x 1000 to 2000. In pastTheBottomTrailingCorner the right edge of 2100 comes
    // back to 2000 and the bottom of 750 comes back to 700, while a rect larger than the area is
    // placed at its top-left corner, 1000,0.
    const QRect area(1000, 0, 1000, 700);
    const struct {
        const char *name;
        QRect rect;
        QRect expected;
    } cases[] = {
        {"inside", {1100, 100, 200, 100}, {1100, 100, 200, 100}},
        {"pastTheBottomTrailingCorner", {1900, 650, 200, 100}, {1800, 600, 200, 100}},
        {"beforeTheTopLeadingCorner", {950, -20, 200, 100}, {1000, 0, 200, 100}},
        {"largerThanTheArea", {1050, 50, 1200, 800}, {1000, 0, 1200, 800}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::keptInside(c.rect, area), c.expected);
    }
}

TEST(WindowPlacement, PopupsOpenBelowTheirAnchorOrAboveItWhereOnlyThereIsRoom)
{
    const QRect area(0, 0, 1000, 700);
    // In nearTheBottom, opening below would end at 624 + 200 = 824, past 700, so the popup ends at
    // the anchor's top: 600 - 200 = 400. At 500 pixels tall it fits neither way and ends at the
    // area's bottom: 700 - 500 = 200.
    const QSize size(300, 200);
    const struct {
        const char *name;
        QRect anchor;
        QSize size;
        QRect expected;
    } cases[] = {
        {"roomBelow", {100, 100, 80, 24}, size, {100, 124, 300, 200}},
        {"nearTheBottom", {100, 600, 80, 24}, size, {100, 400, 300, 200}},
        {"nearTheBottomTrailingCorner", {900, 600, 80, 24}, size, {700, 400, 300, 200}},
        {"roomNeitherBelowNorAbove", {100, 300, 80, 24}, {300, 500}, {100, 200, 300, 500}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::belowOrAbove(c.anchor, c.size, area), c.expected);
    }
}

} // namespace
