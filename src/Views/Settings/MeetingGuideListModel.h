#pragma once

#include "Models/MeetingGuide.h"

#include <QList>
#include <QString>

#include <optional>

class MeetingGuideStore;

// The guide list pane's header for the store's state, and the guides its actions open in the
// editor. Pure.
struct MeetingGuideListModel {
    static constexpr qsizetype kCopyNameLength = 90;

    // "新しいガイド" needs a library that loaded.
    bool canCreate = false;
    // The store's load or save failure, shown in orange.
    std::optional<QString> error;
    // "再読み込み" is offered while the library did not load.
    bool offersReload = false;

    static MeetingGuideListModel of(const MeetingGuideStore &store);

    // An empty guide with a new id.
    static MeetingGuide newGuide();
    // A copy under a new id: the first 90 characters of the name and " のコピー", no history.
    static MeetingGuide duplicate(const MeetingGuide &guide);
    // The accessibility name of a row's menu.
    static QString menuName(const MeetingGuide &guide);
};
