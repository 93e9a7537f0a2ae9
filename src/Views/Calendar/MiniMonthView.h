#pragma once

#include "Views/Calendar/MiniMonthModel.h"
#include "Views/EventSheets/CalendarViewContext.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QPointer>
#include <QWidget>

class QLabel;
class SceneState;

// One day of the mini month: a 26 × 24 box, the selected day white on an accent circle (a capsule
// where the number is wider).
class MiniMonthDayButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MiniMonthDayButton(QWidget *parent = nullptr);

    // Nothing makes the cell an empty box of a day of another month.
    void setDay(const std::optional<MiniMonthModel::Day> &day);
    const std::optional<MiniMonthModel::Day> &day() const { return m_day; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QFont numberFont() const;
    // The marker the day's number is centred on (filled for the selected day).
    QRectF numberMarker() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF numberMarker(const QRectF &area) const;

    std::optional<MiniMonthModel::Day> m_day;
};

// The small month calendar at the top of the sidebar: the month of the selected date, a row of
// weekday initials and the days; a click on a day makes it the selected date. It follows the
// selected date and has no buttons of its own for other months.
class MiniMonthView final : public QWidget {
    Q_OBJECT

public:
    explicit MiniMonthView(SceneState &sceneState, CalendarViewContext context = CalendarViewContext::system(),
        QWidget *parent = nullptr);
    ~MiniMonthView() override;

    QLabel *titleLabel() const { return m_title; }
    const QList<QLabel *> &weekdayLabels() const { return m_weekdays; }
    const QList<MiniMonthDayButton *> &dayButtons() const { return m_days; }

    void refresh();

private:
    QPointer<SceneState> m_sceneState;
    CalendarViewContext m_context;
    QLabel *m_title = nullptr;
    QList<QLabel *> m_weekdays;
    QList<MiniMonthDayButton *> m_days;
};
