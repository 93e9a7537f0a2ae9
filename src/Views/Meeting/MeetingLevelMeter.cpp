/*
 * Paints a level meter: a label over a fixed-size track, with a bar whose width comes from
 * MeetingCaptureBarModel::meter for the current level. The same model call supplies the accessible
 * description and the tooltip, so what is painted and what is announced agree.
 */
#include "Views/Meeting/MeetingLevelMeter.h"

#include "Support/Theme.h"
#include "Views/Meeting/MeetingCaptureBarModel.h"
#include "Views/Parts/ShellStyle.h"

#include <QPainter>
#include <QPainterPath>

MeetingLevelMeter::MeetingLevelMeter(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_level starts at -1, so this call passes the equality check and sets the description and
    // tooltip from the start.
    setLevel(0);
}

void MeetingLevelMeter::setLevel(float level)
{
    // An unchanged level skips both the model call and the repaint.
    if (level == m_level)
        return;
    m_level = level;
    const auto meter = MeetingCaptureBarModel::meter(m_label, level);
    setAccessibleDescription(meter.accessibleValue);
    setToolTip(meter.toolTip);
    update();
}

QFont MeetingLevelMeter::labelFont() const
{
    return SorvelTypography::font(font(), SorvelTypography::caption2);
}

QSize MeetingLevelMeter::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The widget is as wide as the gauge or the label, whichever is wider, with a 4-pixel gap
    // between the label and the track.
    const int width = std::max(int(MeetingCaptureBarModel::Meter::kWidth), metrics.horizontalAdvance(m_label));
    return QSize(width, metrics.height() + 4 + int(MeetingCaptureBarModel::Meter::kHeight));
}

void MeetingLevelMeter::paintEvent(QPaintEvent *)
{
    using Meter = MeetingCaptureBarModel::Meter;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = ShellStyle::secondaryText(palette());
    const QFontMetrics metrics(labelFont());
    painter.setFont(labelFont());
    painter.setPen(secondary);
    painter.drawText(QRect(0, 0, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);

    const auto meter = MeetingCaptureBarModel::meter(m_label, m_level);
    const QRectF track(0, metrics.height() + 4, Meter::kWidth, Meter::kHeight);
    QColor faint = secondary;
    faint.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint);
    painter.drawRoundedRect(track, Meter::kHeight / 2, Meter::kHeight / 2);
    // A silent meter paints its bar in the track's faint colour, so the bar blends into the track.
    painter.setBrush(meter.hasSound ? QColor(0x34, 0xC7, 0x59) : faint);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(meter.barWidth, Meter::kHeight)), Meter::kHeight / 2,
                            Meter::kHeight / 2);
}
