/*
 * Builds the time report pane: a header with the week/month switch, previous and next buttons, the
 * period title and an export button, above a body of metric cards, the weekday chart and the tag
 * ranking. The selected date lives in SceneState and the period kind in this view. A change to
 * either, or a store snapshot change, sends a tagged request to ReportComputation. Its reportReady
 * answer reaches showReport, which decodes the period kind from the tag, skips a repeat of the
 * shown report and refills the cards, chart and ranking. The body stays hidden until the first
 * answer.
 */
#include "Views/Report/TimeReportView.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Parts/ContentUnavailableView.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Parts/PaneGroupBox.h"
#include "Views/Parts/PaneMessageBox.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Report/ReportChartView.h"
#include "Views/Report/ReportComputation.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMargin = 24;
constexpr int kSectionSpacing = 22;
constexpr int kCardMinimumWidth = 170;
constexpr int kCardSpacing = 12;
// The progress bar's resolution: a share from 0 to 1 maps onto 0 to 1000 steps.
constexpr int kProgressSteps = 1000;
constexpr int kCardPadding = 15;
// Side of the badge square. The card's layout reserves this width plus one spacing at its left
// edge for paintEvent to draw into.
constexpr int kBadgeSize = 30;

// One figure: the symbol on an accent-tinted square, the title and the value.
class MetricCardView final : public QWidget {
public:
    MetricCardView(const TimeReportModel::MetricCard &card, QWidget *parent)
        : QWidget(parent)
    {
        // The fixed vertical policy keeps each card at its own height, while the grid's column
        // stretch widens the cards.
        setMinimumHeight(78);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        layout->setSpacing(12);
        layout->setAlignment(Qt::AlignTop);

        // The badge is painted with the card: a 30-point square on the accent colour at 0.12.
        layout->addSpacing(kBadgeSize + layout->spacing());
        // The symbol is rendered once, at 18×18, and centred in the badge on every paint.
        m_symbol = SymbolIcon::make(card.symbol, ZodaduZodov::accent()).pixmap(18, 18);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel *title = PaneStyle::plainLabel(card.title, this);
        title->setFont(ShellStyle::caption(title->font()));
        PaneStyle::makeSecondary(title);
        texts->addWidget(title);
        // A one-line label that cuts its text with an ellipsis. showReport casts the stored label
        // back to this type to replace its text, so the value label must stay an OutsideTextLabel.
        auto *value = new OutsideTextLabel(1, this);
        value->setFont(PaneStyle::title3(value->font(), QFont::DemiBold));
        value->setFullText(card.value);
        m_value = value;
        m_value->setObjectName(QStringLiteral("metricValue"));
        texts->addWidget(m_value);
        layout->addLayout(texts, 1);
        setAccessibleName(card.title);
    }

    QLabel *valueLabel() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.7);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.08);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // Inset by half a pixel, so the 1-pixel border falls on whole pixels instead of straddling
        // two.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

        // The badge sits at the padding corner, matching the spacing reserved in the constructor.
        const QRectF badge(kCardPadding, kCardPadding, kBadgeSize, kBadgeSize);
        QColor tint = ZodaduZodov::accent();
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(badge, 8, 8);
        // deviceIndependentSize divides out the pixmap's device pixel ratio, so the symbol is
        // centred correctly on scaled screens too.
        const QSizeF symbol = m_symbol.deviceIndependentSize();
        painter.drawPixmap(badge.center() - QPointF(symbol.width() / 2, symbol.height() / 2), m_symbol);
    }

private:
    QLabel *m_value = nullptr;
    QPixmap m_symbol;
};

// Cards in as many equal columns of at least the minimum width as fit.
class AdaptiveGrid final : public QWidget {
public:
    explicit AdaptiveGrid(QWidget *parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(kCardSpacing);
        m_grid->setVerticalSpacing(kCardSpacing);
    }

    void addCard(QWidget *card)
    {
        m_cards.append(card);
        // Resetting the count forces relayout to place the new card even when the column count
        // stays the same.
        m_columns = 0;
        relayout(width());
    }

