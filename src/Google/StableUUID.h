#pragma once

#include <QString>
#include <QUuid>

// The local identifier of a Google object: the same namespace and value give the same UUID on
// every run and machine, so repeated syncs land on the same record without a mapping table.
// The key is the namespace's upper-case text, one NUL and the lower-cased value; two FNV-1a-64
// hashes of its UTF-8 bytes (offset basis, then seed 0x6C6226444472131F) are laid out big-endian
// with the version-5 and RFC 4122 variant bits. This is not the SHA-1 name-based UUID and must not
// be replaced by one: stored identifiers depend on it. Mapper and sync engine both use this one.
QUuid stableUUID(const QUuid &nameSpace, QStringView value);
