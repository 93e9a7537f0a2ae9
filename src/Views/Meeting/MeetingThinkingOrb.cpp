/*
 * Draws and animates the orb. `particles` computes every dot of one frame from a canvas size and a
 * time in seconds, `paint` fills them in the returned far-to-near order, and `paintEvent` feeds it
 * `frameTime`. The looping `QTimeLine` only serves as a ticker: each tick reads the replaceable
 * clock into `m_lastTime` and repaints, so the pose follows the clock, not the timeline's value.
 * `updateTimeline` decides whether the ticker runs, and it is called after every change of active
 * state, reduced motion, visibility or the window's minimised state.
 */
#include "Views/Meeting/MeetingThinkingOrb.h"

#include "Views/Parts/ShellStyle.h"

#include <QEvent>
#include <QPainter>
#include <QTimeLine>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Angles in radians: `kTilt` tips the whole sphere towards the viewer in `project`, while
// `kRingTilt` tips each ring's circle over before it is pushed onto the sphere.
constexpr double kTilt = 0.3;
constexpr double kRingTilt = 0.55;
// One frame holds 8 + 10 × 20 = 208 dots, the count reserved in `particles`.
constexpr int kCoreCount = 8;
constexpr int kRingCount = 10;
constexpr int kDotsPerRing = 20;

// The geometry shared by all dots of one frame; `sphereRadius` also normalises depth in
// `depthFactor`.
struct Frame {
    QPointF centre;
    double sphereRadius = 0;
    double sizeScale = 0;
};

// Tilts a point of the sphere towards the viewer and projects it onto the canvas.
MeetingThinkingOrb::Particle project(const Frame &frame, double x, double y, double z)
{
    // A rotation about the x axis by `kTilt`; the screen point subtracts the tilted y because
    // canvas y grows downwards, while depth keeps larger values nearer.
    const double tiltedY = y * std::cos(kTilt) - z * std::sin(kTilt);
    const double depth = y * std::sin(kTilt) + z * std::cos(kTilt);
    MeetingThinkingOrb::Particle particle;
    particle.point = QPointF(frame.centre.x() + x, frame.centre.y() - tiltedY);
    particle.z = depth;
    return particle;
}

// Maps depth from −radius..radius to 0 (farthest) .. 1 (nearest); for example, a depth of half the
// radius gives 0.75.
double depthFactor(const Frame &frame, double depth)
{
    return (depth / frame.sphereRadius + 1) / 2;
}

} // namespace

// A loop count of 0 repeats the one-second timeline forever; its value is never read, only its
// ticks.
MeetingThinkingOrb::MeetingThinkingOrb(QWidget *parent)
    : QWidget(parent)
    , m_timeline(new QTimeLine(1000, this))
{
    setObjectName(QStringLiteral("meetingThinkingOrb"));
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timeline->setLoopCount(0);
    m_timeline->setUpdateInterval(kFrameIntervalMs);
    m_timeline->setEasingCurve(QEasingCurve::Linear);
    connect(m_timeline, &QTimeLine::valueChanged, this, &MeetingThinkingOrb::tick);
}

MeetingThinkingOrb::~MeetingThinkingOrb() = default;

void MeetingThinkingOrb::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Takes the current time so the first paint after activation does not show a stale pose, even
    // while hidden, when `updateTimeline` starts nothing.
    if (active)
        m_lastTime = m_clock().timeIntervalSinceReferenceDate();
    updateTimeline();
    update();
}

void MeetingThinkingOrb::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    if (!reduce && m_active)
        m_lastTime = m_clock().timeIntervalSinceReferenceDate();
    updateTimeline();
    update();
}

bool MeetingThinkingOrb::isAnimating() const
{
    return m_timeline->state() == QTimeLine::Running;
}

// Inactive or reduced motion draws the fixed still pose; otherwise it draws the last tick's time,
// which stays frozen while the timeline is stopped by hiding or minimising.
double MeetingThinkingOrb::frameTime() const
{
    return m_active && !m_reduceMotion ? m_lastTime : kStillTime;
}

void MeetingThinkingOrb::updateTimeline()
{
    const QWidget *top = window();
    // Minimising does not hide the widget, so the top-level window's state is checked as well.
    const bool sceneActive = isVisible() && top && !top->isMinimized();
    const bool run = m_active && !m_reduceMotion && sceneActive;
    // Only transitions start or stop the timeline, so a running one is never restarted; the time
    // is refreshed first so the first frame is current.
    if (run && m_timeline->state() != QTimeLine::Running) {
        m_lastTime = m_clock().timeIntervalSinceReferenceDate();
        m_timeline->start();
    } else if (!run && m_timeline->state() != QTimeLine::NotRunning) {
        m_timeline->stop();
    }
}

void MeetingThinkingOrb::tick()
{
    m_lastTime = m_clock().timeIntervalSinceReferenceDate();
    update();
}

void MeetingThinkingOrb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Minimising the window does not hide this widget; the window's state changes tell.
    if (QWidget *top = window(); top != m_watchedWindow) {
        // Moves the filter when the orb has landed in another window; when the orb is itself the
        // window, `changeEvent` already sees its state changes.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    updateTimeline();
}

void MeetingThinkingOrb::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimeline();
}

void MeetingThinkingOrb::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Covers the case where the orb is its own top-level window and so receives its state changes
    // directly.
    if (event->type() == QEvent::WindowStateChange)
        updateTimeline();
}