    // Called when a card's text changed: a column is never narrower than the widest card needs.
    void refresh() { relayout(width()); }

protected:
    // The new width is laid out before the base handler runs, so the grid is rearranged within
    // this resize.
    void resizeEvent(QResizeEvent *event) override
    {
        relayout(event->size().width());
        QWidget::resizeEvent(event);
    }

private:
    void relayout(int width)
    {
        int minimumWidth = kCardMinimumWidth;
        // The widest card's size hint raises the column minimum, so a long value widens the
        // columns and can lower their count.
        for (QWidget *card : m_cards)
            minimumWidth = std::max(minimumWidth, card->sizeHint().width());
        const int columns = TimeReportModel::adaptiveColumnCount(width, minimumWidth, kCardSpacing,
                                                                 static_cast<int>(m_cards.size()));
        // With an unchanged column count, the cards stay in place and the grid is not rebuilt on
        // every resize.
        if (columns == m_columns)
            return;
        m_columns = columns;
        for (QWidget *card : m_cards)
            m_grid->removeWidget(card);
        // QGridLayout's column count can still include the columns of an earlier, wider layout, so
        // all stretches are cleared before the current columns get theirs.
        for (int i = 0; i < m_grid->columnCount(); ++i)
            m_grid->setColumnStretch(i, 0);
        // Cards fill row by row: four cards in three columns go to (0,0), (0,1), (0,2) and (1,0).
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            m_grid->addWidget(m_cards[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        for (int i = 0; i < columns; ++i)
            m_grid->setColumnStretch(i, 1);
    }

    QGridLayout *m_grid;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};

// Builds one ranking entry: on one line the rank, colour dot, name, duration and an optional
// over-target warning, with an optional progress bar and target text beneath them.
QWidget *rankingRow(const TimeReportModel::RankingRow &row, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("rankingRow-") + row.id);
    widget->setAccessibleName(row.name);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 11, 0, 11);
    layout->setSpacing(8);

    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    QLabel *rank = PaneStyle::plainLabel(QString::number(row.rank), widget);
    rank->setFont(ShellStyle::caption(rank->font(), QFont::DemiBold));
    PaneStyle::makeSecondary(rank);
    // A fixed 20-pixel rank column keeps the names aligned across rows.
    rank->setFixedWidth(20);
    rank->setAlignment(Qt::AlignCenter);
    line->addWidget(rank);

    // Untagged entries have no colour of their own and use the secondary text colour, which their
    // progress bar also takes.
    const QColor dotColor = row.colorHex ? Color::fromHex(*row.colorHex) : ShellStyle::secondaryText(widget->palette());
    QLabel *dot = PaneStyle::dotLabel(dotColor, 9, widget);
    line->addWidget(dot);

    QLabel *name = PaneStyle::plainLabel(row.name, widget);
    name->setObjectName(QStringLiteral("rankingName"));
    name->setFont(PaneStyle::subheadline(name->font(), QFont::Medium));
    line->addWidget(name, 1);

    QLabel *duration = PaneStyle::plainLabel(row.duration, widget);
    duration->setObjectName(QStringLiteral("rankingDuration"));
    duration->setFont(PaneStyle::subheadline(duration->font()));
    line->addWidget(duration);

    if (row.isOverTarget) {
        auto *warning = new QWidget(widget);
        warning->setObjectName(QStringLiteral("rankingOverTarget"));
        auto *warningLayout = new QHBoxLayout(warning);
        warningLayout->setContentsMargins(0, 0, 0, 0);
        warningLayout->setSpacing(3);
        auto *icon = new QLabel(warning);
        icon->setPixmap(
            SymbolIcon::make(QStringLiteral("exclamationmark.triangle.fill"), PaneStyle::orange()).pixmap(11, 11));
        warningLayout->addWidget(icon);
        QLabel *text = PaneStyle::plainLabel(QStringLiteral("目標超過"), warning);
        text->setFont(ShellStyle::caption(text->font()));
        PaneStyle::setTextColor(text, PaneStyle::orange());
        warningLayout->addWidget(text);
        line->addWidget(warning);
    }
    layout->addLayout(line);

