/*
 * Shows the report's weekday chart, or a placeholder, in a stack. The constructor builds both
 * pages once and leaves the placeholder current. Each setTotals call turns the totals into chart
 * data through ReportChartModel. When there is any data, it rebuilds the series and both axes on
 * the same chart from scratch and then switches to the chart.
 */
#include "Views/Report/ReportChartView.h"

#include "Views/Parts/ContentUnavailableView.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Report/ReportChartModel.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Leaves room for the bars, the axes and the legend at the bottom.
constexpr int kMinimumHeight = 250;

} // namespace

ReportChartView::ReportChartView(QWidget *parent, CalendarContext calendar)
    : QWidget(parent)
    , m_calendar(std::move(calendar))
{
    setObjectName(QStringLiteral("reportChart"));
    setMinimumHeight(kMinimumHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_placeholder = new ContentUnavailableView(QStringLiteral("集計できる予定がありません"), QStringLiteral("chart.bar"),
                                               QString(), m_stack);
    m_stack->addWidget(m_placeholder);

    m_chart = new QChart;
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 10, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The theme is chosen once, from the lightness of the window colour when the view is built.
    m_chart->setTheme(palette().color(QPalette::Window).lightnessF() < 0.5 ? QChart::ChartThemeDark
                                                                           : QChart::ChartThemeLight);
    m_chart->setBackgroundVisible(false);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setShowToolTips(true);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chartView = new QChartView(m_chart, m_stack);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setAccessibleName(QStringLiteral("曜日別の作業時間"));
    m_chartView->setStyleSheet(QStringLiteral("background: transparent"));
    m_stack->addWidget(m_chartView);
    m_stack->setCurrentWidget(m_placeholder);
}

ReportChartView::~ReportChartView() = default;

bool ReportChartView::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void ReportChartView::setTotals(const QList<DailyTagTotal> &totals)
{
    const QList<ReportChartModel::WeekdayTagTotal> data = ReportChartModel::chartData(totals, m_calendar);
    // Empty data only switches to the placeholder. The previous chart stays behind it until the
    // next non-empty call replaces it.
    if (data.isEmpty()) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }

    // Old series and axes are removed first; otherwise each call would add another series and
    // another pair of axes to the chart.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes())
        m_chart->removeAxis(axis);

    const QColor textColor = palette().color(QPalette::WindowText);
    const QColor secondary = ShellStyle::secondaryText(palette());
    auto *series = new QStackedBarSeries;
    // Per-weekday sums over all series, which are the heights of the stacked bars; their maximum
    // sizes the y axis.
    QList<qint64> stacks(7, 0);
    for (const ReportChartModel::Series &s : ReportChartModel::series(data)) {
        // The legend draws its labels as HTML and shows a cut one whole as its tooltip: markup made
        // from the plain name reads right in both.
        auto *set = new QBarSet(PlainToolTip::text(s.name));
        set->setBorderColor(Qt::transparent);
        for (int day = 0; day < 7; ++day) {
            *set << static_cast<qreal>(s.minutes[day]);
            stacks[day] += s.minutes[day];
        }
        series->append(set);
    }
    series->setBarWidth(0.55);
    m_chart->addSeries(series);

    auto *xAxis = new QBarCategoryAxis;
    xAxis->append(ReportChartModel::weekdayNames());
    xAxis->setGridLineVisible(false);
    xAxis->setLabelsColor(textColor);
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);

    auto *yAxis = new QCategoryAxis;
    // Labels sit on their tick values rather than in the bands between ticks.
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // stacks always holds seven values, so max_element never returns the end. yAxisTicks always
    // gives at least two ticks, so back() below is the top tick.
    const QList<qint64> ticks = ReportChartModel::yAxisTicks(*std::max_element(stacks.cbegin(), stacks.cend()));
    for (const qint64 tick : ticks)
        yAxis->append(ReportChartModel::yAxisLabel(tick), static_cast<qreal>(tick));
    // The axis ends at the top tick, the first whole step at or past the tallest bar.
    yAxis->setRange(0, static_cast<qreal>(ticks.back()));
    yAxis->setLabelsColor(secondary);
    QColor grid = textColor;
    // Gridlines and the axis line use the text colour at 12 percent opacity, so they stay faint on
    // light and dark palettes alike.
    grid.setAlphaF(0.12);
    yAxis->setGridLineColor(grid);
    yAxis->setLinePenColor(grid);
    m_chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);

    m_chart->legend()->setLabelColor(textColor);
    // The chart draws its texts in fonts of its own; it takes the pane's.
    const QFont labels = ShellStyle::caption(font());
    m_chart->legend()->setFont(labels);
    // Weekday labels keep the pane's full font, while the legend and the hour labels use its
    // caption size.
    xAxis->setLabelsFont(font());
    yAxis->setLabelsFont(labels);
    m_stack->setCurrentWidget(m_chartView);
}
