/*
 * A wrapping QLayout whose geometry all comes from the static arrange function. heightForWidth,
 * sizeHint and setGeometry each collect the items' size hints through itemSizes and run arrange
 * again, with nothing cached. The layout owns its QLayoutItems in m_items, in insertion order, and
 * deletes them when destroyed. Because hasHeightForWidth is true, a parent layout asks for the
 * height at the width it offers.
 */
#include "Views/Parts/FlowLayout.h"

#include "Views/Parts/PaneStyle.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

FlowLayout::Arrangement FlowLayout::arrange(std::optional<qreal> width, const QList<QSizeF> &sizes, qreal spacing)
{
    const qreal maxWidth = width.value_or(std::numeric_limits<qreal>::infinity());
    Arrangement result;
    result.points.reserve(sizes.size());
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF &size : sizes) {
        // A row breaks only when it already holds an item, so an item wider than maxWidth still
        // gets a row of its own. Example: width 100, spacing 8, items 60 and 50 wide. The second
        // item would end at 118, so it starts the next row at x 0.
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.points.append(QPointF(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    // x ends with one spacing after the last item, which is removed here; with no items, x is 0
    // and the clamp keeps the width at 0.
    result.size = QSizeF(width ? *width : std::max<qreal>(x - spacing, 0), y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem *item : m_items)
        sizes.append(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = std::max(0, width - margins.left() - margins.right());
    // Rounds up so that a fractional row height never clips the last row.
    return static_cast<int>(std::ceil(arrange(inner, itemSizes(), m_spacing).size.height())) + margins.top()
        + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSizeF size = arrange(std::nullopt, itemSizes(), m_spacing).size;
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())))
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item; the height follows the width through heightForWidth.
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSizeF> sizes = itemSizes();
    const Arrangement arrangement = arrange(inner.width(), sizes, m_spacing);
    // Each position is rounded and offset from the inner rectangle's top-left corner. Items get
    // their size hint and are not stretched to fill the row.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QPointF point = arrangement.points[i];
        m_items[i]->setGeometry(QRect(inner.topLeft() + QPoint(qRound(point.x()), qRound(point.y())),
                                      sizes[i].toSize()));
    }
}

void FlowLayout::clear()
{
    PaneStyle::removeAll(this);
}