    if (row.progress) {
        auto *target = new QHBoxLayout;
        // The 30-pixel inset starts the bar past the 20-pixel rank column and its 10-pixel
        // spacing, under the dot.
        target->setContentsMargins(30, 0, 0, 0);
        target->setSpacing(10);
        auto *bar = new QProgressBar(widget);
        bar->setObjectName(QStringLiteral("rankingProgress"));
        bar->setRange(0, kProgressSteps);
        // Truncated to whole steps: a progress of 0.4567 sets 456.
        bar->setValue(static_cast<int>(*row.progress * kProgressSteps));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        QPalette palette = bar->palette();
        // The bar's fill takes the entry's dot colour through the Highlight role.
        palette.setColor(QPalette::Highlight, dotColor);
        bar->setPalette(palette);
        target->addWidget(bar, 1);
        QLabel *text = PaneStyle::plainLabel(row.targetText, widget);
        text->setObjectName(QStringLiteral("rankingTarget"));
        text->setFont(PaneStyle::caption2(text->font()));
        PaneStyle::makeSecondary(text);
        text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        target->addWidget(text);
        layout->addLayout(target);
    }
    return widget;
}

} // namespace

TimeReportView::TimeReportView(AppStore &store, SceneState &sceneState, QWidget *parent, CalendarContext calendar)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_calendar(std::move(calendar))
    , m_computation(new ReportComputation(this))
{
    setObjectName(QStringLiteral("timeReport"));
    setWindowTitle(QStringLiteral("時間レポート"));
    // The vertical scroll bar is always shown, so the content width stays the same whether or not
    // the report overflows.
    QVBoxLayout *layout = PaneStyle::scrollingColumn(this, kMargin, kSectionSpacing, Qt::ScrollBarAlwaysOn);
    QWidget *content = layout->parentWidget();
    content->setObjectName(QStringLiteral("timeReportContent"));
    buildHeader(layout);

    m_body = new QWidget(content);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(kSectionSpacing);
    // The metric grid is parented to m_body, so the body has to exist before buildMetrics runs.
    buildMetrics(bodyLayout);

    auto *chartBox = new PaneGroupBox(QStringLiteral("曜日別の時間配分"), m_body);
    chartBox->setObjectName(QStringLiteral("weekdayChartBox"));
    chartBox->contentLayout()->setContentsMargins(12, 8, 12, 12);
    // The chart gets the view's calendar, so its weekdays are counted the same way as the report's
    // interval.
    m_chart = new ReportChartView(chartBox, m_calendar);
    chartBox->contentLayout()->addWidget(m_chart);
    bodyLayout->addWidget(chartBox);

    auto *rankingBox = new PaneGroupBox(QStringLiteral("タグ別ランキング"), m_body);
    rankingBox->setObjectName(QStringLiteral("tagRankingBox"));
    rankingBox->contentLayout()->setContentsMargins(12, 6, 12, 6);
    m_ranking = new QWidget(rankingBox);
    m_ranking->setObjectName(QStringLiteral("tagRanking"));
    m_rankingLayout = new QVBoxLayout(m_ranking);
    m_rankingLayout->setContentsMargins(0, 0, 0, 0);
    m_rankingLayout->setSpacing(0);
    rankingBox->contentLayout()->addWidget(m_ranking);
    bodyLayout->addWidget(rankingBox);
    // Nothing is shown before the first report arrives, rather than figures of an empty one.
    m_body->setVisible(false);
    layout->addWidget(m_body);
    layout->addStretch(1);

    // The connections are made before the first request, so its answer reaches showReport.
    connect(m_computation, &ReportComputation::reportReady, this, &TimeReportView::showReport);
    connect(&store, &AppStore::snapshotChanged, this, &TimeReportView::requestReport);
    // A new date changes both the title and the interval, so both are refreshed.
    connect(&sceneState, &SceneState::selectedDateChanged, this, [this] {
        refreshTitle();
        requestReport();
    });
    // The first title and report request are made at once, without waiting for any signal.
    refreshTitle();
    requestReport();
}

TimeReportView::~TimeReportView() = default;

