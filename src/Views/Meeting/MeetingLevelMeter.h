#pragma once

#include <QWidget>

// One audio level: its label over a 48-by-4 gauge whose green bar follows the level (0 to 1),
// faint while silent. One accessibility element with a value and a tooltip saying whether sound
// arrives.
class MeetingLevelMeter final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingLevelMeter(const QString &label, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    float level() const { return m_level; }
    void setLevel(float level);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    float m_level = -1;
};
