#pragma once

#include "Models/Tag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class TagNameRule;

// The view state of the tag settings pane: the selected tag, the working copy (draft) shown in
// the editor, whether it is a new tag, the tag waiting for delete confirmation and the message of
// the error alert. Its operations take the store's tags as they are at the moment; the pane runs
// the store's operations and reports their outcome here.
//
// The right side is empty (no draft), editing a stored tag (draft, not creating, selected id the
// draft's) or creating (draft, creating, nothing selected).
class TagSettingsState {
public:
    std::optional<QUuid> selectedTagID;
    std::optional<Tag> draft;
    bool isCreating = false;
    std::optional<Tag> tagPendingDeletion;
    std::optional<QString> saveError;

    // When there is no draft, selects the first stored tag.
    void selectInitialTagIfNeeded(const QList<Tag> &tags);
    // The list's selection: the draft becomes a copy of that tag (unsaved edits are dropped).
    void select(const std::optional<QUuid> &tagID, const QList<Tag> &tags);
    // A fresh draft with the given id, empty name, the first palette colour, sortOrder the
    // number of stored tags, no target and no rules; nothing is selected.
    void beginCreatingTag(const QUuid &newID, const QList<Tag> &tags);

    // A draft whose trimmed name is not empty and differs from every other stored tag's name.
    bool canSaveDraft(const QList<Tag> &tags, const TagNameRule &rule) const;
    void saveSucceeded(const QUuid &savedID, const QList<Tag> &tags);
    void saveFailed(const std::optional<QString> &storeMessage);

    // Opens the delete confirmation for the current draft.
    void requestDeletion();
    void cancelDeletion();
    void deleteSucceeded(const QList<Tag> &tags);
    void deleteFailed(const std::optional<QString> &storeMessage);

    bool canMoveSelectedTag(bool up, const QList<Tag> &tags) const;
    // The arguments of the store's move: the selected position, and the destination counted in
    // the list before the move (one up is i - 1, one down is i + 2).
    std::optional<std::pair<QSet<int>, int>> moveArguments(bool up, const QList<Tag> &tags) const;
    // After a move the draft is reloaded from the store (unsaved edits are dropped).
    void moveFinished(const QList<Tag> &tags);

    // List row texts: "目標なし" or "目標 N時間 / 週"; "ルール N件" or nothing without rules.
    static QString targetText(const Tag &tag);
    static QString ruleText(const Tag &tag);
    // The title and message of the delete confirmation, and of the right side without a draft.
    static QString deletionTitle(const Tag &tag);
    struct EmptyState {
        QString title;
        QString message;
    };
    static EmptyState emptyState(const QList<Tag> &tags);

private:
    std::optional<qsizetype> selectedPosition(const QList<Tag> &tags) const;
    static std::optional<Tag> stored(const std::optional<QUuid> &tagID, const QList<Tag> &tags);
};