void TimeReportView::buildHeader(QVBoxLayout *layout)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(12);

    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("reportRangePicker"));
    picker->setAccessibleName(QStringLiteral("集計期間"));
    picker->setFixedWidth(150);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // The exclusive group keeps exactly one segment checked as the user clicks.
    auto *segments = new QButtonGroup(picker);
    segments->setExclusive(true);
    for (const ReportRange range : {ReportRange::week, ReportRange::month}) {
        auto *segment = new QToolButton(picker);
        segment->setText(TimeReportModel::rangeLabel(range));
        segment->setCheckable(true);
        // The segment matching the current m_range starts checked.
        segment->setChecked(range == m_range);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addButton(segment);
        pickerLayout->addWidget(segment);
        // Each segment captures its own range; setRange resyncs both buttons and requests a report
        // only when the range changes.
        connect(segment, &QToolButton::clicked, this, [this, range] { setRange(range); });
        (range == ReportRange::week ? m_weekButton : m_monthButton) = segment;
    }
    header->addWidget(picker);

    const auto navigationButton = [this](const QString &title, const QString &symbol, const QString &help) {
        auto *button = new QPushButton(SymbolIcon::make(symbol), title, this);
        button->setToolTip(help);
        button->setAccessibleName(title);
        return button;
    };
    m_previous = navigationButton(QStringLiteral("前へ"), QStringLiteral("chevron.left"), QStringLiteral("前の集計期間"));
    m_previous->setObjectName(QStringLiteral("reportPrevious"));
    // Previous and next move by one whole period of the current kind.
    connect(m_previous, &QAbstractButton::clicked, this, [this] { moveRange(-1); });
    header->addWidget(m_previous);

    m_intervalTitle = new QLabel(this);
    m_intervalTitle->setObjectName(QStringLiteral("reportIntervalTitle"));
    // Plain text, so a formatted date is never read as markup.
    m_intervalTitle->setTextFormat(Qt::PlainText);
    m_intervalTitle->setFont(ShellStyle::headline(m_intervalTitle->font()));
    m_intervalTitle->setAlignment(Qt::AlignCenter);
    // The minimum width limits how far the buttons beside the title shift as its length changes
    // between week and month titles.
    m_intervalTitle->setMinimumWidth(180);
    header->addWidget(m_intervalTitle);

    m_next = navigationButton(QStringLiteral("次へ"), QStringLiteral("chevron.right"), QStringLiteral("次の集計期間"));
    m_next->setObjectName(QStringLiteral("reportNext"));
    connect(m_next, &QAbstractButton::clicked, this, [this] { moveRange(1); });
    header->addWidget(m_next);
    header->addStretch(1);

    m_export = navigationButton(QStringLiteral("エクスポート"), QStringLiteral("square.and.arrow.up"),
                                QStringLiteral("レポートをエクスポート"));
    m_export->setObjectName(QStringLiteral("reportExport"));
    connect(m_export, &QAbstractButton::clicked, this, &TimeReportView::showExportMessage);
    header->addWidget(m_export);
    layout->addLayout(header);
}

void TimeReportView::buildMetrics(QVBoxLayout *layout)
{
    m_metricGrid = new AdaptiveGrid(m_body);
    // m_metricGrid is stored as a plain QWidget pointer. The static casts here and in showReport
    // rely on it being an AdaptiveGrid.
    auto *grid = static_cast<AdaptiveGrid *>(m_metricGrid);
    grid->setObjectName(QStringLiteral("metricGrid"));
    // The cards are built once from an empty report, only to create their labels. showReport
    // replaces the values in the same card order.
    for (const TimeReportModel::MetricCard &card : TimeReportModel::metricCards(TimeReport{}, m_calendar.locale)) {
        auto *view = new MetricCardView(card, grid);
        // m_metricValues keeps the labels in card order, which showReport matches index by index.
        m_metricValues.append(view->valueLabel());
        grid->addCard(view);
    }
    layout->addWidget(grid);
}

QAbstractButton *TimeReportView::rangeButton(ReportRange range) const
{
    return range == ReportRange::week ? m_weekButton : m_monthButton;
}

void TimeReportView::setRange(ReportRange range)
{
    // The buttons are synced before the early return, so a call with the current range still
    // corrects their checked state.
    m_weekButton->setChecked(range == ReportRange::week);
    m_monthButton->setChecked(range == ReportRange::month);
    // An unchanged range sends no new request.
    if (m_range == range)
        return;
    m_range = range;
    refreshTitle();
    requestReport();
}

