// The main window's first size and place on screens of different sizes.
#include "TestSupport.h"

#include "App/SorvelMainWindow.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window with a page of the given minimum size, shown for the first time on the screen.
std::unique_ptr<SorvelMainWindow> shownOn(QScreen *screen, QSize pageMinimum = {})
{
    auto window = std::make_unique<SorvelMainWindow>();
    window->setScreen(screen);
    window->move(screen->geometry().topLeft());
    auto *page = new QWidget;
    if (pageMinimum.isValid())
        page->setMinimumSize(pageMinimum);
    window->setPage(page);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

TEST(SorvelMainWindowPlacement, OpensAtItsSizeWhereTheScreenAllowsItElseFillsTheAvailableArea)
{
    QScreen *large = TestSupport::testScreen("large");
    QScreen *small = TestSupport::testScreen("small");
    if (!large || !small)
        GTEST_SKIP() << "needs the test screens of the offscreen platform";

    const auto roomy = shownOn(large);
    EXPECT_EQ(roomy->size(), QSize(1280, 820));
    EXPECT_TRUE(large->availableGeometry().contains(roomy->frameGeometry()));
    EXPECT_LE(std::abs(roomy->frameGeometry().center().x() - large->availableGeometry().center().x()), 1);

    // Frame included, the window takes the available area of a screen too small for it.
    const auto filling = shownOn(small);
    EXPECT_EQ(filling->frameGeometry(), small->availableGeometry());

    // Never below its minimum: wider than the screen, it starts at the area's leading edge.
    const auto wide = shownOn(small, QSize(1100, 300));
    EXPECT_EQ(wide->width(), 1100);
    EXPECT_EQ(wide->frameGeometry().topLeft(), small->availableGeometry().topLeft());
    EXPECT_EQ(wide->frameGeometry().height(), small->availableGeometry().height());
}

} // namespace
