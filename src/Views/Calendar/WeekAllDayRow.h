#pragma once

#include "Models/DisplayedEvent.h"
#include "Support/Date.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

struct CalendarContext;
class EventChipView;
class QLabel;

// The week view's row of all-day items: the label "終日" in a 51-point column, then one column per
// day with a chip per item (24 points high, 3 apart). The row grows to show every chip; an item of
// several days has a chip in each of its columns.
class WeekAllDayRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 51;
    static constexpr int chipHeight = 24;

    using ColorOf = std::function<QColor(const DisplayedEvent &)>;
    // The chip's event and the start of its column's day.
    using ChipAction = std::function<void(const DisplayedEvent &, Date)>;

    explicit WeekAllDayRow(QWidget *parent = nullptr);
    ~WeekAllDayRow() override;

    // days: the starts of the shown days; itemsPerDay: the all-day items of each, in order.
    void setContent(const QList<Date> &days, const QList<QList<DisplayedEvent>> &itemsPerDay, const ColorOf &colorOf,
        const CalendarContext &calendar);
    void setChipAction(ChipAction action) { m_chipAction = std::move(action); }
    void setTrailingInset(int inset);

    // The chips of one column, in order.
    QList<EventChipView *> chips(int column) const;
    // Where the chip of the event in the day's column is.
    std::optional<QRect> chipRect(const QUuid &eventID, Date day) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Column {
        Date day;
        QList<EventChipView *> chips;
        int count = 0;
    };

    void place();
    int preferredHeight() const;

    QLabel *m_label = nullptr;
    QList<Column> m_columns;
    ChipAction m_chipAction;
    int m_trailingInset = 0;
};
