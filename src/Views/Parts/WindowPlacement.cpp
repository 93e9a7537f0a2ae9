/*
 * Sizes and positions top-level windows and popups inside a screen's available area, counting the
 * window manager's frame around them. placeWhenShown resizes the window and attaches a
 * FirstPlacement that filters the window's events. On the first Show it centres the window,
 * borrowing a frame from another shown window while its own is still unknown. On the first later
 * Move or Resize that reveals its own frame, it fits the window again and deletes itself.
 * fittedSize and keptInside do the arithmetic shared by both steps and by belowOrAbove.
 */
#include "Views/Parts/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

// Each side is the distance between the frame and client edges. All four are zero while the two
// rectangles coincide, which is how callers tell that no frame is known yet.
QMargins ownFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom()};
}

QSize minimumOf(const QWidget *window)
{
    // The larger of the explicit minimum and the layout's hint in each dimension, so a window is
    // never sized below what its contents need.
    return window->minimumSize().expandedTo(window->minimumSizeHint());
}

QRect screenArea(const QWidget *window)
{
    const QScreen *screen = window->screen();
    // An empty rectangle here makes place() skip placing altogether.
    return screen ? screen->availableGeometry() : QRect();
}

// The frame the window manager draws around the top-level window: its own once it is known, else
// that of another shown window of the program; none while no frame is known.
QMargins frameMargins(const QWidget *window)
{
    if (window) {
        const QMargins own = ownFrame(window);
        if (!own.isNull())
            return own;
    }
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        // Only visible plain windows and dialogs lend their frame; popups, tool windows and the
        // window itself are skipped.
        if (other == window || !other->isVisible()
            || (other->windowType() != Qt::Window && other->windowType() != Qt::Dialog))
            continue;
        const QMargins frame = ownFrame(other);
        if (!frame.isNull())
            return frame;
    }
    return {};
}

// Places the window as it is first shown, and fits it again once its frame is known; then goes.
class FirstPlacement final : public QObject {
public:
    FirstPlacement(QWidget *window, QSize preferred) : QObject(window), m_window(window), m_preferred(preferred)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once done, events pass straight through until deleteLater runs. Returning false
        // everywhere lets the window still handle every event itself.
        if (watched != m_window || m_done)
            return false;
        // Only the first Show places the window; later events before the frame is known change
        // nothing.
        if (event->type() == QEvent::Show && !m_placed) {
            m_placed = true;
            place();
        } else if (m_placed && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && !ownFrame(m_window).isNull()) {
            // The frame becomes known only after showing, so the first move or resize that reveals
            // it triggers one refit, and the filter then removes itself.
            m_done = true;
            fit();
            deleteLater();
        }
        return false;
    }

private:
    void place()
    {
        const QRect area = screenArea(m_window);
        if (area.isEmpty())
            return;
        const QMargins frame = frameMargins(m_window);
        const QSize size = fittedSize(m_preferred, minimumOf(m_window), area.size(), frame);
        // The outer rectangle includes the frame: an 800×600 client with margins 1, 30, 1, 1
        // becomes 802×631, which is then centred on the area.
        QRect outer(QPoint(), size.grownBy(frame));
        outer.moveCenter(area.center());
        m_window->resize(size);
        // A window's position is that of its frame.
        m_window->move(keptInside(outer, area).topLeft());
    }

    void fit()
    {
        const QRect outer = m_window->frameGeometry();
        const QRect area = availableArea(m_window, outer.center());
        // A window already wholly inside the area of the screen under its centre is left where the
        // window manager put it.
        if (area.isEmpty() || area.contains(outer))
            return;
        const QMargins frame = ownFrame(m_window);
        const QSize size = fittedSize(m_window->size(), minimumOf(m_window), area.size(), frame);
        m_window->resize(size);
        m_window->move(keptInside(QRect(outer.topLeft(), size.grownBy(frame)), area).topLeft());
    }

    QWidget *m_window = nullptr;
    QSize m_preferred;
    bool m_placed = false;
    bool m_done = false;
};

} // namespace

QSize fittedSize(QSize preferred, QSize minimum, QSize area, QMargins frame)
{
    // The room inside the frame: a 1920×1040 area with margins 1, 30, 1, 1 leaves 1918×1009.
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // The preferred size is shrunk to the room first and then grown to the minimum, so the minimum
    // wins when the two conflict. The final clamp keeps a room smaller than the frame from giving
    // a negative size.
    const QSize fitted = preferred.boundedTo(room).expandedTo(minimum);
    return {std::max(fitted.width(), 0), std::max(fitted.height(), 0)};
}

QRect keptInside(QRect rect, const QRect &area)
{
    // Right and bottom are corrected before left and top, so a rectangle larger than the area ends
    // aligned to the area's left and top.
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

QRect belowOrAbove(const QRect &anchor, QSize size, const QRect &area)
{
    QRect rect(QPoint(anchor.left(), anchor.bottom() + 1), size);
    // It flips above only when the whole size fits above the anchor; otherwise it stays below and
    // keptInside pushes it up.
    if (rect.bottom() > area.bottom() && anchor.top() - size.height() >= area.top())
        rect.moveBottom(anchor.top() - 1);
    return keptInside(rect, area);
}

QRect availableArea(const QWidget *widget, QPoint global)
{
    // The screen at the point comes first, then the widget's screen, then the primary screen. The
    // result is empty only when none exists.
    const QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen && widget)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void placeWhenShown(QWidget *window, QSize preferred)
{
    // The size is set at once, so the window has it even before showing. The placer is parented to
    // the window and dies with it if the window is never shown.
    window->resize(preferred);
    new FirstPlacement(window, preferred);
}

} // namespace WindowPlacement
