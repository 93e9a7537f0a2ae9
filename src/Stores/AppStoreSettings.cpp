// Calendar visibility, preferences and tags of the app store: writes of the snapshot alone.

#include "Stores/AppStore.h"

#include "Stores/AppStoreInternals.h"
#include "Stores/TagNameRule.h"

#include <QHash>

#include <algorithm>

using namespace AppStoreDetail;

// --- Visibility and preferences ---

QCoro::Task<bool> AppStore::toggleCalendarVisibility(QUuid calendarID)
{
    const auto found = std::find_if(
        m_calendars.cbegin(), m_calendars.cend(), [&](const CalendarSource &c) { return c.id == calendarID; });
    // An unknown calendar answers false at once, without waiting for the transaction.
    if (found == m_calendars.cend())
        co_return false;
    // The target is fixed now: two quick toggles queued behind a write both ask for the same value.
    co_return co_await setCalendarVisibility(calendarID, !found->isVisible);
}

QCoro::Task<bool> AppStore::setCalendarVisibility(QUuid calendarID, bool isVisible)
{
    // The lease holds the persistence transaction until this coroutine returns, so the lookup
    // below sees the calendars as earlier writes left them.
    TransactionLease lease = co_await takeTransaction(false);
    const auto found = std::find_if(
        m_calendars.cbegin(), m_calendars.cend(), [&](const CalendarSource &c) { return c.id == calendarID; });
    if (found == m_calendars.cend())
        co_return false;
    // Already at the wanted value: success with nothing saved.
    if (found->isVisible == isVisible)
        co_return true;
    // The snapshot is taken before setCalendars so that persistOrRollBack has the prior state to
    // restore if the save fails.
    const AppSnapshot previous = snapshot();
    QList<CalendarSource> calendars = m_calendars;
    // The iterator points into m_calendars, and the copy has the same order, so the offset
    // addresses the same calendar in it.
    calendars[found - m_calendars.cbegin()].isVisible = isVisible;
    setCalendars(std::move(calendars));
    co_return co_await persistOrRollBack(previous, StoreRetryOperation::setCalendarVisibility(calendarID, isVisible));
}

// Unlike the other writers in this file, this one takes no transaction lease itself.
QCoro::Task<bool> AppStore::updatePreferencesNow(AppPreferences preferences)
{
    // Equal preferences return true without a save.
    if (preferences == m_preferences)
        co_return true;
    const AppSnapshot previous = snapshot();
    setPreferences(preferences);
    co_return co_await persistOrRollBack(previous, StoreRetryOperation::updatePreferences(std::move(preferences)));
}

QCoro::Task<bool> AppStore::setPastSearchResultsIncluded(bool isIncluded)
{
    TransactionLease lease = co_await takeTransaction(false);
    if (m_preferences.includePastSearchResults == isIncluded)
        co_return true;
    const AppSnapshot previous = snapshot();
    AppPreferences preferences = m_preferences;
    preferences.includePastSearchResults = isIncluded;
    setPreferences(std::move(preferences));
    co_return co_await persistOrRollBack(previous, StoreRetryOperation::includePastSearchResults(isIncluded));
}

// --- Tags ---

std::optional<QString> AppStore::validatedTagName(const QString &name, const std::optional<QUuid> &excluding)
{
    const QString trimmed = TagNameRule::trimmed(name);
    // A name that is empty after trimming is refused with a message.
    if (trimmed.isEmpty()) {
        recordMessage(QStringLiteral("タグ名を入力してください"));
        return std::nullopt;
    }
    // Names are compared in the locale's comparison form, so two spellings that the rule treats as
    // the same count as duplicates.
    const TagNameRule rule(m_calendar.locale);
    const QString wanted = rule.comparisonForm(trimmed);
    for (const Tag &tag : std::as_const(m_tags)) {
        // Skipping the excluded id lets a renamed tag keep its own name.
        if (excluding && tag.id == *excluding)
            continue;
        if (TagNameRule::isSame(rule.comparisonForm(tag.name), wanted)) {
            recordMessage(QStringLiteral("同じ名前のタグがあります"));
            return std::nullopt;
        }
    }
    return trimmed;
}

void AppStore::normalizeTagOrder()
{
    // With no tags there is nothing to renumber, and setTags is not called.
    if (m_tags.isEmpty())
        return;
    QList<Tag> tags = m_tags;
    // List order wins: tags listed with sortOrder 5, 2, 9 become 0, 1, 2.
    for (qsizetype i = 0; i < tags.size(); ++i)
        tags[i].sortOrder = static_cast<int>(i);
    setTags(std::move(tags));
}

QCoro::Task<bool> AppStore::addTag(Tag tag)
{
    TransactionLease lease = co_await takeTransaction(false);
    // A duplicate id is refused before the name is checked, so no message is recorded.
    if (std::any_of(m_tags.cbegin(), m_tags.cend(), [&](const Tag &t) { return t.id == tag.id; }))
        co_return false;
    const std::optional<QString> name = validatedTagName(tag.name, std::nullopt);
    if (!name)
        co_return false;
    const AppSnapshot previous = snapshot();
    tag.name = *name;
    // The new tag goes last, and normalizeTagOrder then gives it the previous tag count as its
    // sortOrder.
    setTags(m_tags + QList<Tag>{tag});
    normalizeTagOrder();
    co_return co_await persistOrRollBack(previous, std::nullopt);
}

