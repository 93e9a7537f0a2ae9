#pragma once

#include "Support/Date.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QPainter;
class QTimeLine;

// A small animated sign that the assistant is working: about two hundred grey dots on a tilted
// sphere, a still core and ten rings along which waves travel, painted back to front. 24 × 24
// pixels. It moves at most 30 frames a second while it is active, shown and its window is not
// minimised; otherwise its timeline is stopped. Inactive (or with reduced motion) it shows the
// still pose; a hidden or minimised window freezes it in its current pose.
class MeetingThinkingOrb final : public QWidget {
    Q_OBJECT

public:
    struct Particle {
        QPointF point;  // centre, y growing downwards
        double z = 0;   // depth towards the viewer; larger is nearer
        double radius = 0;
        double white = 0;  // grey level in light appearance
        double alpha = 0;
    };

    static constexpr int kSide = 24;
    // The time of the still pose, in seconds.
    static constexpr double kStillTime = 0.6;
    static constexpr double kMinimumRadius = 0.3;
    static constexpr int kFrameIntervalMs = 34;  // under 30 frames a second

    explicit MeetingThinkingOrb(QWidget *parent = nullptr);
    ~MeetingThinkingOrb() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // The clock of the animation (seconds since 2001); Date::now unless replaced.
    void setClock(std::function<Date()> clock) { m_clock = std::move(clock); }

    // Whether the timeline runs.
    bool isAnimating() const;
    // The time the next paint draws.
    double frameTime() const;

    // The dots of one frame for a canvas of the given size at time t, in painting order (core,
    // then rings, stably sorted from far to near).
    static QList<Particle> particles(QSizeF size, double t);
    // A dot's fill: its grey level (mirrored in dark appearance) at its opacity.
    static QColor colour(const Particle &particle, bool dark);
    // The square a dot is inscribed in; no dot is smaller than the minimum radius.
    static QRectF dotRect(const Particle &particle);
    // Paints one frame.
    static void paint(QPainter &painter, QSizeF size, double t, bool dark);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTimeline();
    void tick();

    bool m_active = false;
    bool m_reduceMotion = false;
    double m_lastTime = kStillTime;
    std::function<Date()> m_clock = [] { return Date::now(); };
    QTimeLine *m_timeline = nullptr;
    QWidget *m_watchedWindow = nullptr;
};
