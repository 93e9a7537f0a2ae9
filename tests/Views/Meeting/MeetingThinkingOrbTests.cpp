/*
 * Tests MeetingThinkingOrb's static frame math and its animation clock. particles() is checked for
 * count, depth order, sphere bounds and the ranges of radius, grey and alpha, and colour() for the
 * dark mirror. The widget is checked for when its frame time follows an injected clock, freezes,
 * or falls back to kStillTime. frame() paints one pose into a transparent image, so poses are
 * compared pixel for pixel.
 */
#include "Views/Meeting/MeetingThinkingOrb.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Orb = MeetingThinkingOrb;

QImage frame(const Orb &orb)
{
    // Premultiplied ARGB on a transparent fill means two frames are equal only if every painted
    // dot matches.
    QImage image(Orb::kSide, Orb::kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Orb::paint(painter, QSizeF(Orb::kSide, Orb::kSide), orb.frameTime(), false);
    return image;
}

TEST(MeetingThinkingOrb, GeometryOfTheFrame)
{
    const QSizeF square(24, 24);
    // Times from small to very large check that the geometry holds at any clock value.
    for (double t : {0.6, 12.3, 700000000.5}) {
        SCOPED_TRACE(t);
        const QList<Orb::Particle> dots = Orb::particles(square, t);
        ASSERT_EQ(dots.size(), 208);
        // Far to near.
        EXPECT_TRUE(std::is_sorted(dots.begin(), dots.end(), [](const auto &a, const auto &b) { return a.z < b.z; }));
        int core = 0;
        double smallest = 1e9;
        double largest = 0;
        for (const Orb::Particle &p : dots) {
            // All on the sphere of radius 0.39 × 24 around the centre.
            EXPECT_LE(QLineF(p.point, QPointF(12, 12)).length(), 9.36 + 1e-9);
            // dotRect never draws narrower than twice kMinimumRadius, however small the particle
            // radius is.
            EXPECT_GE(Orb::dotRect(p).width(), 2 * Orb::kMinimumRadius - 1e-12);
            // Core dots are recognised by a grey of exactly 0.78. There must be 8 of them, each
            // with radius 0.8 × 0.21972 ≈ 0.1758.
            if (p.white == 0.78) {
                ++core;
                EXPECT_NEAR(p.radius, 0.8 * 0.21972, 1e-4);
            } else {
                smallest = std::min(smallest, p.radius);
                largest = std::max(largest, p.radius);
                EXPECT_GE(p.white, 0.10 - 1e-9);
                EXPECT_LE(p.white, 0.70 + 1e-9);
                EXPECT_GE(p.alpha, 0.4 - 1e-9);
                EXPECT_LE(p.alpha, 1 + 1e-9);
            }
        }
        EXPECT_EQ(core, 8);
        // The other dots' radii must lie strictly between 0.18 and 0.65, above the core size.
        EXPECT_GT(smallest, 0.18);
        EXPECT_LT(largest, 0.65);
    }
}

TEST(MeetingThinkingOrb, NonSquareCanvasUsesItsSmallerSideAndStaysCentred)
{
    // On 48 × 24 the smaller side is 24 and the sphere moves right by (48 − 24) / 2 = 12, with y
    // and radius unchanged.
    const QList<Orb::Particle> wide = Orb::particles(QSizeF(48, 24), 3);
    const QList<Orb::Particle> square = Orb::particles(QSizeF(24, 24), 3);
    ASSERT_EQ(wide.size(), square.size());
    for (qsizetype i = 0; i < wide.size(); ++i) {
        EXPECT_NEAR(wide[i].point.x(), square[i].point.x() + 12, 1e-9);
        EXPECT_NEAR(wide[i].point.y(), square[i].point.y(), 1e-9);
        EXPECT_DOUBLE_EQ(wide[i].radius, square[i].radius);
    }
}

TEST(MeetingThinkingOrb, DarkAppearanceMirrorsTheGrey)
{
    const QList<Orb::Particle> dots = Orb::particles(QSizeF(24, 24), Orb::kStillTime);
    for (const Orb::Particle &p : dots) {
        const QColor light = Orb::colour(p, false);
        const QColor dark = Orb::colour(p, true);
        // The red parts sum to 1, so dark grey is one minus light grey. For example, core 0.78
        // becomes 0.22, and alpha is unchanged.
        EXPECT_NEAR(light.redF() + dark.redF(), 1.0, 1e-4);
        EXPECT_FLOAT_EQ(light.alphaF(), dark.alphaF());
        if (p.white == 0.78) {
            EXPECT_NEAR(dark.redF(), 0.22, 1e-4);
        }
    }
}

TEST(MeetingThinkingOrb, StillPoseUnlessActiveWithMotion)
{
    double now = 1000;
    Orb orb;
    // The injected clock lets the test move time by hand. While inactive, frameTime stays at
    // kStillTime whatever the clock says.
    orb.setClock([&] { return Date(now); });
    const QImage still = frame(orb);
    EXPECT_EQ(orb.frameTime(), Orb::kStillTime);

    orb.setActive(true);
    orb.setReduceMotion(true);
    const QImage reduced = frame(orb);
    // With reduced motion on, advancing the clock 3.7 s leaves the frame unchanged, and that frame
    // equals the inactive pose.
    now = 1003.7;
    EXPECT_EQ(frame(orb), reduced);
    EXPECT_EQ(reduced, still);

    // Motion on again: the pose follows the clock.
    orb.setReduceMotion(false);
    EXPECT_EQ(orb.frameTime(), 1003.7);
    EXPECT_NE(frame(orb), still);
}

TEST(MeetingThinkingOrb, TimelineRunsOnlyWhileActiveAndShown)
{
    QWidget window;
    window.resize(100, 100);
    auto *orb = new Orb(&window);
    window.show();
    // A visible orb does not animate until it is made active.
    EXPECT_FALSE(orb->isAnimating());

    orb->setActive(true);
    EXPECT_TRUE(orb->isAnimating());

    orb->hide();
    EXPECT_FALSE(orb->isAnimating());
    orb->show();
    EXPECT_TRUE(orb->isAnimating());

    // A minimised window freezes the pose where it was.
    double now = 50;
    orb->setClock([&] { return Date(now); });
    // Minimising stops the animation, and frameTime keeps the value it had, even after the clock
    // moves from 50 to 60.
    window.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(orb->isAnimating());
    const double frozen = orb->frameTime();
    now = 60;
    EXPECT_EQ(orb->frameTime(), frozen);
    // Restoring the window resumes the animation at the clock's current 60, not at the frozen
    // value.
    window.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(orb->isAnimating());
    EXPECT_EQ(orb->frameTime(), 60);

    // Deactivating stops the animation and returns to the still pose.
    orb->setActive(false);
    EXPECT_FALSE(orb->isAnimating());
    EXPECT_EQ(orb->frameTime(), Orb::kStillTime);
}

} // namespace
