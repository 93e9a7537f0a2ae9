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

AppSnapshot GoogleSnapshotEdits::applied(AppSnapshot snapshot) const
{
    if (!m_disconnected.isEmpty()) {
        // Only the first account with each id changes.
        QSet<QUuid> pending = m_disconnected;
        for (Account &account : snapshot.accounts) {
            if (pending.remove(account.id))
                account.isConnected = false;
        }
    }
    if (m_upserts.isEmpty() && m_removed.isEmpty())
        return snapshot;

    QList<bool> placed(m_upserts.size(), false);
    QList<CalendarEvent> events;
    events.reserve(snapshot.events.size() + m_upserts.size());
    for (const CalendarEvent &event : std::as_const(snapshot.events)) {
        if (m_removed.contains(event.id) || m_appendOnly.contains(event.id))
            continue;
        const auto position = m_upsertPositions.constFind(event.id);
        if (position != m_upsertPositions.cend() && !placed.at(*position)) {
            events.append(m_upserts.at(*position));
            placed[*position] = true;
        } else {
            events.append(event);
        }
    }
    for (qsizetype i = 0; i < m_upserts.size(); ++i)
        if (!placed.at(i))
            events.append(m_upserts.at(i));
    snapshot.events = std::move(events);
    return snapshot;
}
