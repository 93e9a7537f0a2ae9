/*
 * Declares the three account kinds and the table pairing each kind with the text it is stored
 * under.
 */
#pragma once

#include "Support/EnumText.h"

enum class AccountKind { work, personal, family };

template <>
struct EnumStrings<AccountKind> {
    static constexpr std::string_view typeName = "AccountKind";
    static constexpr std::array<std::pair<AccountKind, std::string_view>, 3> cases = {{
        {AccountKind::work, "work"},
        {AccountKind::personal, "personal"},
        {AccountKind::family, "family"},
    }};
};
