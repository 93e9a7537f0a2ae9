#pragma once

#include <QString>

#include <optional>

// What the persistence banner shows for the store's message, remembered retry and sync state.
struct PersistenceBannerModel {
    // Without a message the banner takes no space at all.
    bool isVisible = false;
    // Shown verbatim as plain text.
    QString message;
    bool showsRetry = false;
    bool isRetryEnabled = false;

    static PersistenceBannerModel make(const std::optional<QString> &lastError, bool hasRetryOperation, bool isSyncing)
    {
        PersistenceBannerModel model;
        if (!lastError)
            return model;
        model.isVisible = true;
        model.message = *lastError;
        model.showsRetry = hasRetryOperation;
        model.isRetryEnabled = hasRetryOperation && !isSyncing;
        return model;
    }
};
