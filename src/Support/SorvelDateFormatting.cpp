/*
 * Turns dates into Japanese text, or text in the user's locale, through ICU. Patterns become
 * per-thread cached SimpleDateFormat objects that carry the calendar's zone. Date templates are
 * first resolved to a locale's best pattern. Relative text comes from a calendar difference: the
 * largest nonzero unit is picked, rounded for times or aligned to unit boundaries for days and
 * longer, and then handed to a per-thread RelativeDateTimeFormatter. Every cache is thread_local,
 * so no locking is needed.
 */
#include "Support/SorvelDateFormatting.h"

#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

#include <QDateTime>
#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>

namespace SorvelDateFormatting {
namespace {

// Built on first use and shared by format, formatTemplate and relative.
const icu::Locale &icuJapanese()
{
    static const icu::Locale locale("ja", "JP");
    return locale;
}

// Qt and ICU both use UTF-16 code units, so the text is passed without transcoding; only the
// length is narrowed to int32_t.
icu::UnicodeString toUnicode(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

struct CachedFormatter {
    std::shared_ptr<icu::SimpleDateFormat> formatter;
    // False when ICU does not know the zone's identifier (a fixed offset such as "UTC+09:00", a
    // POSIX TZ rule): the formatter then gets the zone's offset at each formatted instant.
    bool knowsZone = true;
};

// Formatters are costly to build and not safe to share between threads, so each thread keeps the
// few it uses (the views format with a handful of patterns in one or two zones).
const CachedFormatter *formatterFor(QStringView pattern, const CalendarContext &calendar, const icu::Locale &locale)
{
    // The key joins the locale name, the zone id and the pattern with newlines, for example
    // "ja_JP\nAsia/Tokyo\nH:mm". A change in any one of them builds a new formatter.
    thread_local QHash<QString, CachedFormatter> cache;
    const QByteArray zoneID = calendar.timeZone.id();
    const QString key = QString::fromLatin1(locale.getName()) + QChar(u'\n') + QString::fromLatin1(zoneID) + QChar(u'\n')
        + pattern.toString();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return &*found;
    // Past 32 entries the whole cache is dropped instead of evicting one entry. A pointer returned
    // here therefore stays usable only until the next call on this thread, which may clear or grow
    // the hash.
    if (cache.size() > 32)
        cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_shared<icu::SimpleDateFormat>(toUnicode(pattern), locale, status);
    // ICU rejected the pattern: null is returned and nothing is cached, so the pattern is tried
    // again next time and formatWith answers an empty string.
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.constData(), zoneID.size()))));
    // For an unrecognised id, createTimeZone answers ICU's unknown zone rather than null, hence
    // the comparison.
    const bool knowsZone = *zone != icu::TimeZone::getUnknown();
    formatter->adoptTimeZone(zone.release());
    return &*cache.insert(key, CachedFormatter {std::move(formatter), knowsZone});
}

// Asks ICU for the locale's pattern for a template such as "yMMMd". If the generator or the lookup
// fails, the template itself is used as the pattern. Results are kept per thread with no size
// limit.
QString bestPattern(QStringView dateTemplate, const icu::Locale &locale)
{
    thread_local QHash<QString, QString> cache;
    const QString key = QString::fromLatin1(locale.getName()) + QChar(u'\n') + dateTemplate.toString();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    QString pattern = dateTemplate.toString();
    if (U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(toUnicode(dateTemplate), status);
        if (U_SUCCESS(status))
            pattern = toQString(best);
    }
    cache.insert(key, pattern);
    return pattern;
}

// The ICU locale of the calendar's (the user's) language and region.
icu::Locale icuLocaleOf(const CalendarContext &calendar)
{
    // QLocale names use underscores, as in "ja_JP", which the ICU Locale constructor accepts.
    return icu::Locale(calendar.locale.name().toLatin1().constData());
}

QString formatWith(Date date, QStringView pattern, const CalendarContext &calendar, const icu::Locale &locale)
{
    const CachedFormatter *cached = formatterFor(pattern, calendar, locale);
    if (!cached)
        return {};
    // For a zone that ICU does not know, Qt supplies the offset in seconds at this instant. A
    // fixed-offset zone is adopted each time and replaces the previous one, so the cached
    // formatter keeps whatever offset it was last given.
    if (!cached->knowsZone) {
        const int offset = calendar.timeZone.offsetFromUtc(date.toQDateTime());
        cached->formatter->adoptTimeZone(new icu::SimpleTimeZone(offset * 1000, icu::UnicodeString(u"GMT")));
    }
    icu::UnicodeString out;
    // ICU's UDate counts milliseconds since 1970.
    cached->formatter->format(date.timeIntervalSince1970() * 1000.0, out);
    return toQString(out);
}

