#pragma once

#include <QByteArray>
#include <QUuid>

#include <random>

// Identifiers for generated benchmark data: random, but the same for the same generator seed.
inline QUuid uuid(std::mt19937_64 &random)
{
    const quint64 high = random(), low = random();
    QByteArray bytes(16, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(high >> (8 * i));
        bytes[8 + i] = static_cast<char>(low >> (8 * i));
    }
    return QUuid::fromRfc4122(bytes);
}
