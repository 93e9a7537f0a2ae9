#include "Services/GoogleSnapshotEdits.h"

void GoogleSnapshotEdits::replaceOrAppend(CalendarEvent event)
{
    const QUuid id = event.id;
    // A removed event that comes back goes to the end, as it would after a real removal.
    if (m_removed.remove(id))
        m_appendOnly.insert(id);
    if (const auto position = m_upsertPositions.constFind(id); position != m_upsertPositions.cend()) {
        m_upserts[*position] = std::move(event);
        return;
    }
    m_upsertPositions.insert(id, m_upserts.size());
    m_upserts.append(std::move(event));
}

void GoogleSnapshotEdits::remove(const QUuid &eventID)
{
    if (const auto position = m_upsertPositions.constFind(eventID); position != m_upsertPositions.cend()) {
        m_upserts.removeAt(*position);
        m_upsertPositions.clear();
        for (qsizetype i = 0; i < m_upserts.size(); ++i)
            m_upsertPositions.insert(m_upserts.at(i).id, i);
    }
    m_appendOnly.remove(eventID);
    m_removed.insert(eventID);
}

void GoogleSnapshotEdits::markDisconnected(const QUuid &accountID)
{
    m_disconnected.insert(accountID);
}

void GoogleSnapshotEdits::applyToAccounts(QList<Account> &accounts) const
{
    if (m_disconnected.isEmpty())
        return;
    // Only the first account with each id changes.
    QSet<QUuid> pending = m_disconnected;
    for (Account &account : accounts) {
        if (pending.remove(account.id))
            account.isConnected = false;
    }
}

EventListEdit GoogleSnapshotEdits::eventEdit(const QList<CalendarEvent> &events) const
{
    // An event removed and put back again leaves its place for the end.
    return EventListEdit::upsertingByID(events, m_removed | m_appendOnly, m_upserts);
}

AppSnapshot GoogleSnapshotEdits::applied(AppSnapshot snapshot) const
{
    applyToAccounts(snapshot.accounts);
    if (m_upserts.isEmpty() && m_removed.isEmpty())
        return snapshot;
    eventEdit(snapshot.events).apply(snapshot.events);
    return snapshot;
}
