/*
 * Converts Date instants to and from numbers in either epoch and to and from ISO 8601 UTC text.
 * Formatting clamps to a whole second in the supported range and splits it into days and a time of
 * day. It turns the days into a proleptic Gregorian year, month and day. Parsing reads fixed-width
 * fields, checks their ranges and applies any offset. It refuses results outside the supported
 * range. parseInternetDateTime tries the fractional form first and falls back to the plain one.
 */
#include "Support/DateCodec.h"

#include <algorithm>
#include <cmath>

namespace DateCodec {

double toNumber(Date date, DateEncoding encoding)
{
    return encoding == DateEncoding::secondsSince1970 ? date.timeIntervalSince1970()
                                                      : date.timeIntervalSinceReferenceDate();
}

Date fromNumber(double value, DateEncoding encoding)
{
    return encoding == DateEncoding::secondsSince1970 ? Date::fromSecondsSince1970(value) : Date(value);
}

// Counts days since 1970-01-01 over 400-year eras of 146097 days, with years starting in March so
// the leap day falls last. Example: 1970-01-01 gives year 1969, era 4, yoe 369, doy 306, doe
// 135080, and 4 × 146097 + 135080 − 719468 = 0.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2;
    // Floors the division for negative years, e.g. year −1 gives era −1, not 0.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: day 0 becomes 0000-03-01, then era, year of era with the leap
// corrections, and the month from the March-based day of year.
void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, undoing the shift in daysFromCivil.
    year = yoe + era * 400 + (month <= 2);
}

// Writes the lowest width digits right to left, zero-padded; callers pass non-negative values,
// e.g. years 0 to 9999 from the clamp.
static void putDigits(char *out, qint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Floors to the second that contains the instant, so −0.5 gives −1 (1969-12-31T23:59:59Z). The
// last whole second is one before the supported end.
qint64 wholeSecondsSince1970(Date date)
{
    static constexpr double kFirst = Date::earliestSupported().timeIntervalSince1970();
    static constexpr double kLast = Date::supportedEnd().timeIntervalSince1970() - 1;
    const double seconds = std::floor(date.timeIntervalSince1970());
    if (!(seconds >= kFirst)) // NaN included
        return static_cast<qint64>(kFirst);
    return static_cast<qint64>(std::min(seconds, kLast));
}

Date wholeSecond(Date date)
{
    return Date::fromSecondsSince1970(static_cast<double>(wholeSecondsSince1970(date)));
}

QByteArray formatISO8601Utf8(Date date)
{
    const qint64 total = wholeSecondsSince1970(date);
    // Division truncates toward zero, so a negative total leaves a negative remainder. Example: −1
    // gives days 0 and rest −1, then rest 86399 and days −1.
    qint64 days = total / 86400;
    qint64 rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    // Always 20 bytes, YYYY-MM-DDTHH:MM:SSZ; every byte is written below.
    QByteArray out(20, Qt::Uninitialized);
    char *p = out.data();
    putDigits(p, year, 4);
    p[4] = '-';
    putDigits(p + 5, month, 2);
    p[7] = '-';
    putDigits(p + 8, day, 2);
    p[10] = 'T';
    putDigits(p + 11, rest / 3600, 2);
    p[13] = ':';
    putDigits(p + 14, (rest / 60) % 60, 2);
    p[16] = ':';
    putDigits(p + 17, rest % 60, 2);
    p[19] = 'Z';
    return out;
}

QString formatISO8601(Date date)
{
    // The bytes are ASCII, so Latin-1 decoding keeps them as they are.
    return QString::fromLatin1(formatISO8601Utf8(date));
}

// No bounds check here; callers have checked the length so every index read exists.
static bool readDigits(std::string_view text, size_t at, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::optional<Date> parseISO8601(std::string_view text)
{
    // Only 20 (Z form) or 25 (±HH:MM form) characters pass, which makes every fixed index below
    // valid.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) || text[7] != '-'
        || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) || text[13] != ':'
        || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // Hour 24 and second 60 are refused; any four-digit year, 0000 included, passes.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not, so 1900-02-29 is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays)
        return std::nullopt;

    qint64 offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return std::nullopt;
    } else {
        const char sign = text[19];
        int offsetHours, offsetMinutes;
        if ((sign != '+' && sign != '-') || !readDigits(text, 20, 2, offsetHours) || text[22] != ':'
            || !readDigits(text, 23, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Subtracted below because local time minus the offset is UTC: 10:00+02:00 becomes 08:00Z.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '+' ? 1 : -1);
    }
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    const Date date = Date::fromSecondsSince1970(static_cast<double>(seconds));
    // An offset can carry year 0000 or 9999 into a year no format here can write back.
    if (!date.isSupported())
        return std::nullopt;
    return date;
}

std::optional<Date> parseISO8601(const QString &text)
{
    // Longer text is refused before any conversion; the view overload accepts only 20 or 25
    // characters.
    if (text.size() > 32)
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    return parseISO8601(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::optional<Date> parseISO8601WithFraction(std::string_view text)
{
    // The shortest form is 19 characters, a dot, one digit and Z: 22 in all.
    if (text.size() < 22 || text.size() > 64 || text[19] != '.')
        return std::nullopt;
    size_t end = 20;
    double fraction = 0;
    double scale = 0.1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        // Only the first nine fraction digits count; later digits are skipped but still consumed
        // before the zone. Example: ".5" adds 0.5 seconds.
        if (end < 29) {
            fraction += (text[end] - '0') * scale;
            scale /= 10;
        }
        ++end;
    }
    if (end == 20)
        return std::nullopt;
    // The seconds part and the zone are joined into a 20 or 25 character string for parseISO8601.
    char whole[25];
    const size_t zoneLength = text.size() - end;
    if (zoneLength != 1 && zoneLength != 6)
        return std::nullopt;
    std::copy(text.begin(), text.begin() + 19, whole);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), whole + 19);
    const auto date = parseISO8601(std::string_view(whole, 19 + zoneLength));
    if (!date)
        return std::nullopt;
    // The fraction is below one second, so a result at the last supported second stays below
    // supportedEnd.
    return date->addingTimeInterval(fraction);
}

std::optional<Date> parseInternetDateTime(const QString &text)
{
    // Both forms are ASCII of at most 64 characters; anything else is no date. Sync reads three
    // per event: the text is copied to the stack rather than encoded into a new array.
    char bytes[64];
    // Any length up to the buffer size passes; the parsers then refuse wrong lengths.
    if (text.size() > qsizetype(sizeof bytes))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Non-ASCII characters are refused rather than cut down to one byte.
        if (c >= 0x80)
            return std::nullopt;
        bytes[i] = static_cast<char>(c);
    }
    const std::string_view view(bytes, static_cast<size_t>(text.size()));
    // The fractional form needs a dot at index 19, so plain text falls through to parseISO8601.
    if (const auto date = parseISO8601WithFraction(view))
        return date;
    return parseISO8601(view);
}

} // namespace DateCodec
