/*
 * Serves the search results to a list view. setResults replaces the results, calendars, tags and
 * calendar context together inside one model reset. data answers the title and id straight from
 * the stored events. It builds a full SearchResultRow only for the accessible text, and rowAt
 * builds one for any caller that draws a row.
 */
#include "Views/Search/SearchResultsModel.h"

#include "Support/UuidText.h"
#include "Views/Search/SearchResultRow.h"
#include "Support/SerialExecutor.h"

#include <QThreadPool>

namespace {

// Result count above which a replaced list is freed off the UI thread instead of here.
constexpr qsizetype kFreeInBackground = 2000;

} // namespace

SearchResultsModel::SearchResultsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

SearchResultsModel::~SearchResultsModel() = default;

void SearchResultsModel::setResults(
    QList<DisplayedEvent> results, QList<CalendarSource> calendars, QList<Tag> tags, const CalendarContext &calendar)
{
    beginResetModel();
    // std::exchange keeps the old results alive in previous, so they can be released after the
    // reset rather than while views are still rebuilding.
    QList<DisplayedEvent> previous = std::exchange(m_results, std::move(results));
    m_calendars = std::move(calendars);
    m_tags = std::move(tags);
    m_calendar = calendar;
    endResetModel();
    // Tens of thousands of results take longer than a frame to free: let a worker drop them.
    if (previous.size() > kFreeInBackground && previous.isDetached())
        releaseInBackground(QThreadPool::globalInstance(), std::move(previous));
}

std::optional<int> SearchResultsModel::rowOf(const QUuid &eventID) const
{
    // A linear scan, so each lookup can cost a pass over all results. When ids repeat, the first
    // row wins.
    for (qsizetype i = 0; i < m_results.size(); ++i)
        if (m_results[i].id() == eventID)
            return static_cast<int>(i);
    return std::nullopt;
}

SearchResultRow SearchResultsModel::rowAt(int row) const
{
    return SearchResultRow::make(m_results[row], m_calendars, m_tags, m_calendar);
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_results.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from before a reset that shortened the list.
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_results[index.row()].primary.title;
    case Qt::AccessibleTextRole:
        // Builds the whole row only to read its label, so this role costs as much as drawing a
        // row.
        return rowAt(index.row()).accessibilityLabel;
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("予定の詳細を表示");
    case EventIDRole:
        return UuidText::upper(m_results[index.row()].id());
    default:
        return {};
    }
}
