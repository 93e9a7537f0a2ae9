#pragma once

#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Views/Report/TimeReportModel.h"

#include <QPointer>
#include <QWidget>

class AppStore;
class QAbstractButton;
class QLabel;
class QMessageBox;
class QVBoxLayout;
class ReportChartView;
class ReportComputation;
class SceneState;

// The time report of the week or month that contains the window's selected date: four figures,
// the weekday chart and the tags ranked by time with their targets. It reads the store's snapshot
// and writes only the selected date (previous and next period). The report is computed off the UI
// thread whenever the calendar data, the selected date or the period kind change; the newest
// answer is shown.
class TimeReportView final : public QWidget {
    Q_OBJECT

public:
    TimeReportView(AppStore &store, SceneState &sceneState, QWidget *parent = nullptr,
                   CalendarContext calendar = CalendarContext::current());
    ~TimeReportView() override;

    ReportRange range() const { return m_range; }
    void setRange(ReportRange range);

    // For tests: the last report shown (none before the first answer) and the widgets.
    const std::optional<TimeReport> &shownReport() const { return m_report; }
    QLabel *intervalTitleLabel() const { return m_intervalTitle; }
    QAbstractButton *rangeButton(ReportRange range) const;
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QAbstractButton *exportButton() const { return m_export; }
    QList<QLabel *> metricValueLabels() const { return m_metricValues; }
    ReportChartView *chartView() const { return m_chart; }
    QWidget *rankingList() const { return m_ranking; }
    QMessageBox *exportMessage() const;

private:
    void buildHeader(QVBoxLayout *layout);
    void buildMetrics(QVBoxLayout *layout);
    void requestReport();
    void showReport(const TimeReport &report, quint64 tag);
    void refreshTitle();
    void moveRange(int periods);
    void showExportMessage();

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    CalendarContext m_calendar;
    ReportRange m_range = ReportRange::week;
    std::optional<TimeReport> m_report;
    ReportRange m_reportRange = ReportRange::week;
    quint64 m_requestCount = 0;

    ReportComputation *m_computation = nullptr;
    QAbstractButton *m_weekButton = nullptr;
    QAbstractButton *m_monthButton = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_export = nullptr;
    QLabel *m_intervalTitle = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_metricGrid = nullptr;
    QList<QLabel *> m_metricValues;
    ReportChartView *m_chart = nullptr;
    QWidget *m_ranking = nullptr;
    QVBoxLayout *m_rankingLayout = nullptr;
    QPointer<QMessageBox> m_exportMessage;
};
