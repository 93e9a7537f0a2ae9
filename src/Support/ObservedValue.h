#pragma once

#include <utility>

// Observed fields notify their readers only when an assignment really changes the value:
//   if (!assignIfChanged(m_title, std::move(title)))
//       return;
//   emit titleChanged();
template <typename T, typename U>
bool assignIfChanged(T &field, U &&value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}
