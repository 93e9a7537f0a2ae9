/*
 * Lays out and paints one day of the month grid together with its day-number button. setCell
 * copies the model's DayCell, grows a pool of chip views that are reused and hidden rather than
 * deleted, and then places the children. layOut is the one routine both for placing children
 * (apply true) and for answering heightForWidth (apply false), so the height reported to the grid
 * matches what is placed. An optional schedule strip sits between the number and the chips, and
 * its layout requests re-run placement through the event filter. Clicks on the number and chips,
 * and double-clicks on the cell, go to callbacks the owner sets, each of which may be empty.
 */
#include "Views/Calendar/MonthDayCell.h"

#include "Support/Theme.h"
#include "Views/AISchedules/AICalendarStrip.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Parts/CalendarStyle.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Margin on every side of the content, used by layOut for the top, the left, the content width and
// the bottom.
constexpr int kInset = 5;
constexpr int kSpacing = 3;
// Height of the number button; its width starts here and fitToText may widen it.
constexpr int kNumberBox = 24;
constexpr int kChipHeight = 20;
// Added under the content in the height layOut answers, before the bottom inset.
constexpr int kMinimumSpacer = 2;
// Alpha factor for days outside the shown month, applied both to the number colour and to the
// chips.
constexpr double kOutsideOpacity = 0.55;

} // namespace

MonthDayNumberButton::MonthDayNumberButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(kNumberBox, kNumberBox);
    // Tab focus only, so a click does not take focus and the focus ring below appears only when
    // reached by keyboard.
    setFocusPolicy(Qt::TabFocus);
}

QFont MonthDayNumberButton::numberFont() const
{
    return CalendarStyle::font(font(), 12, QFont::Medium);
}

void MonthDayNumberButton::setCell(const QString &text, MonthViewModel::DayNumberTone tone, const QString &help)
{
    // setCell runs on every refresh; unchanged values skip the refit and repaint.
    if (this->text() == text && m_tone == tone && toolTip() == help)
        return;
    setText(text);
    m_tone = tone;
    setToolTip(help);
    setAccessibleName(help);
    fitToText();
    update();
}

void MonthDayNumberButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The marker width depends on font metrics, so a font change must refit the box.
    if (event->type() == QEvent::FontChange)
        fitToText();
}

void MonthDayNumberButton::fitToText()
{
    // The box is the marker: a circle, or a capsule as wide as a longer number needs ("11日").
    const QRectF marker = CalendarStyle::dayMarker(QPointF(), kNumberBox, text(), numberFont());
    // The height stays at kNumberBox; the width is rounded up so the marker is never clipped.
    setFixedSize(int(std::ceil(marker.width())), kNumberBox);
}

void MonthDayNumberButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    // Only today gets a filled marker. Outside days dim the secondary colour, e.g. an alpha of 1.0
    // becomes 0.55.
    if (m_tone == MonthViewModel::DayNumberTone::today) {
        CalendarStyle::fillDayMarker(painter, QRectF(rect()), ZodaduZodov::accent());
        color = Qt::white;
    } else if (m_tone == MonthViewModel::DayNumberTone::outside) {
        color = CalendarStyle::secondary(palette());
        color.setAlphaF(color.alphaF() * kOutsideOpacity);
    }
    painter.setPen(color);
    painter.setFont(numberFont());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 1.5 pen stays inside the widget; a radius of half the height
        // gives a circle or capsule that matches the marker.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

MonthDayCell::MonthDayCell(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("monthDayCell"));
    m_number = new MonthDayNumberButton(this);
    m_number->setObjectName(QStringLiteral("dayNumber"));
    // Reads m_cell at click time, so it reports the day currently set, not the one at
    // construction.
    connect(m_number, &QAbstractButton::clicked, this, [this] {
        if (m_daySelected)
            m_daySelected(m_cell.day);
    });
    m_overflow = new QLabel(this);
    m_overflow->setObjectName(QStringLiteral("overflow"));
    m_overflow->setTextFormat(Qt::PlainText);
    m_overflow->setFont(CalendarStyle::font(font(), CalendarStyle::caption2));
    QPalette palette = m_overflow->palette();
    palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
    m_overflow->setPalette(palette);
    // The overflow text lets double-clicks through to the cell.
    m_overflow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overflow->hide();
}

MonthDayCell::~MonthDayCell() = default;

