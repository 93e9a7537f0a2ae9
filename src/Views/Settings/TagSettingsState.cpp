/*
 * Implements the settings pane's state transitions. Each method receives the store's current tags,
 * and a draft always comes from a copy looked up by id through stored(), so an id that is absent
 * leaves no draft and the empty side is shown. Selection, creation, saving, deletion and moving
 * each set the draft, the selected id and isCreating together. Move arguments, the save check and
 * the list texts are computed from the list as given.
 */
#include "Views/Settings/TagSettingsState.h"

#include "Stores/TagNameRule.h"
#include "Views/Settings/TagEditorModel.h"

#include <algorithm>

// Returns a copy of the matching tag; no id, or an id not in the list, gives no tag.
std::optional<Tag> TagSettingsState::stored(const std::optional<QUuid> &tagID, const QList<Tag> &tags)
{
    if (!tagID)
        return std::nullopt;
    const auto found = std::find_if(tags.cbegin(), tags.cend(), [&](const Tag &tag) { return tag.id == *tagID; });
    if (found == tags.cend())
        return std::nullopt;
    return *found;
}

void TagSettingsState::selectInitialTagIfNeeded(const QList<Tag> &tags)
{
    // An existing draft is kept, including a new tag being created, so a later call never
    // overwrites edits.
    if (draft || tags.isEmpty())
        return;
    selectedTagID = tags.front().id;
    draft = tags.front();
}

void TagSettingsState::select(const std::optional<QUuid> &tagID, const QList<Tag> &tags)
{
    selectedTagID = tagID;
    draft = stored(tagID, tags);
    isCreating = false;
}

void TagSettingsState::beginCreatingTag(const QUuid &newID, const QList<Tag> &tags)
{
    Tag tag;
    tag.id = newID;
    tag.colorHex = TagEditorModel::palette().front();
    // The new tag sorts after every stored one: with 3 tags its sortOrder is 3.
    tag.sortOrder = static_cast<int>(tags.size());
    draft = tag;
    selectedTagID.reset();
    isCreating = true;
}

bool TagSettingsState::canSaveDraft(const QList<Tag> &tags, const TagNameRule &rule) const
{
    // Without a draft, or with a name that trims to nothing, saving is off before any name
    // comparison.
    if (!draft || TagNameRule::trimmed(draft->name).isEmpty())
        return false;
    const QString wanted = rule.comparisonForm(draft->name);
    // The draft's own stored tag is skipped by id, so saving an unchanged name of an existing tag
    // is allowed.
    return std::none_of(tags.cbegin(), tags.cend(), [&](const Tag &tag) {
        return tag.id != draft->id && TagNameRule::isSame(rule.comparisonForm(tag.name), wanted);
    });
}

void TagSettingsState::saveSucceeded(const QUuid &savedID, const QList<Tag> &tags)
{
    selectedTagID = savedID;
    // If the saved id is not in the list, the draft becomes empty and the empty state is shown.
    draft = stored(savedID, tags);
    isCreating = false;
}

void TagSettingsState::saveFailed(const std::optional<QString> &storeMessage)
{
    // A missing store message falls back to a fixed text; an empty message is kept, and
    // presentError replaces it when showing.
    saveError = storeMessage.value_or(QStringLiteral("保存に失敗しました"));
}

void TagSettingsState::requestDeletion()
{
    // Copies the draft at this moment; with no draft nothing is pending and no confirmation opens.
    tagPendingDeletion = draft;
}

void TagSettingsState::cancelDeletion()
{
    tagPendingDeletion.reset();
}

void TagSettingsState::deleteSucceeded(const QList<Tag> &tags)
{
    tagPendingDeletion.reset();
    // After a deletion the first remaining tag is selected, or the empty state is shown when none
    // remain.
    if (tags.isEmpty()) {
        selectedTagID.reset();
        draft.reset();
    } else {
        selectedTagID = tags.front().id;
        draft = tags.front();
    }
    isCreating = false;
}

void TagSettingsState::deleteFailed(const std::optional<QString> &storeMessage)
{
    tagPendingDeletion.reset();
    saveError = storeMessage.value_or(QStringLiteral("削除に失敗しました"));
}

std::optional<qsizetype> TagSettingsState::selectedPosition(const QList<Tag> &tags) const
{
    // A tag being created has no position, so it can never be moved.
    if (isCreating || !selectedTagID)
        return std::nullopt;
    const auto found
        = std::find_if(tags.cbegin(), tags.cend(), [&](const Tag &tag) { return tag.id == *selectedTagID; });
    if (found == tags.cend())
        return std::nullopt;
    return found - tags.cbegin();
}

bool TagSettingsState::canMoveSelectedTag(bool up, const QList<Tag> &tags) const
{
    const auto position = selectedPosition(tags);
    if (!position)
        return false;
    // With 3 tags the last position is 2: up is allowed there, down is not.
    return up ? *position > 0 : *position < tags.size() - 1;
}

std::optional<std::pair<QSet<int>, int>> TagSettingsState::moveArguments(bool up, const QList<Tag> &tags) const
{
    const auto position = selectedPosition(tags);
    if (!position)
        return std::nullopt;
    const int i = static_cast<int>(*position);
    // The destination counts slots in the list before the move. For [A, B, C] with B at 1, up
    // gives 0 (before A) and down gives 3 (after C), giving [B, A, C] or [A, C, B].
    return std::make_pair(QSet<int>{i}, up ? i - 1 : i + 2);
}

void TagSettingsState::moveFinished(const QList<Tag> &tags)
{
    draft = stored(selectedTagID, tags);
}

QString TagSettingsState::targetText(const Tag &tag)
{
    if (!tag.weeklyTargetMinutes)
        return QStringLiteral("目標なし");
    // Whole hours by integer division: 90 minutes shows as 1.
    return QStringLiteral("目標 ") + QString::number(*tag.weeklyTargetMinutes / 60) + QStringLiteral("時間 / 週");
}

QString TagSettingsState::ruleText(const Tag &tag)
{
    if (tag.rules.isEmpty())
        return {};
    return QStringLiteral("ルール ") + QString::number(tag.rules.size()) + QStringLiteral("件");
}

QString TagSettingsState::deletionTitle(const Tag &tag)
{
    return QStringLiteral("「") + tag.name + QStringLiteral("」を削除しますか？");
}

TagSettingsState::EmptyState TagSettingsState::emptyState(const QList<Tag> &tags)
{
    if (tags.isEmpty())
        return {QStringLiteral("タグがありません"), QStringLiteral("左下のボタンから、作業の分類を追加できます。")};
    return {QStringLiteral("タグを選択"), QStringLiteral("左の一覧から編集するタグを選んでください。")};
}