QCoro::Task<bool> AppStore::updateTag(Tag tag)
{
    TransactionLease lease = co_await takeTransaction(false);
    const auto found = std::find_if(m_tags.cbegin(), m_tags.cend(), [&](const Tag &t) { return t.id == tag.id; });
    if (found == m_tags.cend())
        co_return false;
    const qsizetype position = found - m_tags.cbegin();
    const std::optional<QString> name = validatedTagName(tag.name, tag.id);
    if (!name)
        co_return false;
    const AppSnapshot previous = snapshot();
    tag.name = *name;
    // Reordering happens only through moveTags.
    tag.sortOrder = m_tags[position].sortOrder;
    QList<Tag> tags = m_tags;
    tags[position] = std::move(tag);
    setTags(std::move(tags));
    normalizeTagOrder();
    co_return co_await persistOrRollBack(previous, std::nullopt);
}

QCoro::Task<bool> AppStore::deleteTag(QUuid tagID)
{
    TransactionLease lease = co_await takeTransaction(false);
    if (std::none_of(m_tags.cbegin(), m_tags.cend(), [&](const Tag &t) { return t.id == tagID; }))
        co_return false;
    // This snapshot is not const because it is moved into persistEventEdit.
    AppSnapshot previous = snapshot();
    QList<Tag> tags = m_tags;
    tags.removeIf([&](const Tag &t) { return t.id == tagID; });
    setTags(std::move(tags));
    normalizeTagOrder();
    // The events reach storage only through the snapshot save: no group write is issued.
    EventListEdit untag = EventListEdit::changingRows(
        m_events, [&](const CalendarEvent &e) { return e.tagID == tagID; },
        [](CalendarEvent &e) { e.tagID.reset(); });
    // The tag removal and the untagged events are saved together, against the snapshot from before
    // the delete.
    co_return co_await persistEventEdit(std::move(previous), std::move(untag));
}

QCoro::Task<bool> AppStore::moveTags(QSet<int> fromOffsets, int toOffset)
{
    // Computed from the tags as they are now; setTagOrder checks the same tags still exist.
    QList<int> positions;
    // Out-of-range offsets are dropped; because the offsets come from a QSet, none repeats.
    for (int position : std::as_const(fromOffsets))
        if (position >= 0 && position < m_tags.size())
            positions.append(position);
    if (positions.isEmpty())
        co_return false;
    // Sorting is needed for the binary_search below.
    std::sort(positions.begin(), positions.end());

    QList<QUuid> moved;
    QList<QUuid> rest;
    for (qsizetype i = 0; i < m_tags.size(); ++i) {
        if (std::binary_search(positions.cbegin(), positions.cend(), static_cast<int>(i)))
            moved.append(m_tags[i].id);
        else
            rest.append(m_tags[i].id);
    }
    // toOffset counts places in the original list, so moved tags before it are subtracted.
    // Example: tags A B C D E, moving {1,3} to 4 gives moved [B,D] and rest [A,C,E]. Two positions
    // are below 4, so insertion is 2, and the order becomes A C B D E.
    const qsizetype before = std::count_if(positions.cbegin(), positions.cend(), [&](int p) { return p < toOffset; });
    // The clamp keeps a negative or past-the-end toOffset inside rest.
    const qsizetype insertion = std::clamp<qsizetype>(toOffset - before, 0, rest.size());
    QList<QUuid> order = rest.first(insertion) + moved + rest.sliced(insertion);
    co_return co_await setTagOrder(std::move(order));
}

QCoro::Task<bool> AppStore::setTagOrder(QList<QUuid> order)
{
    TransactionLease lease = co_await takeTransaction(false);
    // The same tags must still be there (compared as a multiset, so a damaged list that holds an
    // identifier twice keeps both tags).
    QList<QUuid> wanted = order;
    QList<QUuid> current;
    current.reserve(m_tags.size());
    for (const Tag &tag : std::as_const(m_tags))
        current.append(tag.id);
    // Sorting both lists makes the comparison a multiset test: the same ids the same number of
    // times, in any order.
    std::sort(wanted.begin(), wanted.end());
    std::sort(current.begin(), current.end());
    if (wanted != current)
        co_return false;

    // Each id keeps its tags in list order. Since the multisets matched, takeFirst below always
    // finds an entry, and duplicate tags come out in their original order.
    QHash<QUuid, QList<Tag>> byID;
    for (const Tag &tag : std::as_const(m_tags))
        byID[tag.id].append(tag);
    const AppSnapshot previous = snapshot();
    QList<Tag> tags;
    tags.reserve(order.size());
    for (const QUuid &id : std::as_const(order))
        tags.append(byID[id].takeFirst());
    setTags(std::move(tags));
    normalizeTagOrder();
    // This comparison runs after renumbering. An order equal to the current one whose sortOrder
    // values were already 0..n-1 saves nothing; one that only fixes the numbering still saves.
    if (m_tags == previous.tags)
        co_return true;
    co_return co_await persistOrRollBack(previous, std::nullopt);
}
