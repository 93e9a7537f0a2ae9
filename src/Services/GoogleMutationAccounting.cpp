/*
 * Tracks what is left of one Google write across its destinations. Built with a targeting list, it
 * acts as a retry whose outstanding list shrinks as resolve confirms each target; built without
 * one, it starts empty and grows as fail reports destinations.
 */
#include "Services/GoogleMutationAccounting.h"

#include "Services/GoogleSyncIdentity.h"

GoogleMutationAccounting::GoogleMutationAccounting(const std::optional<QList<GoogleMutationDestination>> &targeting)
{
    if (!targeting)
        return;
    m_outstanding = GoogleSyncIdentity::uniqueInOrder(*targeting);
    m_targeted = QSet<GoogleMutationDestination>(m_outstanding.cbegin(), m_outstanding.cend());
}

bool GoogleMutationAccounting::targets(const GoogleMutationDestination &destination) const
{
    return !m_targeted || m_targeted->contains(destination);
}

void GoogleMutationAccounting::resolve(const GoogleMutationDestination &destination)
{
    if (m_targeted)
        m_outstanding.removeAll(destination);
}

void GoogleMutationAccounting::fail(const GoogleMutationDestination &destination)
{
    // On a retry, fail adds nothing: a targeted destination stays outstanding until resolve
    // removes it.
    if (!m_targeted && !m_outstanding.contains(destination))
        m_outstanding.append(destination);
}
