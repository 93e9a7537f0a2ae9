/*
 * Turns plain tag data into what the picker shows. chips() pairs each tag with its NFC-composed
 * name, sorts the pairs and puts the no-tag chip in front. chosenTagWithTarget() finds the
 * selected tag, but only when it has a weekly target. The two progress() overloads turn a minute
 * count into a header, a capped fraction and an over-target flag. The list-taking progress() calls
 * chosenTagWithTarget() first, so the events are only counted when there is something to show. No
 * state is kept between calls.
 */
#include "Views/EventSheets/TagPickerModel.h"

#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace TagPickerModel {

namespace {

// Compares by Unicode scalar values: UTF-16 code units would sort supplementary characters
// before the end of the basic plane.
bool scalarLess(const QString &a, const QString &b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

} // namespace

QList<Chip> chips(const QList<Tag> &tags, const std::optional<QUuid> &selection)
{
    struct Entry {
        const Tag *tag;
        QString composedName;
    };
    // Each name is composed once up front, not inside the comparator, so it is not recomposed on
    // every comparison; the pointers refer into tags and are used only within this call.
    std::vector<Entry> sorted;
    sorted.reserve(static_cast<size_t>(tags.size()));
    for (const Tag &tag : tags)
        sorted.push_back({&tag, UnicodeText::nfc(tag.name)});
    // Example: sortOrders 2, 1, 1 with names B, C, A sort as A and C (order 1), then B.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
        if (a.tag->sortOrder != b.tag->sortOrder)
            return a.tag->sortOrder < b.tag->sortOrder;
        return scalarLess(a.composedName, b.composedName);
    });

    QList<Chip> result;
    result.reserve(tags.size() + 1);
    result.append(Chip{std::nullopt, QStringLiteral("なし"), std::nullopt, !selection.has_value()});
    for (const Entry &entry : sorted)
        result.append(Chip{entry.tag->id, entry.tag->name, entry.tag->colorHex, selection == entry.tag->id});
    return result;
}

std::optional<Tag> chosenTagWithTarget(const QList<Tag> &tags, const std::optional<QUuid> &selection)
{
    if (!selection)
        return std::nullopt;
    const auto found = std::find_if(tags.cbegin(), tags.cend(), [&](const Tag &tag) { return tag.id == *selection; });
    // Nothing is returned when no tag has the selected id, or when the matching tag has no
    // weeklyTargetMinutes.
    if (found == tags.cend() || !found->weeklyTargetMinutes)
        return std::nullopt;
    return *found;
}

Progress progress(const Tag &tag, qint64 minutes)
{
    Progress p;
    p.tagID = tag.id;
    p.minutes = minutes;
    p.targetMinutes = tag.weeklyTargetMinutes.value_or(0);
    p.header = formatMinutes(p.minutes) + QStringLiteral(" / ") + formatMinutes(p.targetMinutes);
    // The max with 1 avoids dividing by zero for a zero target. Example: 90 minutes against a
    // 60-minute target gives 1.5, capped to 1.0.
    p.fraction = std::min(1.0, static_cast<double>(p.minutes) / static_cast<double>(std::max(p.targetMinutes, 1)));
    p.colorHex = tag.colorHex;
    p.isOverTarget = tag.warnsWhenExceeded && p.minutes > p.targetMinutes;
    return p;
}

std::optional<Progress> progress(const QList<Tag> &tags, const std::optional<QUuid> &selection,
                                 const QList<CalendarEvent> &events, Date weekContaining,
                                 const CalendarContext &calendar)
{
    const std::optional<Tag> tag = chosenTagWithTarget(tags, selection);
    if (!tag)
        return std::nullopt;
    return progress(*tag, EventDerivations::weeklyMinutes(tag->id, weekContaining, events, calendar));
}

QString formatMinutes(qint64 minutes)
{
    // Integer division splits the count. Example: 150 gives hours 2 and rest 30, so "2時間30分"; 120
    // gives rest 0, so only "2時間".
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - 60 * hours;
    if (rest != 0)
        return QString::number(hours) + QStringLiteral("時間") + QString::number(rest) + QStringLiteral("分");
    return QString::number(hours) + QStringLiteral("時間");
}

} // namespace TagPickerModel
