#pragma once

#include <QtGlobal>

#include <compare>
#include <cstddef>

class QDateTime;

// An instant, kept as seconds since 2001-01-01T00:00:00Z (fractions allowed).
class Date {
public:
    static constexpr double kSecondsFrom1970To2001 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince2001) : m_seconds(secondsSince2001) {}

    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - kSecondsFrom1970To2001); }

    // The instants that every date format of the program holds exactly (ISO 8601 text has four
    // year digits): from 0000-01-01T00:00:00Z up to, not including, 10000-01-01T00:00:00Z. Dates
    // from outside beyond them are refused where they are decoded.
    static constexpr Date earliestSupported() { return Date(-63145526400.0); }
    static constexpr Date supportedEnd() { return Date(252423993600.0); }
    // False for NaN.
    constexpr bool isSupported() const
    {
        return m_seconds >= earliestSupported().m_seconds && m_seconds < supportedEnd().m_seconds;
    }
    static Date now();
    static Date fromQDateTime(const QDateTime &dateTime);

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kSecondsFrom1970To2001; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // UTC date-time of the millisecond that contains the instant (never later than it). Instants
    // outside the supported range give its first or last millisecond; NaN gives an invalid one.
    QDateTime toQDateTime() const;

    constexpr auto operator<=>(const Date &) const = default;
    constexpr bool operator==(const Date &) const = default;

private:
    double m_seconds = 0;
};

size_t qHash(Date date, size_t seed = 0) noexcept;

// A closed span of time from start to end. Callers that need half-open semantics say so.
struct DateInterval {
    Date start;
    Date end;

    constexpr double duration() const { return end.timeIntervalSince(start); }
    constexpr bool operator==(const DateInterval &) const = default;
};
