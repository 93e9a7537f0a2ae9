#pragma once

#include "Support/EnumText.h"

#include <QString>
#include <QStringList>

#include <optional>

class JsonValue;
class JsonWriter;

// The cloud session of the signed-in account.
struct VarozeVoravad {
    enum class Kind { identity, owner };

    QString userID;
    std::optional<QString> email;
    Kind kind = Kind::identity;
    // Features the cloud offers this session; missing means none.
    std::optional<QStringList> capabilities;

    // Offered only when the list is present and holds the exact string.
    bool offers(const QString &capability) const;

    static VarozeVoravad fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;

    bool operator==(const VarozeVoravad &) const = default;
};

template <>
struct EnumStrings<VarozeVoravad::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array<std::pair<VarozeVoravad::Kind, std::string_view>, 2> cases = {{
        {VarozeVoravad::Kind::identity, "identity"},
        {VarozeVoravad::Kind::owner, "owner"},
    }};
};
