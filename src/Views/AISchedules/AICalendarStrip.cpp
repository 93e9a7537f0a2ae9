/*
 * Builds the AI schedule strip: one DayColumn per shown day, each a scroll area holding an
 * OccurrenceTile for every tile AICalendarStripModel::tiles computes from the cloud state, the
 * clock and the calendar. Tiles are never updated in place; rebuild discards every column and
 * makes new ones whenever the days, calendar, clock or cloud state change. A tile click calls
 * select, which opens a single AIScheduleDetailView and forgets it on finished. Heights come from
 * height-for-width: a tile measures its wrapped title, and its column turns the body's height into
 * a capped height through columnHeight.
 */
#include "Views/AISchedules/AICalendarStrip.h"

#include "AI/RIRavedStore.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/AISchedules/AICalendarStripModel.h"
#include "Views/AISchedules/AIScheduleDetailView.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Parts/ViewEnvironment.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Pixel measures shared by heightForWidth and paintEvent; they must agree, or painted text
// overflows the height the layout reserved.
constexpr int kInset = 5;
constexpr int kIconSpacing = 3;
constexpr int kLineSpacing = 2;
constexpr int kTileSpacing = 3;
constexpr int kIconTop = 7;
constexpr qreal kBackgroundOpacity = 0.09;
constexpr qreal kSecondaryOpacity = 0.6;

// The title in at most two lines (one in a month day cell), the last cut with an ellipsis when the
// title needs more.
QStringList titleLines(const QString &text, const QFont &font, int width, bool compact)
{
    // A tile narrower than its insets and icon gives no title lines, so its height is just the
    // insets and the status line.
    if (width <= 0)
        return {};
    return OutsideText::lines(text, font, width, compact ? 1 : 2);
}