void TimeReportView::refreshTitle()
{
    if (m_sceneState)
        m_intervalTitle->setText(TimeReportModel::intervalTitle(m_sceneState->selectedDate(), m_range, m_calendar));
}

void TimeReportView::requestReport()
{
    // Without a store or a scene state no report is requested, and the body stays hidden.
    if (!m_store || !m_sceneState)
        return;
    // The low bit carries the period kind the report was asked for, the rest counts requests.
    const quint64 tag = (++m_requestCount << 1) | (m_range == ReportRange::month ? 1u : 0u);
    // For example, the third request for a month gets the tag (3 << 1) | 1 = 7. showReport reads
    // only bit 0, which tells it the period kind used for targets.
    m_computation->request(ReportComputation::Request{
        m_store->snapshot(), TimeReportModel::reportInterval(m_sceneState->selectedDate(), m_range, m_calendar),
        m_calendar, tag});
}

void TimeReportView::showReport(const TimeReport &report, quint64 tag)
{
    // The period kind comes from the answer's tag, not from m_range, so a report computed for a
    // week is ranked with weekly targets even if the switch has since moved to month.
    const ReportRange range = (tag & 1u) ? ReportRange::month : ReportRange::week;
    // An identical report for the same period kind leaves every widget as it is.
    if (m_report && *m_report == report && m_reportRange == range)
        return;
    m_report = report;
    m_reportRange = range;

    const QList<TimeReportModel::MetricCard> cards = TimeReportModel::metricCards(report, m_calendar.locale);
    // Both bounds are checked, so a difference between the number of cards and the number of
    // labels cannot index past either list.
    for (qsizetype i = 0; i < cards.size() && i < m_metricValues.size(); ++i) {
        // The cards made their value labels: each shows its value in one line, cut with "…".
        static_cast<OutsideTextLabel *>(m_metricValues[i])->setFullText(cards[i].value);
        // The tooltip shows the whole value wherever the label cuts it.
        PlainToolTip::set(*m_metricValues[i], cards[i].value);
    }
    // Longer values can raise the cards' minimum width, so the grid recomputes its columns.
    static_cast<AdaptiveGrid *>(m_metricGrid)->refresh();
    m_chart->setTotals(report.dailyTotals);

    // The old rows, dividers and any placeholder are removed before the new ranking is built.
    PaneStyle::removeAll(m_rankingLayout);
    const QList<TimeReportModel::RankingRow> rows = TimeReportModel::ranking(report, range);
    if (rows.isEmpty()) {
        auto *placeholder = new ContentUnavailableView(QStringLiteral("集計できる予定がありません"),
                                                       QStringLiteral("tag"), QString(), m_ranking);
        placeholder->setMinimumHeight(180);
        m_rankingLayout->addWidget(placeholder);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers go only between rows, never above the first.
        if (i > 0)
            m_rankingLayout->addWidget(PaneStyle::divider(m_ranking));
        m_rankingLayout->addWidget(rankingRow(rows[i], m_ranking));
    }
    // The first answer reveals the body, which stays visible afterwards.
    m_body->setVisible(true);
}

void TimeReportView::moveRange(int periods)
{
    if (!m_sceneState)
        return;
    // Only the selected date moves here. The title and the report update through the
    // selectedDateChanged connection, and when the calendar gives no date nothing moves.
    if (const auto moved = TimeReportModel::movedDate(m_sceneState->selectedDate(), m_range, periods, m_calendar))
        m_sceneState->setSelectedDate(*moved);
}

void TimeReportView::showExportMessage()
{
    // While a message is held, further clicks open no second one.
    if (m_exportMessage)
        return;
    QMessageBox *box = PaneMessageBox::make(this, QMessageBox::NoIcon, QStringLiteral("Google連携版で利用できます"),
                                            QStringLiteral("レポートのエクスポートは、Google カレンダー連携後に利用できます。"));
    box->setObjectName(QStringLiteral("reportExportMessage"));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_exportMessage = box;
    // open() shows the box window-modal and returns at once, unlike exec().
    box->open();
}

QMessageBox *TimeReportView::exportMessage() const
{
    return m_exportMessage;
}
