/*
 * Declares the small enumerations of an event and, for each, an EnumStrings table that gives the
 * type's name and pairs every case with its stored text. The JSON code writes these texts with
 * enumText and reads them with decodeEnumField or decodeOptionalEnumField, and EventDraft's hash
 * feeds them in too. The texts are therefore what stored snapshots hold, and a text change alters
 * both stored data and draft hashes.
 */
#pragma once

#include "Support/EnumText.h"

// The small enumerations of an event, each stored as its case name.

enum class GuestStatus { accepted, tentative, declined, pending };
// A task is stored in the same event structure and told apart only by this kind.
enum class EventKind { event, task };
// Free events get no generated busy blocks and do not count as busy time.
enum class Availability { busy, free };
// Generated busy blocks are privateDetails.
enum class EventVisibility { normal, privateTitle, privateDetails };
// Also used by AI schedules.
enum class EventRecurrence { daily, weekly, monthly };

// Four cases, each paired with a text equal to its case name.
template <>
struct EnumStrings<GuestStatus> {
    static constexpr std::string_view typeName = "GuestStatus";
    static constexpr std::array<std::pair<GuestStatus, std::string_view>, 4> cases = {{
        {GuestStatus::accepted, "accepted"},
        {GuestStatus::tentative, "tentative"},
        {GuestStatus::declined, "declined"},
        {GuestStatus::pending, "pending"},
    }};
};

// The texts "event" and "task" are what a stored event's "kind" key holds.
template <>
struct EnumStrings<EventKind> {
    static constexpr std::string_view typeName = "EventKind";
    static constexpr std::array<std::pair<EventKind, std::string_view>, 2> cases = {{
        {EventKind::event, "event"},
        {EventKind::task, "task"},
    }};
};

// An event's "availability" key holds one of these two texts.
template <>
struct EnumStrings<Availability> {
    static constexpr std::string_view typeName = "Availability";
    static constexpr std::array<std::pair<Availability, std::string_view>, 2> cases = {{
        {Availability::busy, "busy"},
        {Availability::free, "free"},
    }};
};

// privateTitle and privateDetails are stored under their own names, in camel case.
template <>
struct EnumStrings<EventVisibility> {
    static constexpr std::string_view typeName = "EventVisibility";
    static constexpr std::array<std::pair<EventVisibility, std::string_view>, 3> cases = {{
        {EventVisibility::normal, "normal"},
        {EventVisibility::privateTitle, "privateTitle"},
        {EventVisibility::privateDetails, "privateDetails"},
    }};
};

// An absent recurrence has no entry here; it is written by omitting the key, not as a text.
template <>
struct EnumStrings<EventRecurrence> {
    static constexpr std::string_view typeName = "EventRecurrence";
    static constexpr std::array<std::pair<EventRecurrence, std::string_view>, 3> cases = {{
        {EventRecurrence::daily, "daily"},
        {EventRecurrence::weekly, "weekly"},
        {EventRecurrence::monthly, "monthly"},
    }};
};
