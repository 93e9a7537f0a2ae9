#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class SearchResultsModel;

// Draws one search result: the date column (date and times), the title line with its kind symbol,
// and the detail line with the calendar dot and names and the tag chip.
class SearchResultDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 62;
    static constexpr int sideInset = 16;

    SearchResultDelegate(const SearchResultsModel &model, QColor cardColor, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const SearchResultsModel &m_model;
    QColor m_cardColor;
};
