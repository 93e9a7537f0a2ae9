/*
 * Lays out the week's all-day events as chips, one column per day, beside a label. setContent
 * reuses or adds chip widgets for each column, shows as many as that day has items, hides the
 * rest, and sets the row's height to fit the tallest column. place() positions the visible chips
 * in seven equal columns after labelWidth, leaving the trailing inset free, and paintEvent draws a
 * one-pixel line at each column's left edge. A chip's click reaches m_chipAction with the chip's
 * event and the day of the column that holds it.
 */
#include "Views/Calendar/WeekAllDayRow.h"

#include "Support/CalendarContext.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Parts/CalendarStyle.h"

#include <QLabel>
#include <QPainter>

namespace {

// The row is never lower than kMinimumRowHeight, even when every column needs less.
constexpr int kMinimumRowHeight = 36;
constexpr int kMinimumColumnHeight = 34;
constexpr int kInset = 3;
constexpr int kChipSpacing = 3;
constexpr int kLabelTop = 8;

} // namespace

WeekAllDayRow::WeekAllDayRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("allDayRow"));
    m_label = new QLabel(QStringLiteral("終日"), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_label->setFont(CalendarStyle::font(font(), CalendarStyle::caption2));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
    m_label->setPalette(palette);
    setFixedHeight(kMinimumRowHeight);
}

WeekAllDayRow::~WeekAllDayRow() = default;

void WeekAllDayRow::setContent(const QList<Date> &days, const QList<QList<DisplayedEvent>> &itemsPerDay,
    const ColorOf &colorOf, const CalendarContext &calendar)
{
    // When the week has fewer days, the dropped columns' chips are deleted. Chips of kept columns
    // are only ever hidden.
    while (m_columns.size() > days.size()) {
        qDeleteAll(m_columns.back().chips);
        m_columns.removeLast();
    }
    m_columns.resize(days.size());
    for (qsizetype c = 0; c < days.size(); ++c) {
        Column &column = m_columns[c];
        column.day = days[c];
        // QList::value gives an empty list for a column missing from itemsPerDay, so all of that
        // column's chips are hidden.
        const QList<DisplayedEvent> &items = itemsPerDay.value(c);
        column.count = static_cast<int>(items.size());
        // Chips are kept and reused: a change of one item must not rebuild the whole row.
        while (column.chips.size() < items.size()) {
            auto *chip = new EventChipView(this);
            chip->setObjectName(QStringLiteral("allDayChip"));
            // The owning column is looked up at click time rather than captured, because resizing
            // m_columns may move its elements. Each chip is appended to one column only.
            connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                for (const Column &owner : std::as_const(m_columns))
                    if (owner.chips.contains(chip) && m_chipAction)
                        m_chipAction(chip->event(), owner.day);
            });
            column.chips.append(chip);
        }
        for (qsizetype i = 0; i < column.chips.size(); ++i) {
            EventChipView *chip = column.chips[i];
            if (i < items.size()) {
                chip->setContent(items[i], colorOf(items[i]), EventChipView::Style::allDay, calendar);
                chip->show();
            } else {
                chip->hide();
            }
        }
    }
    // Every column's count is set by now, and preferredHeight reads all of them.
    setFixedHeight(preferredHeight());
    place();
    update();
}

QList<EventChipView *> WeekAllDayRow::chips(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    // Chips beyond count are hidden leftovers, so only the first count are answered.
    return m_columns[column].chips.mid(0, m_columns[column].count);
}

std::optional<QRect> WeekAllDayRow::chipRect(const QUuid &eventID, Date day) const
{
    for (const Column &column : m_columns) {
        if (column.day != day)
            continue;
        // Only the visible chips of a column whose day equals the given day exactly are searched.
        for (int i = 0; i < column.count; ++i)
            if (column.chips[i]->event().id() == eventID)
                return column.chips[i]->geometry();
    }
    return std::nullopt;
}

void WeekAllDayRow::setTrailingInset(int inset)
{
    if (m_trailingInset == inset)
        return;
    m_trailingInset = inset;
    place();
    update();
}

int WeekAllDayRow::preferredHeight() const
{
    int tallest = kMinimumColumnHeight;
    for (const Column &column : m_columns) {
        if (column.count == 0)
            continue;
        // If chipHeight were 20, three chips would need 6 + 60 + 6 = 72.
        tallest = std::max(tallest, 2 * kInset + column.count * chipHeight + (column.count - 1) * kChipSpacing);
    }
    return std::max(kMinimumRowHeight, tallest);
}

void WeekAllDayRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void WeekAllDayRow::place()
{
    m_label->setGeometry(0, kLabelTop, labelWidth, 16);
    // With a width of 760, no trailing inset and a labelWidth of 60, each column is 100 wide.
    const double each = std::max(width() - m_trailingInset - labelWidth, 0) / 7.0;
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        // Both edges are rounded from the fractional width, so each column's right edge is the
        // next column's left edge.
        const int left = static_cast<int>(std::round(labelWidth + each * c));
        const int right = static_cast<int>(std::round(labelWidth + each * (c + 1)));
        int y = kInset;
        for (int i = 0; i < m_columns[c].count; ++i) {
            // The chip is inset 3 pixels on each side, and its width never falls below 1.
            m_columns[c].chips[i]->setGeometry(left + kInset, y, std::max(right - left - 2 * kInset, 1), chipHeight);
            y += chipHeight + kChipSpacing;
        }
    }
}

void WeekAllDayRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor line = CalendarStyle::over(CalendarStyle::separator(palette()), CalendarStyle::windowBackground(palette()));
    const double each = std::max(width() - m_trailingInset - labelWidth, 0) / 7.0;
    // Lines are drawn only at left edges, so none follows the last column.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        painter.fillRect(QRectF(std::round(labelWidth + each * c), 0, 1, height()), line);
}
