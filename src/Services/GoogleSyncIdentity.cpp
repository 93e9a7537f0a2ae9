/*
 * Trims optional Google text to a usable value or nothing, and derives local UUIDs from Google
 * identifiers, falling back to a key built from the exact hex-encoded spelling, then that key with
 * a counter, whenever isTaken reports a candidate as used.
 */
#include "Services/GoogleSyncIdentity.h"

#include "Google/StableUUID.h"

namespace GoogleSyncIdentity {

std::optional<QString> nonempty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QUuid stableIdentifier(const QUuid &nameSpace, QStringView value, const std::function<bool(const QUuid &)> &isTaken)
{
    QUuid id = stableUUID(nameSpace, value);
    if (!isTaken(id))
        return id;
    // Hexadecimal digits survive the scheme's lower-casing, so the exact spelling stays apart.
    const QString exact = QStringLiteral("exact:") + QString::fromLatin1(value.toUtf8().toHex());
    id = stableUUID(nameSpace, exact);
    // Tries "exact:<hex>", then "exact:<hex>:1", ":2" and so on, returning the first candidate
    // that isTaken rejects.
    for (int attempt = 1; isTaken(id); ++attempt)
        id = stableUUID(nameSpace, exact + QLatin1Char(':') + QString::number(attempt));
    return id;
}

} // namespace GoogleSyncIdentity
