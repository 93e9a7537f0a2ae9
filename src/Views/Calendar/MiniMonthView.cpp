/*
 * Two widgets: MiniMonthDayButton paints one day, and MiniMonthView lays out a title, seven
 * weekday labels and 42 day buttons and fills them from MiniMonthModel. refresh reads the selected
 * date from SceneState; it runs at construction and on every selectedDateChanged. A click on a day
 * writes that day back to SceneState, which triggers refresh and moves the selection mark. A
 * button without a day is disabled, cannot take focus and paints nothing.
 */
#include "Views/Calendar/MiniMonthView.h"

#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Parts/CalendarStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kDayWidth = 26;
constexpr int kDayHeight = 24;

} // namespace

MiniMonthDayButton::MiniMonthDayButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Empty until it is given a day.
    setEnabled(false);
    // Focus is switched on by setDay, and only for buttons that have a day.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MiniMonthDayButton::sizeHint() const
{
    // The width is at least 26 and grows with the number's marker; the height is fixed at 24.
    return QSize(std::max(kDayWidth, minimumSizeHint().width()), kDayHeight);
}

QSize MiniMonthDayButton::minimumSizeHint() const
{
    // Narrow columns, but never narrower than the marker of the day's number.
    const int marker = m_day ? int(std::ceil(numberMarker(QRectF(0, 0, 0, kDayHeight)).width())) : 0;
    return QSize(std::max(10, marker), kDayHeight);
}

void MiniMonthDayButton::setDay(const std::optional<MiniMonthModel::Day> &day)
{
    if (m_day == day)
        return;
    // Geometry is requested again only when the number text changes or a day appears or
    // disappears. A change of selection or help text only repaints.
    const bool resized = !m_day || !day || m_day->number != day->number;
    m_day = day;
    setEnabled(day.has_value());
    setFocusPolicy(day ? Qt::TabFocus : Qt::NoFocus);
    setText(day ? day->number : QString());
    setToolTip(day ? day->help : QString());
    setAccessibleName(day ? day->help : QString());
    if (resized)
        updateGeometry();
    update();
}

QFont MiniMonthDayButton::numberFont() const
{
    return CalendarStyle::font(font(), CalendarStyle::caption);
}

QRectF MiniMonthDayButton::numberMarker() const
{
    return numberMarker(QRectF(rect()));
}

QRectF MiniMonthDayButton::numberMarker(const QRectF &area) const
{
    // The side is 24, the smaller of 26 and 24, so the circle fits the box height.
    const double side = std::min(kDayWidth, kDayHeight);
    return CalendarStyle::dayMarker(area.center(), side, m_day ? m_day->number : QString(), numberFont());
}

void MiniMonthDayButton::paintEvent(QPaintEvent *)
{
    if (!m_day)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF marker = numberMarker();
    // Only the selected day gets the accent fill, and its number is drawn white on it.
    if (m_day->isSelected)
        CalendarStyle::fillDayMarker(painter, marker, ZodaduZodov::accent());
    painter.setPen(m_day->isSelected ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    painter.setFont(numberFont());
    painter.drawText(marker, Qt::AlignCenter, m_day->number);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.2));
        painter.setBrush(Qt::NoBrush);
        // The focus ring follows the marker, inset by 1, not the whole button.
        painter.drawRoundedRect(marker.adjusted(1, 1, -1, -1), 5, 5);
    }
}

MiniMonthView::MiniMonthView(SceneState &sceneState, CalendarViewContext context, QWidget *parent)
    : QWidget(parent)
    , m_sceneState(&sceneState)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("miniMonth"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("miniMonthTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(CalendarStyle::font(font(), CalendarStyle::headline, QFont::Bold));
    layout->addWidget(m_title);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(3);
    for (int column = 0; column < 7; ++column) {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // The minimum width of 10 matches the day buttons' minimum, so all seven columns can
        // shrink evenly.
        label->setMinimumWidth(10);
        label->setFont(CalendarStyle::font(font(), CalendarStyle::caption2));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
        label->setPalette(palette);
        grid->addWidget(label, 0, column);
        grid->setColumnStretch(column, 1);
        m_weekdays.append(label);
    }
    for (int i = 0; i < 42; ++i) {
        auto *button = new MiniMonthDayButton(this);
        button->setObjectName(QStringLiteral("miniMonthDay%1").arg(i));
        // The day is read when the click happens, so the button stays correct after a refresh
        // gives it another day. Nothing happens once the scene state is gone or the box is empty.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (m_sceneState && button->day())
                m_sceneState->setSelectedDate(button->day()->day);
        });
        // Row 0 holds the weekday labels, so button 9 goes to row 2, column 2.
        grid->addWidget(button, 1 + i / 7, i % 7);
        m_days.append(button);
    }
    layout->addLayout(grid);

    connect(&sceneState, &SceneState::selectedDateChanged, this, &MiniMonthView::refresh);
    // Fills the widgets right away, without waiting for a change of the selected date.
    refresh();
}

MiniMonthView::~MiniMonthView() = default;

void MiniMonthView::refresh()
{
    // The QPointer is null once the SceneState has been destroyed.
    if (!m_sceneState)
        return;
    const CalendarContext calendar = m_context.calendar();
    const Date selected = m_sceneState->selectedDate();
    m_title->setText(MiniMonthModel::title(selected, calendar));
    const QList<QString> initials = MiniMonthModel::weekdayInitials(selected, calendar);
    for (qsizetype i = 0; i < m_weekdays.size(); ++i)
        m_weekdays[i]->setText(initials.value(i));
    const QList<std::optional<MiniMonthModel::Day>> cells = MiniMonthModel::cells(selected, calendar);
    for (qsizetype i = 0; i < m_days.size(); ++i)
        m_days[i]->setDay(cells.value(i));
}
