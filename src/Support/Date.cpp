#include "Support/Date.h"

#include <QDateTime>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>

Date Date::now()
{
    return fromQDateTime(QDateTime::currentDateTimeUtc());
}

Date Date::fromQDateTime(const QDateTime &dateTime)
{
    return fromSecondsSince1970(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    // The millisecond that contains the instant: rounding up would put an instant just before
    // midnight into the next day. The check against the value read back keeps instants made from
    // whole milliseconds exact although their double is a hair below the millisecond.
    if (std::isnan(m_seconds))
        return {};
    // Clamped first: a double beyond 64-bit milliseconds has no integer to convert to.
    const Date date = std::clamp(*this, earliestSupported(), supportedEnd().addingTimeInterval(-0.001));
    auto ms = static_cast<qint64>(std::floor(date.timeIntervalSince1970() * 1000.0 + 0.5));
    if (fromSecondsSince1970(static_cast<double>(ms) / 1000.0) > date)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

size_t qHash(Date date, size_t seed) noexcept
{
    return qHash(date.timeIntervalSinceReferenceDate(), seed);
}
