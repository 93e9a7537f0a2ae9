/*
 * Paints the transcript rows straight onto a scroll area's viewport. setTranscript compares the
 * new segments with its own copy through firstChange, keeps the unchanged prefix and hands the
 * changed rows to relayout, which has the layout call measure per row and then resets the scroll
 * range. paintEvent asks the layout which rows overlap the scrolled viewport and repeats the same
 * stacking as measure and disclosureRect: time caption, row spacing, body text and, for a row with
 * a proposal, spacing, the disclosure line and, when expanded, the gap and the proposal. The
 * mouse, context menu and range code map viewport y to content y by adding the scroll bar value.
 */
#include "Views/Meeting/MeetingTranscriptList.h"

#include "Support/SorvelDateFormatting.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingTranscriptModel.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace {

// The gap between the disclosure line and the expanded proposal; measure and paintEvent both add
// it, so they must stay in step.
constexpr int kDisclosureGap = 4;

QFont textFont(const QFont &base)
{
    return SorvelTypography::font(base, 13);
}

// Lays the text out in lines of the width with extra spacing between them; gives the height.
int layoutLines(QTextLayout &layout, int width, int lineSpacing)
{
    QTextOption option;
    // Wraps at any character when a word does not fit, so text without spaces still stays within
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Each line adds its height plus the spacing; the return subtracts the trailing spacing.
        // Example: two lines of 18 px with spacing 5 give y 46 and a height of 41.
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
    // No lines give 0; a fractional height is rounded up.
    return layout.lineCount() == 0 ? 0 : int(std::ceil(y - lineSpacing));
}

} // namespace

