#pragma once

#include "Models/CalendarSource.h"
#include "Models/DisplayedEvent.h"
#include "Models/Tag.h"
#include "Support/CalendarContext.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

struct SearchResultRow;

// The search results as a list model; rows are described on demand, so a result list of any
// length costs nothing until its rows are drawn.
class SearchResultsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { EventIDRole = Qt::UserRole + 1 };

    explicit SearchResultsModel(QObject *parent = nullptr);
    ~SearchResultsModel() override;

    void setResults(QList<DisplayedEvent> results, QList<CalendarSource> calendars, QList<Tag> tags,
        const CalendarContext &calendar);
    const QList<DisplayedEvent> &results() const { return m_results; }
    // The row of the result with this id, or nothing.
    std::optional<int> rowOf(const QUuid &eventID) const;
    SearchResultRow rowAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<DisplayedEvent> m_results;
    QList<CalendarSource> m_calendars;
    QList<Tag> m_tags;
    CalendarContext m_calendar;
};