// One occurrence: a flat button drawn in the accent colour on a faint accent background.
class OccurrenceTile final : public QAbstractButton {
public:
    OccurrenceTile(AICalendarStripModel::Tile tile, bool compact, QWidget *parent)
        : QAbstractButton(parent), m_tile(std::move(tile)), m_compact(compact)
    {
        setObjectName(QStringLiteral("aiOccurrenceTile"));
        setFont(SorvelTypography::font(font(), compact ? 10 : 11));
        setText(m_tile.title);
        setAccessibleName(m_tile.accessibleName);
        setAccessibleDescription(m_tile.status);
        PlainToolTip::set(*this, m_tile.title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Full width from the column's layout, then a fixed height the layout asks heightForWidth
        // for.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    const AICalendarStripModel::Tile &tile() const { return m_tile; }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(font());
        // Example: line spacing 16 and a two-line title give 5 + 32 + 2 + 16 + 5 = 60; the status
        // always takes one line under the title.
        const int lines = int(titleLines(m_tile.title, font(), textWidth(width), m_compact).size());
        return kInset + lines * metrics.lineSpacing() + kLineSpacing + metrics.lineSpacing() + kInset;
    }

    QSize sizeHint() const override
    {
        // A nominal width for the hint only; the layout supplies the real width and asks
        // heightForWidth again.
        const int width = 120;
        return {width, heightForWidth(width)};
    }

    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ZodaduZodov::accent();
        QColor background = accent;
        // Hover or press deepens the fill to 1.8 times the base opacity; enterEvent and leaveEvent
        // repaint so the change shows.
        background.setAlphaF(underMouse() || isDown() ? kBackgroundOpacity * 1.8 : kBackgroundOpacity);
        QPainterPath shape;
        // The half-pixel inset keeps the antialiased focus outline inside the widget's rect.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(shape, background);
        if (hasFocus()) {
            painter.setPen(QPen(accent, 1));
            painter.drawPath(shape);
        }

        const QFontMetrics metrics(font());
        // A square one font height tall; textWidth subtracts the same side.
        const int iconSide = metrics.height();
        SymbolIcon::make(QStringLiteral("sparkles"), accent)
            .paint(&painter, QRect(kInset, kInset, iconSide, iconSide));

        const int x = kInset + iconSide + kIconSpacing;
        const int width = textWidth(this->width());
        painter.setFont(font());
        painter.setPen(accent);
        int y = kInset;
        for (const QString &line : titleLines(m_tile.title, font(), width, m_compact)) {
            painter.drawText(QRect(x, y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
        y += kLineSpacing;
        QColor secondary = accent;
        secondary.setAlphaF(kSecondaryOpacity);
        painter.setPen(secondary);
        // Elided to one line, matching the single status line heightForWidth reserves.
        painter.drawText(QRect(x, y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_tile.status, Qt::ElideRight, width));
    }

    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    int textWidth(int width) const
    {
        // Width left for text after both insets, the icon square and the gap. Example: width 120
        // and font height 14 give 120 - 5 - 14 - 3 - 5 = 93.
        return width - kInset - QFontMetrics(font()).height() - kIconSpacing - kInset;
    }

    AICalendarStripModel::Tile m_tile;
    bool m_compact = false;
};

// A day's column: its tiles in a vertical scroll area as high as they are (at least one row per
// tile) up to the column's limit; beyond it the tiles scroll, with the scroll bar shown.
class DayColumn final : public QScrollArea {
public:
    DayColumn(qsizetype tileCount, bool compact, QWidget *parent)
        : QScrollArea(parent), m_tileCount(tileCount), m_compact(compact)
    {
        setObjectName(QStringLiteral("aiStripDay"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        // Ignored width lets the strip's row share width by stretch; the height comes from
        // heightForWidth.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        // The body's wrapped height (0 before setWidget) and the tile count go to columnHeight,
        // which gives an empty day 0 and caps the rest so extra tiles scroll.
        const int tiles = widget() ? widget()->heightForWidth(width) : 0;
        return AICalendarStripModel::columnHeight(m_tileCount, tiles, m_compact);
    }

    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

private:
    qsizetype m_tileCount = 0;
    bool m_compact = false;
};

} // namespace

AICalendarStrip::AICalendarStrip(RIRavedStore &cloud, SceneState *sceneState, QList<Date> days, bool compact,
                                 QWidget *parent)
    : QWidget(parent), m_cloud(&cloud), m_sceneState(sceneState), m_days(std::move(days)), m_compact(compact)
{
    setObjectName(QStringLiteral("aiCalendarStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);

    // Only the week form gets the leading symbol column; a compact month cell starts straight with
    // its day.
    if (!m_compact) {
        auto *leading = new QWidget(this);
        leading->setObjectName(QStringLiteral("aiStripLeadingColumn"));
        leading->setFixedWidth(AICalendarStripModel::kLeadingColumnWidth);
        auto *leadingLayout = new QVBoxLayout(leading);
        leadingLayout->setContentsMargins(0, kIconTop, 0, 0);
        auto *symbol = new QLabel(leading);
        symbol->setPixmap(SymbolIcon::make(QStringLiteral("sparkles"), ZodaduZodov::accent()).pixmap(14, 14));
        symbol->setAccessibleName(QStringLiteral("AIの実行予定"));
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        leadingLayout->addWidget(symbol);
        m_row->addWidget(leading, 0, Qt::AlignTop);
    }

    // Connected before the first rebuild, so every later cloud state change rebuilds all columns.
    connect(&cloud, &RIRavedStore::stateChanged, this, &AICalendarStrip::rebuild);
    rebuild();
}

AICalendarStrip::~AICalendarStrip() = default;

AICalendarStrip *AICalendarStrip::forView(QWidget *view, SceneState &sceneState, QList<Date> days, bool compact)
{
    // Without a view environment or cloud client nothing is created; otherwise the view parents
    // the strip.
    const ViewEnvironment *environment = ViewEnvironment::of(view);
    if (!environment || !environment->cloud)
        return nullptr;
    return new AICalendarStrip(*environment->cloud, &sceneState, std::move(days), compact, view);
}

AIScheduleDetailView *AICalendarStrip::detail() const
{
    return m_detail;
}

void AICalendarStrip::setDays(QList<Date> days)
{
    // Equal days skip the rebuild that would recreate every column; calendar and clock changes
    // always rebuild.
    if (days == m_days)
        return;
    m_days = std::move(days);
    rebuild();
}

void AICalendarStrip::setCalendar(CalendarContext calendar)
{
    m_calendar = std::move(calendar);
    rebuild();
}

void AICalendarStrip::setClock(std::function<Date()> now)
{
    m_now = std::move(now);
    rebuild();
}

void AICalendarStrip::rebuild()
{
    // Detached from the layout and hidden at once so the new columns take their place in the same
    // pass.
    for (QWidget *column : std::as_const(m_columns)) {
        m_row->removeWidget(column);
        column->hide();
        // A rebuild may start inside a tile's own handler: the old columns go once it returns.
        column->setParent(nullptr);
        column->deleteLater();
    }
    m_columns.clear();
    for (const Date day : std::as_const(m_days)) {
        QWidget *column = makeColumn(day);
        // Stretch 1 shares the width equally between days; top alignment keeps a short column from
        // stretching to the row's height.
        m_row->addWidget(column, 1, Qt::AlignTop);
        m_columns.append(column);
    }
    // The strip's height follows from the new columns, so the parent layout is told to ask for it
    // again.
    updateGeometry();
}

QWidget *AICalendarStrip::makeColumn(Date day)
{
    QList<AICalendarStripModel::Tile> tiles;
    // A destroyed store reads null through the QPointer; the column then has no tiles and
    // columnHeight makes it 0 tall.
    if (m_cloud)
        tiles = AICalendarStripModel::tiles(day, m_cloud->state(), m_now(), m_calendar);

    auto *scroll = new DayColumn(tiles.size(), m_compact, this);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(kTileSpacing, kTileSpacing, kTileSpacing, kTileSpacing);
    layout->setSpacing(kTileSpacing);
    for (AICalendarStripModel::Tile &tile : tiles) {
        // Copied out before the tile is moved into the button, so the click lambda keeps its own
        // occurrence.
        const AIOccurrence occurrence = tile.occurrence;
        auto *button = new OccurrenceTile(std::move(tile), m_compact, body);
        connect(button, &QAbstractButton::clicked, this, [this, occurrence] { select(occurrence); });
        layout->addWidget(button);
    }
    // Keeps the tiles packed at the top when the column is taller than its body.
    layout->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

void AICalendarStrip::select(const AIOccurrence &occurrence)
{
    // One detail at a time: a tap while one is open does nothing, and without a store there is
    // nothing to open.
    if (m_detail || !m_cloud)
        return;
    m_selected = occurrence;
    m_detail = new AIScheduleDetailView(*m_cloud, m_sceneState, occurrence.schedule.id, occurrence.date, this);
    // Deleted later, not at once, because finished is being emitted from the dialog itself;
    // m_detail being a QPointer also reads null if the dialog goes another way.
    connect(m_detail, &QDialog::finished, this, [this] {
        m_selected.reset();
        if (m_detail)
            m_detail->deleteLater();
        m_detail = nullptr;
    });
    // open() shows the dialog window-modal and returns at once; finished arrives when it closes.
    m_detail->open();
}
