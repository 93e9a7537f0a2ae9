#pragma once

#include <QWidget>

// The 5-point strip between the meeting page's left column and its notes pane. A drag reports
// its horizontal travel since it began (after 10 points of movement); with the keyboard focus,
// the arrow keys adjust the width by steps (Left widens the pane on the right, Right narrows it).
class MeetingResizeHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 5;
    static constexpr int kMinimumDistance = 10;

    explicit MeetingResizeHandle(QWidget *parent = nullptr);

signals:
    // Horizontal travel since the drag began, rightwards positive.
    void dragged(double translation);
    void dragEnded();
    // +1 wider, -1 narrower.
    void adjusted(int steps);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<double> m_pressX;
    bool m_dragging = false;
};
