/*
 * Paints each search result row by hand: a card with a hover tint and bottom rule, a fixed-width
 * date column, then a main column with the kind icon and title over a detail line of calendar dot,
 * names and tag chip, and a chevron at the right. Every position comes from option.rect, the named
 * constants and font metrics of sizes derived from the view's font. Row data is read from the
 * model by row number. Each row has the same fixed height.
 */
#include "Views/Search/SearchResultDelegate.h"

#include "Support/Theme.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Search/SearchResultRow.h"
#include "Views/Search/SearchResultsModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Top and bottom padding inside the card; a 62-pixel row leaves 48 pixels of content height.
constexpr double kVerticalInset = 7;
// With the 16-pixel column spacing, the main column starts 128 pixels right of the content's left
// edge.
constexpr double kDateColumn = 112;
constexpr double kColumnSpacing = 16;
constexpr double kTitleSpacing = 7;
constexpr double kDetailSpacing = 10;
// Diameter of the calendar color dot.
constexpr double kDot = 8;

} // namespace

SearchResultDelegate::SearchResultDelegate(const SearchResultsModel &model, QColor cardColor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_cardColor(std::move(cardColor))
{
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Height is always rowHeight whatever the content.
    return QSize(400, rowHeight);
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Indexes past the model's current rows draw nothing.
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    const SearchResultRow row = m_model.rowAt(index.row());
    const QPalette &palette = option.palette;
    const QFont &base = option.font;
    const QColor primary = palette.color(QPalette::WindowText);
    const QColor secondary = CalendarStyle::secondary(palette);

    // Saved state is restored at the end so pen, brush, font and render hints don't carry over to
    // the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The card is inset by sideInset on both sides; a 400-pixel-wide rect gives a 368-pixel card.
    const QRectF card = QRectF(option.rect).adjusted(sideInset, 0, -sideInset, 0);
    painter->fillRect(card, m_cardColor);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = primary;
        hover.setAlphaF(0.05);
        painter->fillRect(card, hover);
    }
    QColor rule = CalendarStyle::separator(palette);
    // A half-pixel separator along the card's bottom, inset 12 pixels from each side.
    painter->fillRect(QRectF(card.left() + 12, card.bottom() - 0.5, card.width() - 24, 0.5), rule);

    const QRectF content = card.adjusted(12, kVerticalInset, -12, -kVerticalInset);

    // Date column.
    const QFont dateFont = CalendarStyle::font(base, CalendarStyle::subheadline, QFont::Medium);
    const QFont captionFont = CalendarStyle::font(base, CalendarStyle::caption);
    const double dateHeight = QFontMetricsF(dateFont).height();
    const double captionHeight = QFontMetricsF(captionFont).height();
    // Centers the date, a 2-pixel gap and the time caption as one stack; with 48 pixels of
    // content, a 17-pixel date line and a 14-pixel caption the stack starts 7.5 pixels down.
    const double dateTop = content.top() + (content.height() - dateHeight - 2 - captionHeight) / 2;
    painter->setFont(dateFont);
    painter->setPen(primary);
    painter->drawText(QRectF(content.left(), dateTop, kDateColumn, dateHeight), Qt::AlignLeft | Qt::AlignVCenter,
        row.dateText);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(QRectF(content.left(), dateTop + dateHeight + 2, kDateColumn, captionHeight),
        Qt::AlignLeft | Qt::AlignVCenter, row.timeText);

    // Main column.
    const double chevronWidth = 12;
    const double mainLeft = content.left() + kDateColumn + kColumnSpacing;
    // Clamped at zero so a narrow row gets an empty main column rather than a negative width.
    const double mainWidth = std::max(content.right() - chevronWidth - kColumnSpacing - mainLeft, 0.0);
    QFont titleFont = CalendarStyle::font(base, CalendarStyle::body, QFont::Medium);
    titleFont.setStrikeOut(row.isStruckThrough);
    const double titleHeight = QFontMetricsF(titleFont).height();
    // The chip is 4 pixels taller than the caption text, 2 above and 2 below.
    const double chipHeight = captionHeight + 4;
    // Centers the title line, the spacing and the chip line together as one block.
    const double mainTop = content.top() + (content.height() - titleHeight - kTitleSpacing - chipHeight) / 2;

    // A 14-pixel icon centered on the title line's height.
    const QRectF icon(mainLeft, mainTop + (titleHeight - 14) / 2, 14, 14);
    if (row.isTask)
        SymbolIcon::make(QStringLiteral("checkmark.circle"), secondary).paint(painter, icon.toAlignedRect());
    else
        SymbolIcon::make(QStringLiteral("calendar"), ZodaduZodov::accent()).paint(painter, icon.toAlignedRect());
    painter->setFont(titleFont);
    painter->setPen(primary);
    const double titleLeft = icon.right() + kTitleSpacing;
    // The title is fitted to a single line in the width left after the icon.
    const QString title = OutsideText::lines(row.title, titleFont, mainLeft + mainWidth - titleLeft, 1).constFirst();
    painter->drawText(QRectF(titleLeft, mainTop, mainLeft + mainWidth - titleLeft, titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

    // Detail line: calendar dot and names, then the tag chip.
    const double detailTop = mainTop + titleHeight + kTitleSpacing;
    painter->setPen(Qt::NoPen);
    painter->setBrush(row.calendarColor);
    // The dot is centered vertically on the chip line.
    painter->drawEllipse(QRectF(mainLeft, detailTop + (chipHeight - kDot) / 2, kDot, kDot));
    painter->setFont(captionFont);
    const QFontMetricsF captionMetrics(captionFont);
    const double tagTextWidth = captionMetrics.horizontalAdvance(row.tagName);
    // The chip is its text width plus 7 pixels of padding per side.
    const double tagWidth = tagTextWidth + 14;
    const double namesLeft = mainLeft + kDot + 5;
    // Names get what remains of the main column after reserving the full chip and its spacing,
    // never below zero.
    const double namesWidth = std::max(mainLeft + mainWidth - tagWidth - kDetailSpacing - namesLeft, 0.0);
    const QString names = OutsideText::lines(row.calendarNames, captionFont, namesWidth, 1).constFirst();
    painter->setPen(secondary);
    painter->drawText(QRectF(namesLeft, detailTop, namesWidth, chipHeight), Qt::AlignLeft | Qt::AlignVCenter, names);

    const QColor tagColor = row.tagColor.value_or(secondary);
    // The chip follows the names' actual drawn width, so it sits close after short names rather
    // than at the reserved edge.
    const double tagLeft = namesLeft + captionMetrics.horizontalAdvance(names) + kDetailSpacing;
    // The chip width is cut to the main column's right edge.
    const QRectF tagRect(tagLeft, detailTop, std::min(tagWidth, mainLeft + mainWidth - tagLeft), chipHeight);
    QColor tagFill = tagColor;
    // Fill is 14% of the tag color's own opacity.
    tagFill.setAlphaF(tagFill.alphaF() * 0.14);
    QPainterPath capsule;
    capsule.addRoundedRect(tagRect, chipHeight / 2, chipHeight / 2);
    painter->fillPath(capsule, tagFill);
    painter->setPen(tagColor);
    // Text is elided to the chip's inner width, which is its width minus the 14 pixels of padding.
    painter->drawText(tagRect.adjusted(7, 0, -7, 0), Qt::AlignCenter,
        captionMetrics.elidedText(row.tagName, Qt::ElideRight, std::max(tagRect.width() - 14, 0.0)));

    // Chevron.
    QColor tertiary = primary;
    // The chevron uses the text color at 30% opacity, is 12 pixels square, and is centered
    // vertically on the content at its right edge.
    tertiary.setAlphaF(0.3);
    SymbolIcon::make(QStringLiteral("chevron.right"), tertiary)
        .paint(painter, QRectF(content.right() - chevronWidth, content.center().y() - 6, 12, 12).toAlignedRect());
    painter->restore();
}
