#pragma once

#include "Support/Date.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// How a Date is written in a given file or wire format. Every format names its own encoding;
// there is no global setting.
enum class DateEncoding {
    iso8601,           // "2024-05-01T09:30:00Z": UTC, whole seconds, fractions truncated
    secondsSince2001,  // a JSON number of seconds since 2001-01-01T00:00:00Z
    secondsSince1970,  // a JSON number of seconds since 1970-01-01T00:00:00Z
};

namespace DateCodec {

double toNumber(Date date, DateEncoding encoding);
Date fromNumber(double value, DateEncoding encoding);

// The start of the whole second that contains the instant: the value that ISO 8601 text gives back
// after a write. Any double is safe; outside the supported range the result is clamped like
// formatISO8601's, NaN gives the earliest supported second.
Date wholeSecond(Date date);
// The same second as a count since 1970.
qint64 wholeSecondsSince1970(Date date);

// ISO 8601 in UTC with whole seconds; a fraction is cut towards the earlier second. An instant
// outside the supported range is written as the first or last second of it (NaN as the first).
QByteArray formatISO8601Utf8(Date date);
QString formatISO8601(Date date);

// Accepts exactly "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+HH:MM"/"-HH:MM".
// No fractions, no date-only or local forms, no instant that an offset moves out of the supported
// range (Date::isSupported).
std::optional<Date> parseISO8601(std::string_view text);
std::optional<Date> parseISO8601(const QString &text);
// The same form with a fraction of a second after the seconds ("…:SS.f" with one digit or more),
// added to the whole seconds.
std::optional<Date> parseISO8601WithFraction(std::string_view text);

// RFC 3339 as Google writes it: the form above with or without a fraction of a second.
std::optional<Date> parseInternetDateTime(const QString &text);

// Proleptic Gregorian day arithmetic on days since 1970-01-01.
qint64 daysFromCivil(qint64 year, int month, int day);
void civilFromDays(qint64 days, qint64 &year, int &month, int &day);

} // namespace DateCodec