// Calendar units from the largest down, as the relative text considers them.
enum Unit { year, month, week, day, hour, minute, second, unitCount };
using Components = std::array<qint64, unitCount>;

// The calendar difference from one local date-time to another: whole years, then months, weeks
// and days of wall-clock arithmetic, then hours, minutes and seconds of elapsed time. Every
// component carries the sign of the direction.
Components difference(const QDateTime &from, const QDateTime &to)
{
    Components c {};
    const bool forward = from <= to;
    const int sign = forward ? 1 : -1;
    QDateTime cursor = from;
    const auto fits = [&](const QDateTime &candidate) { return forward ? candidate <= to : candidate >= to; };
    // take starts at one more than the estimate and steps down until adding that count to the
    // cursor no longer passes `to`, then advances the cursor. Example, same time of day, 31 Jan to
    // 1 Mar of a non-leap year: years 0; the month estimate is 2, so 3 and 2 overshoot and 1 (to
    // 28 Feb) fits; the week count is 0; days 1. The result is 1 month 1 day.
    const auto take = [&](qint64 estimate, auto add) {
        qint64 n = std::abs(estimate) + 1;
        while (n > 0 && !fits(add(cursor, sign * n)))
            --n;
        if (n > 0)
            cursor = add(cursor, sign * n);
        return sign * n;
    };
    c[year] = take(to.date().year() - cursor.date().year(),
        [](const QDateTime &d, qint64 n) { return d.addYears(static_cast<int>(n)); });
    c[month] = take((to.date().year() - cursor.date().year()) * 12 + to.date().month() - cursor.date().month(),
        [](const QDateTime &d, qint64 n) { return d.addMonths(static_cast<int>(n)); });
    c[week] = take(cursor.date().daysTo(to.date()) / 7, [](const QDateTime &d, qint64 n) { return d.addDays(7 * n); });
    c[day] = take(cursor.date().daysTo(to.date()), [](const QDateTime &d, qint64 n) { return d.addDays(n); });
    // Whatever is left after whole days is elapsed time, so a DST shift inside that last stretch
    // shows in the hours. C++ division and % keep the sign, so going backward the hours, minutes
    // and seconds are all negative.
    const qint64 seconds = cursor.msecsTo(to) / 1000;
    c[hour] = seconds / 3600;
    c[minute] = seconds % 3600 / 60;
    c[second] = seconds % 60;
    return c;
}

// Index of the first nonzero unit at or after `from`, or -1 when every one is zero.
int firstNonZero(const Components &c, int from = 0)
{
    for (int unit = from; unit < unitCount; ++unit)
        if (c[unit] != 0)
            return unit;
    return -1;
}

// The boundaries of the day, week (by the calendar's first weekday), month or year of the date.
std::pair<QDateTime, QDateTime> unitBounds(int unit, const QDateTime &local, const CalendarContext &calendar)
{
    QDate first = local.date();
    QDate next;
    switch (unit) {
    case year:
        first = QDate(first.year(), 1, 1);
        next = first.addYears(1);
        break;
    case month:
        first = QDate(first.year(), first.month(), 1);
        next = first.addMonths(1);
        break;
    case week:
        // Steps back (weekday − firstWeekday + 7) % 7 days, always 0 to 6. A date two weekdays
        // after the first weekday steps back 2 days.
        first = first.addDays(-((CalendarContext::weekdayFromQt(first.dayOfWeek()) - calendar.firstWeekday + 7) % 7));
        next = first.addDays(7);
        break;
    default:
        next = first.addDays(1);
        break;
    }
    // Both bounds are midnights in the calendar's zone; the second is the next unit's first moment
    // and is excluded.
    return {first.startOfDay(calendar.timeZone), next.startOfDay(calendar.timeZone)};
}

std::pair<int, qint64> relativeUnitAndValue(Date date, Date now, const CalendarContext &calendar)
{
    const QDateTime ref = calendar.localDateTime(now);
    QDateTime dest = calendar.localDateTime(date);
    // A local time the calendar cannot express is treated as "0 seconds".
    if (!ref.isValid() || !dest.isValid())
        return {second, 0};
    // Round to whole seconds, the smallest unit shown.
    const qint64 remainder = ref.msecsTo(dest) % 1000;
    if (std::abs(remainder) > 500)
        dest = dest.addMSecs(remainder > 0 ? 1000 : -1000);

    const Components c = difference(ref, dest);
    const int largest = firstNonZero(c);
    if (largest < 0)
        return {second, 0};
    qint64 value = c[largest];
    if (largest >= hour) {
        // "1 hour 40 minutes" reads as 2 hours: carry the next unit when it is at least half.
        const int next = firstNonZero(c, largest + 1);
        if (next >= 0) {
            // With minutes as the largest unit, 30 seconds carries into the minute. With hours, 30
            // minutes carries. When the minutes are zero the seconds are measured against 3600, so
            // seconds never carry into hours.
            const qint64 range = largest == hour && next == second ? 3600 : 60;
            if (std::abs(c[next]) * 2 >= range)
                value += c[next] > 0 ? 1 : -1;
        }
        return {largest, value};
    }
    // Days and larger count boundaries crossed: yesterday 23:00 seen at 08:00 today is "昨日".
    const auto [start, end] = unitBounds(largest, ref, calendar);
    // Forward counts start at the start of now's unit, backward counts at its last second.
    // Example: now 08:00, date two days back at 23:00. Before alignment that is −1 day; measured
    // from 23:59:59 today it is −2 days.
    const QDateTime anchor = ref < dest ? start : end.addSecs(-1);
    const Components aligned = difference(anchor, dest);
    const int unit = firstNonZero(aligned);
    // Only reached when dest falls exactly on the anchor.
    if (unit < 0)
        return {largest, value};
    return {unit, aligned[unit]};
}

