#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>

// UUID text is written upper case in the 36-character 8-4-4-4-12 form unless a format says
// otherwise. Reading accepts either case and exactly that form: no braces, no other lengths.
namespace UuidText {

QString upper(const QUuid &uuid);
QString lower(const QUuid &uuid);
QByteArray upperUtf8(const QUuid &uuid);
// Writes the 36 upper-case characters to out without allocating (bulk encoders).
void writeUpperUtf8(const QUuid &uuid, char *out);

std::optional<QUuid> parse(std::string_view text);
std::optional<QUuid> parse(QStringView text);

} // namespace UuidText
