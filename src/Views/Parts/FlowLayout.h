#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// Lays its items out left to right and wraps to a new row when the next item would cross the
// available width. The gap between items of a row and between rows is the same. Items keep their
// size hint: one wider than the width sits alone on its row and overflows it.
class FlowLayout final : public QLayout {
public:
    struct Arrangement {
        QSizeF size;
        // Top-left corner of each item, in item order, relative to the layout's origin.
        QList<QPointF> points;
        bool operator==(const Arrangement &) const = default;
    };

    // The whole computation. Without a width every item stands in one row; the size's width is
    // the given width when there is one, whatever the content.
    static Arrangement arrange(std::optional<qreal> width, const QList<QSizeF> &sizes, qreal spacing);

    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // Removes and deletes every item and its widget.
    void clear();

private:
    QList<QSizeF> itemSizes() const;

    QList<QLayoutItem *> m_items;
    qreal m_spacing = 0;
};