MeetingTranscriptList::MeetingTranscriptList(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_calendar(CalendarContext::current())
{
    setObjectName(QStringLiteral("transcriptList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always shown keeps the viewport width fixed when the content first
    // outgrows the page; a width change would make resizeEvent re-measure every row.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills only the selection, so the parent's background shows behind the rows.
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("文字起こし"));
}

MeetingTranscriptList::~MeetingTranscriptList() = default;

void MeetingTranscriptList::setCalendar(const CalendarContext &calendar)
{
    m_calendar = calendar;
    // The calendar only changes how the time captions read, not their height, so a repaint is
    // enough.
    viewport()->update();
}

void MeetingTranscriptList::setTranscript(const QList<MeetingSegment> &segments,
                                          const QHash<QUuid, QString> &corrections)
{
    // -1 means the segments are unchanged; otherwise this is the first row to re-measure.
    qsizetype from = MeetingTranscriptModel::firstChange(m_segments, segments);
    const bool segmentsChanged = from >= 0;
    // Only the rows from the first change on are taken, into a list of the view's own: a share of
    // the given list would make its owner copy all of it at its next change.
    if (segmentsChanged) {
        // Drops the changed tail and appends copies of the new rows from that point on.
        m_segments.resize(from);
        m_segments.reserve(segments.size());
        for (qsizetype row = from; row < segments.size(); ++row)
            m_segments.append(segments.at(row));
    }
    // New or withdrawn proposals change the height of their rows, wherever they are.
    if (corrections != m_corrections)
        from = 0;
    m_corrections = corrections;
    // True when the segments or the proposals changed. A change of proposals alone re-measures
    // every row but does not scroll.
    if (from >= 0)
        relayout(from);
    const bool firstShown = !m_hasTranscript;
    m_hasTranscript = true;
    // The first transcript given after construction does not scroll; later changes do while
    // following.
    if (segmentsChanged && m_follows && !firstShown)
        scrollToEnd();
    viewport()->update();
}

void MeetingTranscriptList::setCaptureState(MeetingCaptureState state)
{
    if (m_captureState == state)
        return;
    m_captureState = state;
    // The capture state only picks the empty text, so a repaint is needed only while there are no
    // rows.
    if (m_segments.isEmpty())
        viewport()->update();
}

void MeetingTranscriptList::setFollows(bool follows)
{
    // Switching following on waits for the next change of the transcript to move.
    m_follows = follows;
}

void MeetingTranscriptList::setExpanded(const QUuid &segmentID, bool expanded)
{
    // Nothing happens when the row is already in the asked state.
    if (expanded == m_expanded.contains(segmentID))
        return;
    if (expanded)
        m_expanded.insert(segmentID);
    else
        m_expanded.remove(segmentID);
    // Re-measures from the toggled row on, since the rows before it keep their tops. An id not
    // among the segments only triggers a repaint.
    for (qsizetype row = 0; row < m_segments.size(); ++row) {
        if (m_segments.at(row).id == segmentID) {
            relayout(row);
            break;
        }
    }
    viewport()->update();
}

void MeetingTranscriptList::selectRow(qsizetype row)
{
    // Any row out of range, including the -1 from a click between rows, clears the selection.
    if (row < 0 || row >= m_segments.size())
        m_selected.reset();
    else
        m_selected = m_segments.at(row).id;
    viewport()->update();
}

void MeetingTranscriptList::copySelection() const
{
    if (!m_selected)
        return;
    // The selection is held by id, so it follows its segment when rows shift. If that segment is
    // gone, nothing is copied.
    for (const MeetingSegment &segment : m_segments) {
        if (segment.id == *m_selected) {
            QApplication::clipboard()->setText(segment.text);
            return;
        }
    }
}

qsizetype MeetingTranscriptList::rowAt(const QPoint &viewportPosition) const
{
    // Turns the viewport y into a content y by adding the scroll offset.
    return m_layout.rowAt(viewportPosition.y() + verticalScrollBar()->value());
}

bool MeetingTranscriptList::isAtEnd() const
{
    // Also true when everything fits and the range is 0.
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

int MeetingTranscriptList::contentHeight() const
{
    return m_layout.contentHeight();
}

int MeetingTranscriptList::textWidth() const
{
    // The width never drops below 40 px, so measuring still works in a very narrow viewport.
    return std::max(viewport()->width() - 2 * kHorizontalInset, 40);
}

int MeetingTranscriptList::textHeight(const QString &text, const QFont &font) const
{
    QTextLayout layout(text, font);
    return layoutLines(layout, textWidth(), kLineSpacing);
}

int MeetingTranscriptList::disclosureHeight() const
{
    return QFontMetrics(ShellStyle::caption(font())).height();
}

std::optional<QString> MeetingTranscriptList::correctionAt(qsizetype row) const
{
    return MeetingTranscriptModel::correction(m_corrections, m_segments.at(row));
}

int MeetingTranscriptList::measure(qsizetype row) const
{
    const MeetingSegment &segment = m_segments.at(row);
    const QFont caption = ShellStyle::caption(font());
    // Caption line, row spacing, then the body. An empty body still counts 1 px, matching the max
    // in paintEvent and disclosureRect.
    int height = QFontMetrics(caption).height() + kRowSpacing + std::max(textHeight(segment.text, textFont(font())), 1);
    // Only a proposal that differs from the text adds the disclosure line. Its text counts only
    // while the row is expanded.
    if (const auto proposal = correctionAt(row)) {
        height += kRowSpacing + disclosureHeight();
        if (m_expanded.contains(segment.id))
            height += kDisclosureGap + textHeight(*proposal, caption);
    }
    return height;
}

void MeetingTranscriptList::relayout(qsizetype from)
{
    // Recorded so resizeEvent can tell a change of width from a change of height alone.
    m_measuredWidth = viewport()->width();
    m_layout.update(from, m_segments.size(), [this](qsizetype row) { return measure(row); });
    updateScrollRange();
}

void MeetingTranscriptList::updateScrollRange()
{
    // The bottom inset is added below the last row. With no rows the content is 0 and the bar has
    // no range.
    const int content = m_segments.isEmpty() ? 0 : m_layout.contentHeight() + kBottomInset;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    // Example: content 1000 with a viewport 600 high gives a range of 0 to 400.
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void MeetingTranscriptList::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QRect MeetingTranscriptList::disclosureRect(qsizetype row) const
{
    // Rebuilds the row's stacking in viewport coordinates, the same way paintEvent places the
    // disclosure line.
    const int top = m_layout.rowTop(row) - verticalScrollBar()->value();
    const MeetingSegment &segment = m_segments.at(row);
    const int y = top + QFontMetrics(ShellStyle::caption(font())).height() + kRowSpacing
        + std::max(textHeight(segment.text, textFont(font())), 1) + kRowSpacing;
    return QRect(kHorizontalInset, y, textWidth(), disclosureHeight());
}

void MeetingTranscriptList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read after the base handler but before the range is updated, so it compares against the
    // range for the old size.
    const bool wasAtEnd = isAtEnd();
    // Wrapping depends only on width. A change of height alone just moves the page step and the
    // range.
    if (viewport()->width() != m_measuredWidth)
        relayout(0);
    else
        updateScrollRange();
    if (wasAtEnd && m_follows)
        scrollToEnd();
}

void MeetingTranscriptList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette pal = palette();
    const QColor secondary = ShellStyle::secondaryText(pal);
    const QFont caption = ShellStyle::caption(font());
    const QFont body = textFont(font());
    const int width = textWidth();

    // With no rows there is only the capture-dependent line, 12 px from the top.
    if (m_segments.isEmpty()) {
        painter.setFont(font());
        painter.setPen(secondary);
        const QString text = MeetingTranscriptModel::emptyText(m_captureState);
        painter.drawText(QRect(kHorizontalInset, 12, width, viewport()->height() - 12),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }

    const int offset = verticalScrollBar()->value();
    // Only the rows that overlap the scrolled viewport are laid out and drawn.
    const auto [first, last] = m_layout.visibleRows(offset, viewport()->height());
    const int captionHeight = QFontMetrics(caption).height();
    for (qsizetype row = first; row < last; ++row) {
        const MeetingSegment &segment = m_segments.at(row);
        const int top = m_layout.rowTop(row) - offset;
        // An empty selection never equals an id, so no row is highlighted.
        if (m_selected == segment.id) {
            QColor highlight = pal.color(QPalette::Highlight);
            highlight.setAlphaF(0.15);
            // The highlight reaches 6 px to each side and 4 px above and below the measured row.
            painter.fillRect(QRect(kHorizontalInset - 6, top - 4, width + 12, m_layout.rowHeight(row) + 8), highlight);
        }
        painter.setFont(caption);
        painter.setPen(secondary);
        painter.drawText(QRect(kHorizontalInset, top, width, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         SorvelDateFormatting::shortTime(segment.timestamp, m_calendar));
        int y = top + captionHeight + kRowSpacing;
        QTextLayout text(segment.text, body);
        // Lays out again with the same function and width as measure, so the drawn lines match the
        // measured height.
        const int textH = layoutLines(text, width, kLineSpacing);
        painter.setPen(pal.color(QPalette::WindowText));
        text.draw(&painter, QPointF(kHorizontalInset, y));
        y += std::max(textH, 1);
        // The same condition as in measure, so a row gets a disclosure line exactly when its
        // height included one.
        if (const auto proposal = correctionAt(row)) {
            y += kRowSpacing;
            const bool open = m_expanded.contains(segment.id);
            painter.setFont(caption);
            painter.setPen(secondary);
            const QString arrow = open ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
            painter.drawText(QRect(kHorizontalInset, y, width, disclosureHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                             arrow + QStringLiteral("AIによる表記の補正案"));
            y += disclosureHeight();
            if (open) {
                y += kDisclosureGap;
                QTextLayout proposalLayout(*proposal, caption);
                // The height is not needed here; the layout only has to be built before it can be
                // drawn.
                layoutLines(proposalLayout, width, kLineSpacing);
                painter.setPen(pal.color(QPalette::WindowText));
                proposalLayout.draw(&painter, QPointF(kHorizontalInset, y));
            }
        }
    }
}

void MeetingTranscriptList::mousePressEvent(QMouseEvent *event)
{
    const qsizetype row = rowAt(event->position().toPoint());
    // A click on the disclosure line of a row with a proposal only toggles it. The selection stays
    // and the event is not passed on.
    if (row >= 0 && correctionAt(row) && disclosureRect(row).contains(event->position().toPoint())) {
        const QUuid id = m_segments.at(row).id;
        setExpanded(id, !isExpanded(id));
        return;
    }
    // Any other click selects the row, or clears the selection between rows, before the default
    // handling.
    selectRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void MeetingTranscriptList::keyPressEvent(QKeyEvent *event)
{
    // Only the platform's copy shortcut is handled here; scrolling keys go to the scroll area.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MeetingTranscriptList::contextMenuEvent(QContextMenuEvent *event)
{
    const qsizetype row = rowAt(event->pos());
    // No menu opens outside the rows.
    if (row < 0)
        return;
    selectRow(row);
    QMenu menu(this);
    menu.addAction(QStringLiteral("コピー"), this, &MeetingTranscriptList::copySelection);
    menu.exec(event->globalPos());
}

void MeetingTranscriptList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Font and style changes alter the line heights, so every row is measured anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout(0);
}
