#pragma once

#include <QHashFunctions>

#include <optional>

// Hash of an optional: absent hashes apart from any present value.
template <typename T>
size_t qHashOptional(const std::optional<T> &value, size_t seed = 0)
{
    return value ? qHash(*value, seed ^ 0x9e3779b9u) : qHash(0, seed);
}
