#include "Support/Date.h"

#include <QDateTime>
#include <QHashFunctions>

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
    const double ms = std::floor(timeIntervalSince1970() * 1000.0 + 0.5);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

size_t qHash(Date date, size_t seed) noexcept
{
    return qHash(date.timeIntervalSinceReferenceDate(), seed);
}
