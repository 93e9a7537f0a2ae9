/*
 * Gives each editor presentation a text identity and hashes popover anchors from the same fields
 * their equality compares, so equal anchors always hash alike.
 */
#include "Stores/SceneStateTypes.h"

#include "Support/UuidText.h"

#include <QHashFunctions>

QString EditorPresentation::id() const
{
    if (!m_eventID)
        return QStringLiteral("create");
    // Two different edited events give two different ids, while every create presentation shares
    // "create".
    return QStringLiteral("edit-") + UuidText::upper(*m_eventID);
}

size_t qHash(const EventPopoverAnchor::Surface &surface, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so surfaces of different kinds with the same day hash apart.
    seed = combine(seed, static_cast<int>(surface.kind()));
    switch (surface.kind()) {
    case EventPopoverAnchor::Surface::Kind::weekAllDay:
    case EventPopoverAnchor::Surface::Kind::month:
        // The lane is always zero here, so leaving it out keeps the hash in line with equality.
        seed = combine(seed, surface.day());
        break;
    case EventPopoverAnchor::Surface::Kind::weekTimed:
        seed = combine(seed, surface.day());
        seed = combine(seed, surface.lane());
        break;
    case EventPopoverAnchor::Surface::Kind::search:
        // A search surface has no payload, so every search surface hashes alike.
        break;
    }
    return seed;
}

size_t qHash(const EventPopoverAnchor &anchor, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The event ID goes in before the surface, matching the order of the fields.
    seed = combine(seed, anchor.eventID);
    return combine(seed, anchor.surface);
}
