#pragma once

#include "Models/AppSnapshot.h"
#include "Models/EventListEdit.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

// The changes one Google write makes to the stored snapshot, collected while it talks to Google
// and applied at once when it saves, off the thread that collects them: a large event list is
// then copied once, not at every confirmed step. Applying the changes in the order they were
// made gives the same list as making each of them on the snapshot at once.
class GoogleSnapshotEdits {
public:
    // Replaces the event with its id where it stands, or appends it (after earlier appends).
    void replaceOrAppend(CalendarEvent event);
    // Removes every event with the id.
    void remove(const QUuid &eventID);
    // The account must sign in again.
    void markDisconnected(const QUuid &accountID);

    // Whether anything remote is recorded (a confirmed step, a conflict taken in).
    int changeCount() const { return m_changeCount; }
    void countChange() { ++m_changeCount; }

    AppSnapshot applied(AppSnapshot snapshot) const;
    // The same changes in parts: the accounts, and the edit of an event list.
    void applyToAccounts(QList<Account> &accounts) const;
    EventListEdit eventEdit(const QList<CalendarEvent> &events) const;

private:
    QList<CalendarEvent> m_upserts;
    QHash<QUuid, qsizetype> m_upsertPositions;
    QSet<QUuid> m_removed;
    QSet<QUuid> m_appendOnly;
    QSet<QUuid> m_disconnected;
    int m_changeCount = 0;
};
