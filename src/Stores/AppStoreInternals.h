#pragma once

// Pieces shared by the AppStore source files; not part of its interface.

#include "Models/EventListEdit.h"
#include "Services/EventListMirroring.h"
#include "Stores/AppStore.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

// Holds the persistence transaction for one coroutine frame and releases it on every exit. A
// store that is gone is not touched.
class AppStore::TransactionLease {
public:
    TransactionLease() = default;
    // Takes over a transaction the caller already holds.
    explicit TransactionLease(AppStore *store) : m_store(store), m_held(store != nullptr) {}
    TransactionLease(TransactionLease &&other) noexcept
        : m_store(std::move(other.m_store)), m_held(std::exchange(other.m_held, false))
    {
    }
    TransactionLease &operator=(TransactionLease &&other) noexcept
    {
        if (this != &other) {
            release();
            m_store = std::move(other.m_store);
            m_held = std::exchange(other.m_held, false);
        }
        return *this;
    }
    TransactionLease(const TransactionLease &) = delete;
    TransactionLease &operator=(const TransactionLease &) = delete;
    ~TransactionLease() { release(); }

    bool holds() const { return m_held; }
    void release()
    {
        if (std::exchange(m_held, false) && m_store)
            m_store->releasePersistenceTransaction();
    }

private:
    QPointer<AppStore> m_store;
    bool m_held = false;
};

// One browser authorization: its identity, what it asked for, the statuses it marked and a gate
// held while it runs, so that others can wait for its end.
struct AppStore::GoogleAuthenticationAttempt {
    QUuid generation;
    GoogleAuthenticationRequest request;
    QHash<QUuid, GoogleSyncStatus> previousStatuses;
    std::stop_source stop;
    AsyncGate running;
    bool result = false;
};

namespace AppStoreDetail {

// The sentence for a failure: the error's own description, or the store failure text for an
// error that has none.
QString describe(const std::exception_ptr &error);

// What a failure says about a Google write that reached only some destinations. Present when the
// error can report such a write (even when it reports no operation).
struct PartialWrite {
    std::optional<GoogleMutationOperation> operation;
    QList<GoogleMutationDestination> remaining;
    QList<GoogleMutationDestination> conflicting;
};
std::optional<PartialWrite> partialWrite(const std::exception_ptr &error);

std::exception_ptr cancellation();

// The events of one group, in list order.
QList<CalendarEvent> groupEvents(const QList<CalendarEvent> &events, const QUuid &groupID);

// Event lists up to this size are copied and freed on the UI thread (well within a frame); larger
// ones on a worker.
constexpr qsizetype kEventsCopiedOnUiThread = 2'000;
// Drops a list, freeing a large one on a worker in case this was its last reference.
void releaseInBackground(QList<CalendarEvent> events);

// The service's side of the three group writes. The answer is the complete event list, or the
// correction of the store's list, changed by the group-write rule, to the service's own (a service
// that keeps no mirror always answers the list; see EventListMirroring). groupPositions: where
// the group's events stood in the store's list before the write.
using GroupWrite = EventListMirroring::GroupWrite;
QCoro::Task<EventListMirroring::WriteAnswer> writeGroup(std::shared_ptr<CalendarService> service, GroupWrite write,
    QUuid groupID, QList<CalendarEvent> events, QList<qsizetype> groupPositions);
// save(); eventsUnchanged: the store's events are as the service last confirmed them.
QCoro::Task<void> saveSnapshot(std::shared_ptr<CalendarService> service, AppSnapshot snapshot, bool eventsUnchanged);
// Every event, for a store that will change the list in place.
QCoro::Task<QList<CalendarEvent>> fetchAllEvents(std::shared_ptr<CalendarService> service);

} // namespace AppStoreDetail