void MonthDayCell::setCell(const MonthViewModel::DayCell &cell, const ColorOf &colorOf, const CalendarContext &calendar)
{
    m_cell = cell;
    m_number->setCell(cell.dayNumber, cell.tone, cell.help);
    // The pool only grows; chips beyond the current count are hidden in the loop below, not
    // deleted.
    while (m_chips.size() < cell.chips.size()) {
        auto *chip = new EventChipView(this);
        chip->setObjectName(QStringLiteral("monthChip"));
        // chip->event() and m_cell.day are read at click time, so a reused chip reports its
        // current content.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            if (m_chipAction)
                m_chipAction(chip->event(), m_cell.day);
        });
        m_chips.append(chip);
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        EventChipView *chip = m_chips[i];
        if (i < cell.chips.size()) {
            chip->setContent(cell.chips[i], colorOf(cell.chips[i]), EventChipView::Style::month, calendar);
            // Outside-month chips get the same dimming as the number.
            chip->setOpacity(cell.isInDisplayedMonth ? 1.0 : kOutsideOpacity);
            chip->show();
        } else {
            chip->hide();
        }
    }
    if (m_strip)
        m_strip->setDays({cell.day});
    m_overflow->setVisible(cell.overflow.has_value());
    m_overflow->setText(cell.overflow.value_or(QString()));
    place();
    update();
}

void MonthDayCell::setScheduleStrip(AICalendarStrip *strip)
{
    // m_strip is a QPointer, so an old strip already deleted elsewhere reads as null and is
    // skipped.
    if (m_strip)
        m_strip->deleteLater();
    m_strip = strip;
    if (m_strip) {
        m_strip->setParent(this);
        m_strip->setDays({m_cell.day});
        // The strip's height follows the day's runs; the chips below move with it.
        m_strip->installEventFilter(this);
        m_strip->show();
    }
    place();
}

AICalendarStrip *MonthDayCell::scheduleStrip() const
{
    return m_strip;
}

bool MonthDayCell::eventFilter(QObject *watched, QEvent *event)
{
    // When the strip posts a LayoutRequest its height may have changed: children are re-placed and
    // updateGeometry tells the grid to ask heightForWidth again.
    if (watched == m_strip && event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

QList<EventChipView *> MonthDayCell::chips() const
{
    // The pool may hold more chips than are shown; only the first m_cell.chips.size() are
    // returned.
    return m_chips.mid(0, m_cell.chips.size());
}

void MonthDayCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void MonthDayCell::place()
{
    layOut(width(), true);
}

bool MonthDayCell::hasHeightForWidth() const
{
    return true;
}

int MonthDayCell::heightForWidth(int width) const
{
    // With apply false layOut moves nothing; it only reads sizes.
    return const_cast<MonthDayCell *>(this)->layOut(width, false);
}

int MonthDayCell::layOut(int cellWidth, bool apply)
{
    // Example without strip or overflow and with two chips: 5 + 24 + 3 = 32, plus two chips of 20
    // + 3 gives 78, and 78 + 2 + 5 returns 85.
    int y = kInset;
    if (apply)
        m_number->move(kInset, y);
    y += kNumberBox + kSpacing;
    // Clamped to at least 1 so a very narrow cell never gets a negative content width.
    const int width = std::max(cellWidth - 2 * kInset, 1);
    if (m_strip) {
        const int height = m_strip->heightForWidth(width);
        if (apply)
            m_strip->setGeometry(kInset, y, width, height);
        // A strip of zero height adds no spacing below it.
        if (height > 0)
            y += height + kSpacing;
    }
    // Bounded by both lists, so placement never indexes past the pool.
    for (qsizetype i = 0; i < m_cell.chips.size() && i < m_chips.size(); ++i) {
        if (apply)
            m_chips[i]->setGeometry(kInset, y, width, kChipHeight);
        y += kChipHeight + kSpacing;
    }
    if (m_cell.overflow) {
        const int height = m_overflow->sizeHint().height();
        if (apply)
            m_overflow->setGeometry(kInset + 4, y, width - 4, height);
        y += height + kSpacing;
    }
    // The spacer below the content, then the inset.
    return y + kMinimumSpacer + kInset;
}

void MonthDayCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CalendarStyle::windowBackground(palette()));
    // A half-point outline at 60 %: one opaque pixel at a third of the strength. Neighbouring cells
    // draw the shared edges twice, which brings them to about the intended weight.
    QColor outline = CalendarStyle::separator(palette());
    outline.setAlphaF(outline.alphaF() * 0.3);
    // Composited over the background to an opaque colour, so the double-drawn shared edges do not
    // stack alpha.
    outline = CalendarStyle::over(outline, CalendarStyle::windowBackground(palette()));
    painter.fillRect(QRect(0, 0, width(), 1), outline);
    painter.fillRect(QRect(0, height() - 1, width(), 1), outline);
    painter.fillRect(QRect(0, 0, 1, height()), outline);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), outline);
}

void MonthDayCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a left double-click with a callback set is consumed; anything else goes to QWidget.
    if (event->button() == Qt::LeftButton && m_createRequested) {
        m_createRequested(m_cell.day);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