bool MeetingThinkingOrb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateTimeline();
    // Only observes; the event is passed on and never consumed.
    return QWidget::eventFilter(watched, event);
}

void MeetingThinkingOrb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()), frameTime(), ShellStyle::isDark(palette()));
}

QList<MeetingThinkingOrb::Particle> MeetingThinkingOrb::particles(QSizeF size, double t)
{
    // For the 24 × 24 canvas: the sphere radius is 9.36, and `sizeScale` = (24/300)^0.6 ≈ 0.22, so
    // a core dot's radius of 0.8 × 0.22 ≈ 0.18 is raised to `kMinimumRadius` by `dotRect`.
    const double side = std::min(size.width(), size.height());
    Frame frame;
    frame.centre = QPointF(size.width() / 2, size.height() / 2);
    frame.sphereRadius = 0.39 * side;
    frame.sizeScale = std::pow(side / 300, 0.6);
    const double radius = frame.sphereRadius;
    // The waves advance 3.12 radians per second of clock time.
    const double phase = 3.12 * t;

    QList<Particle> out;
    out.reserve(kCoreCount + kRingCount * kDotsPerRing);

    // The core: a golden-angle spiral that does not move.
    for (int i = 0; i < kCoreCount; ++i) {
        // The golden angle π(3 − √5) ≈ 2.40 radians turns each dot; height steps from 0.875 down
        // to −0.875, and √(1 − height²) keeps every point on the unit sphere.
        const double angle = i * std::numbers::pi * (3 - std::sqrt(5.0));
        const double height = 1 - (i + 0.5) * 2 / kCoreCount;
        const double ring = std::sqrt(1 - height * height);
        Particle p = project(frame, radius * ring * std::cos(angle), radius * height, radius * ring * std::sin(angle));
        const double q = depthFactor(frame, p.z);
        p.radius = 0.8 * frame.sizeScale;
        p.white = 0.78;
        p.alpha = 0.1 + 0.22 * q;
        out.append(p);
    }

    // The rings: circles facing the viewer, rippled along the depth axis by two waves travelling
    // in opposite directions, tipped over and laid onto the sphere.
    for (int j = 0; j < kRingCount; ++j) {
        // u runs from −4.5 to 4.5, so e is 1 for the outer rings and 0.11 for the middle ones;
        // rings are shifted along depth by up to ±0.34, and the outer ones are 25% smaller and
        // 0.18 greyer.
        const double u = j - 4.5;
        const double e = std::abs(u) / 4.5;
        const double offset = 0.075 * u;
        const double ringPhase = 0.22 * j;
        const double sizeFactor = 1 - 0.25 * e;
        const double greyOffset = 0.18 * e;
        for (int k = 0; k < kDotsPerRing; ++k) {
            const double theta = 2 * std::numbers::pi * k / kDotsPerRing;
            // h is the dot's displacement along its ring's depth axis: one wave with 3 crests
            // travels towards growing theta, and one with 5 crests travels the other way.
            const double h = offset + 0.16 * std::sin(ringPhase + 3 * theta - 1.7 * phase)
                             + 0.07 * std::sin(1.1 * phase + 5 * theta);
            const double vx = std::cos(theta);
            // Rotates (cos θ, sin θ, h) about x by `kRingTilt`, then divides by its length to put
            // the dot on the sphere.
            const double vy = std::sin(theta) * std::cos(kRingTilt) - h * std::sin(kRingTilt);
            const double vz = std::sin(theta) * std::sin(kRingTilt) + h * std::cos(kRingTilt);
            const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
            Particle p = project(frame, radius * vx / length, radius * vy / length, radius * vz / length);
            const double q = depthFactor(frame, p.z);
            // Nearer dots grow and harden: as q goes from 0 to 1, the radius factor goes from 1.18
            // to 3.00, white from 0.52 to 0.08 (plus the grey offset), and alpha from 0.4 to 1.0.
            p.radius = frame.sizeScale * sizeFactor * (1.8241 * q + 1.1803);
            p.white = greyOffset - 0.44 * q + 0.52;
            p.alpha = 0.6 * q + 0.4;
            out.append(p);
        }
    }

    // Far dots come first so near ones cover them; the stable sort keeps the core-then-rings order
    // among equal depths, so a frame paints the same way every time.
    std::stable_sort(out.begin(), out.end(), [](const Particle &a, const Particle &b) { return a.z < b.z; });
    return out;
}

void MeetingThinkingOrb::paint(QPainter &painter, QSizeF size, double t, bool dark)
{
    // `save` and `restore` hand the caller's painter back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Particle &p : particles(size, t)) {
        painter.setBrush(colour(p, dark));
        painter.drawEllipse(dotRect(p));
    }
    painter.restore();
}

QColor MeetingThinkingOrb::colour(const Particle &particle, bool dark)
{
    // Dark appearance mirrors the grey level, so white 0.3 becomes 0.7 while alpha is kept.
    const double grey = dark ? 1 - particle.white : particle.white;
    return QColor::fromRgbF(float(grey), float(grey), float(grey), float(particle.alpha));
}

QRectF MeetingThinkingOrb::dotRect(const Particle &particle)
{
    const double r = std::max(particle.radius, kMinimumRadius);
    // The square is centred on the dot, with a side of twice the clamped radius.
    return QRectF(particle.point.x() - r, particle.point.y() - r, 2 * r, 2 * r);
}
