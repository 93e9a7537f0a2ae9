#pragma once

#include "Support/Date.h"
#include "Support/EnumText.h"

#include <QString>
#include <QUuid>

#include <optional>

// The sections of the main window, in sidebar order. Raw values are case-sensitive.
enum class NavigationItem { week, month, search, report, meetings, settings };

// The panes of the settings section.
enum class SettingsSection { accounts, tags, meetings, meetingGuides, riRaved };

template <>
struct EnumStrings<NavigationItem> {
    static constexpr std::string_view typeName = "NavigationItem";
    static constexpr std::array<std::pair<NavigationItem, std::string_view>, 6> cases = {{
        {NavigationItem::week, "week"},
        {NavigationItem::month, "month"},
        {NavigationItem::search, "search"},
        {NavigationItem::report, "report"},
        {NavigationItem::meetings, "meetings"},
        {NavigationItem::settings, "settings"},
    }};
};

template <>
struct EnumStrings<SettingsSection> {
    static constexpr std::string_view typeName = "SettingsSection";
    static constexpr std::array<std::pair<SettingsSection, std::string_view>, 5> cases = {{
        {SettingsSection::accounts, "accounts"},
        {SettingsSection::tags, "tags"},
        {SettingsSection::meetings, "meetings"},
        {SettingsSection::meetingGuides, "meetingGuides"},
        {SettingsSection::riRaved, "riRaved"},
    }};
};

// Whether the event editor sheet is shown, and for what. id() is the sheet's identity, so
// switching from one edited event to another presents a fresh editor.
class EditorPresentation {
public:
    static EditorPresentation create() { return EditorPresentation(std::nullopt); }
    static EditorPresentation edit(const QUuid &eventID) { return EditorPresentation(eventID); }

    bool isCreate() const { return !m_eventID.has_value(); }
    // The event whose group is edited; none for create.
    const std::optional<QUuid> &editedEventID() const { return m_eventID; }

    // "create", or "edit-" followed by the upper-case UUID text.
    QString id() const;

    bool operator==(const EditorPresentation &) const = default;

private:
    explicit EditorPresentation(std::optional<QUuid> eventID) : m_eventID(eventID) {}

    std::optional<QUuid> m_eventID;
};

// Where an event's detail popover hangs: the clicked event (possibly a generated busy block) and
// the view element. The day and lane are part of it, so an event drawn in several places opens
// its popover only where it was clicked.
struct EventPopoverAnchor {
    class Surface {
    public:
        // Case numbers are fed to the hash first.
        enum class Kind { weekAllDay = 0, weekTimed = 1, month = 2, search = 3 };

        static Surface weekAllDay(Date day) { return Surface(Kind::weekAllDay, day, 0); }
        static Surface weekTimed(Date day, int lane) { return Surface(Kind::weekTimed, day, lane); }
        static Surface month(Date day) { return Surface(Kind::month, day, 0); }
        static Surface search() { return Surface(Kind::search, Date(), 0); }

        Kind kind() const { return m_kind; }
        // Meaningful for every case but search.
        Date day() const { return m_day; }
        // Meaningful for weekTimed only.
        int lane() const { return m_lane; }

        // Same case and equal payloads; the unused payloads are always zero.
        bool operator==(const Surface &) const = default;

    private:
        Surface(Kind kind, Date day, int lane) : m_kind(kind), m_day(day), m_lane(lane) {}

        Kind m_kind = Kind::search;
        Date m_day;
        int m_lane = 0;
    };

    QUuid eventID;
    Surface surface = Surface::search();

    bool operator==(const EventPopoverAnchor &) const = default;
};

size_t qHash(const EventPopoverAnchor::Surface &surface, size_t seed = 0) noexcept;
size_t qHash(const EventPopoverAnchor &anchor, size_t seed = 0) noexcept;
