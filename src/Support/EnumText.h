#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations stored as strings. A type opts in by specialising EnumStrings with its cases in
// declaration order:
//
//   template <> struct EnumStrings<Availability> {
//       static constexpr std::string_view typeName = "Availability";
//       static constexpr std::array<std::pair<Availability, std::string_view>, 2> cases = {...};
//   };
template <typename E>
struct EnumStrings;

template <typename E>
constexpr std::string_view enumText(E value)
{
    for (const auto &[candidate, text] : EnumStrings<E>::cases)
        if (candidate == value)
            return text;
    return {};
}

// The case whose stored string is exactly the text (case-sensitive), or none.
template <typename E>
constexpr std::optional<E> enumFromText(std::string_view text)
{
    for (const auto &[candidate, stored] : EnumStrings<E>::cases)
        if (stored == text)
            return candidate;
    return std::nullopt;
}

template <typename E>
std::optional<E> enumFromText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return enumFromText<E>(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Every case in declaration order.
template <typename E>
constexpr auto allCases()
{
    std::array<E, EnumStrings<E>::cases.size()> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = EnumStrings<E>::cases[i].first;
    return out;
}
