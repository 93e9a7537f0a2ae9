/*
 * Hashes a displayed item from its primary copy, then the calendar count and each id in order.
 */
#include "Models/DisplayedEvent.h"

#include <QHashFunctions>

size_t qHash(const DisplayedEvent &item, size_t seed)
{
    size_t h = QtPrivate::QHashCombine()(seed, item.primary);
    h = QtPrivate::QHashCombine()(h, item.calendarIDs.size());
    for (const QUuid &id : item.calendarIDs)
        h = QtPrivate::QHashCombine()(h, id);
    return h;
}
