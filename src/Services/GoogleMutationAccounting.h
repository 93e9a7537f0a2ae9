#pragma once

#include "Services/GoogleAccountService.h"

#include <QList>
#include <QSet>

#include <optional>

// Which destinations of one Google write are still to be done. A first attempt (no targeting)
// starts empty and collects the destinations that failed, in the order they failed; a retry starts
// with exactly the destinations to retry (repeats dropped) and loses each one when it is confirmed.
class GoogleMutationAccounting {
public:
    explicit GoogleMutationAccounting(const std::optional<QList<GoogleMutationDestination>> &targeting);

    bool isRetry() const { return m_targeted.has_value(); }
    // On a retry, whether the destination is one to write; on a first attempt every one is.
    bool targets(const GoogleMutationDestination &destination) const;
    // The destination was confirmed.
    void resolve(const GoogleMutationDestination &destination);
    // The destination's step failed, or a cancellation stopped the write before it.
    void fail(const GoogleMutationDestination &destination);

    // What is still to be done, each destination once.
    const QList<GoogleMutationDestination> &outstanding() const { return m_outstanding; }

private:
    std::optional<QSet<GoogleMutationDestination>> m_targeted;
    QList<GoogleMutationDestination> m_outstanding;
};
