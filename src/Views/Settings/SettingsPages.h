#pragma once

#include "Stores/SceneStateTypes.h"

#include <QString>

#include <optional>

// The panes of the settings section: the title the sidebar row and the page header show, the row's
// symbol, and how wide the page lets the pane grow.
struct SettingsPage {
    SettingsSection section = SettingsSection::accounts;
    QString title;
    QString symbol;
    // None: the pane takes the full page width.
    std::optional<int> maximumWidth;

    static constexpr int kPaneWidthLimit = 880;

    static SettingsPage of(SettingsSection section);
};