// Maps the local unit order to ICU's units; second, and any value outside the list, become
// seconds.
URelativeDateTimeUnit icuUnit(int unit)
{
    switch (unit) {
    case year:
        return UDAT_REL_UNIT_YEAR;
    case month:
        return UDAT_REL_UNIT_MONTH;
    case week:
        return UDAT_REL_UNIT_WEEK;
    case day:
        return UDAT_REL_UNIT_DAY;
    case hour:
        return UDAT_REL_UNIT_HOUR;
    case minute:
        return UDAT_REL_UNIT_MINUTE;
    default:
        return UDAT_REL_UNIT_SECOND;
    }
}

} // namespace

const QLocale &japaneseLocale()
{
    static const QLocale locale(QStringLiteral("ja_JP"));
    return locale;
}

QString format(Date date, QStringView pattern, const CalendarContext &calendar)
{
    return formatWith(date, pattern, calendar, icuJapanese());
}

// The template is resolved with the Japanese pattern generator, and both the template and the
// resulting pattern are cached per thread.
QString formatTemplate(Date date, QStringView dateTemplate, const CalendarContext &calendar)
{
    return format(date, bestPattern(dateTemplate, icuJapanese()), calendar);
}

// Pattern and formatter follow the calendar's own locale, while the zone still comes from the
// calendar.
QString formatInUserLocale(Date date, QStringView dateTemplate, const CalendarContext &calendar)
{
    const icu::Locale locale = icuLocaleOf(calendar);
    return formatWith(date, bestPattern(dateTemplate, locale), calendar, locale);
}

QString shortTime(Date date, const CalendarContext &calendar)
{
    return format(date, u"H:mm", calendar);
}

QString standardTime(Date date, const CalendarContext &calendar)
{
    return format(date, u"H:mm:ss", calendar);
}

QString fullDate(Date date, const CalendarContext &calendar)
{
    return format(date, u"yyyy年M月d日EEEE", calendar);
}

QString eventInterval(Date start, Date end, bool isAllDay, const CalendarContext &calendar)
{
    static const QString dash = QStringLiteral(" – ");
    if (isAllDay) {
        // The end of an all-day span is excluded, so stepping one second back gives the last day.
        // A single day from 00:00 to the next 00:00 therefore shows one date. When end is not
        // after start, end itself is used.
        const Date lastDay = end > start ? end.addingTimeInterval(-1) : end;
        QString text = format(start, u"yyyy年M月d日(E)", calendar);
        if (!CalendarMath::isSameDay(start, lastDay, calendar))
            text += dash + format(lastDay, u"yyyy年M月d日(E)", calendar);
        return text + QStringLiteral("・終日");
    }
    // An event that stays within one day repeats only the end time, as in "M月d日(E) H:mm – H:mm".
    const bool sameDay = CalendarMath::isSameDay(start, end, calendar);
    return format(start, u"M月d日(E) H:mm", calendar) + dash
        + format(end, sameDay ? QStringView(u"H:mm") : QStringView(u"M月d日(E) H:mm"), calendar);
}

QString relative(Date date, Date now, const CalendarContext &calendar)
{
    // One formatter per thread, created on first use. A failed creation is not kept, so the next
    // call tries again.
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    UErrorCode status = U_ZERO_ERROR;
    if (!formatter) {
        formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icuJapanese(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            formatter.reset();
            return {};
        }
    }
    const auto [unit, value] = relativeUnitAndValue(date, now, calendar);
    icu::UnicodeString out;
    // A negative value gives past wording and a positive value future wording, in ICU's long
    // Japanese style.
    formatter->format(static_cast<double>(value), icuUnit(unit), out, status);
    return U_SUCCESS(status) ? toQString(out) : QString();
}

QString relative(Date date)
{
    // Measured against the current moment and the current calendar context.
    return relative(date, Date::now(), CalendarContext::current());
}

} // namespace SorvelDateFormatting
