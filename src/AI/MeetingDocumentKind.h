#pragma once

#include "Support/EnumText.h"

// The kinds of documents the cloud keeps for the meeting sync; no other kind reaches a path.
enum class MeetingDocumentKind { meetings, guides };

template <>
struct EnumStrings<MeetingDocumentKind> {
    static constexpr std::string_view typeName = "MeetingDocumentKind";
    static constexpr std::array<std::pair<MeetingDocumentKind, std::string_view>, 2> cases = {{
        {MeetingDocumentKind::meetings, "meetings"},
        {MeetingDocumentKind::guides, "guides"},
    }};
};
