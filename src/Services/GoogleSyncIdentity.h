#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Small pieces shared by the merges and operations of the Google calendar service.
namespace GoogleSyncIdentity {

// The text without white space and line breaks at either end, or nothing when it is absent or
// blank. Identifiers, tokens and subjects from Google are compared in this form.
std::optional<QString> nonempty(const std::optional<QString> &text);

// The local identifier of a Google object: stableUUID(nameSpace, value), unless that identifier
// is already taken by another record. The scheme lower-cases its key, so two Google identifiers
// that differ only in letter case would otherwise land on one record; the later one then gets an
// identifier derived from its exact spelling (and, should that be taken as well, a counter).
QUuid stableIdentifier(const QUuid &nameSpace, QStringView value, const std::function<bool(const QUuid &)> &isTaken);

// The list without repeats, each element kept at its first occurrence.
template <typename T>
QList<T> uniqueInOrder(const QList<T> &values)
{
    QList<T> out;
    out.reserve(values.size());
    QSet<T> seen;
    seen.reserve(values.size());
    for (const T &value : values) {
        const qsizetype before = seen.size();
        seen.insert(value);
        if (seen.size() != before)
            out.append(value);
    }
    return out;
}

} // namespace GoogleSyncIdentity
