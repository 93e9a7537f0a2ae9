#pragma once

#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"

#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QStackedWidget;
class ContentUnavailableView;

// The weekday chart of the time report: one stacked bar per day of the week, Sunday to Saturday,
// one segment per tag, coloured by the chart's own series colours. Without totals it shows a
// placeholder instead.
class ReportChartView final : public QWidget {
    Q_OBJECT

public:
    explicit ReportChartView(QWidget *parent = nullptr, CalendarContext calendar = CalendarContext::current());
    ~ReportChartView() override;

    void setTotals(const QList<DailyTagTotal> &totals);

    // For tests.
    QChart *chart() const { return m_chart; }
    bool showsPlaceholder() const;

private:
    CalendarContext m_calendar;
    QStackedWidget *m_stack = nullptr;
    ContentUnavailableView *m_placeholder = nullptr;
    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
};
