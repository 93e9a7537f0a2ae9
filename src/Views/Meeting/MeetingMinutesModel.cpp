/*
 * Derives the minutes area's texts and checks from a record and its minutes, and builds the
 * minutes to store when an item is typed into. A Section selects one of the three item lists of
 * the summary's content; the mutable overload reuses the const one, so both pick the same list.
 * itemText and editedSummary look the record up by ID in the list they are given, so a removed
 * record, removed minutes or a row past the end yields nothing.
 */
#include "Views/Meeting/MeetingMinutesModel.h"

#include "Models/MeetingRecord.h"

#include <algorithm>

namespace MeetingMinutesModel {

namespace {

QList<MeetingSummary::Item> &items(MeetingSummary &summary, Section section)
{
    // Casting the const away is sound because the summary passed in is itself mutable; the
    // reference points into it.
    return const_cast<QList<MeetingSummary::Item> &>(MeetingMinutesModel::items(std::as_const(summary), section));
}

const MeetingRecord *find(const QList<MeetingRecord> &records, const QUuid &id)
{
    // Linear search; the first record with the ID wins.
    const auto found = std::find_if(records.cbegin(), records.cend(),
                                    [&](const MeetingRecord &record) { return record.id == id; });
    return found == records.cend() ? nullptr : &*found;
}

} // namespace

const QList<MeetingSummary::Item> &items(const MeetingSummary &summary, Section section)
{
    switch (section) {
    case Section::decisions: return summary.content.decisions;
    case Section::actions: return summary.content.actions;
    // Points, and any value no case matches, fall through to the shared return below.
    case Section::points: break;
    }
    return summary.content.points;
}

QString heading(Section section)
{
    switch (section) {
    case Section::decisions: return QStringLiteral("決定事項");
    case Section::actions: return QStringLiteral("アクション");
    case Section::points: break;
    }
    return QStringLiteral("要点");
}

QString statusText(const MeetingSummary &summary)
{
    return summary.isEdited ? QStringLiteral("編集済み") : QStringLiteral("AIで整理 · 内容をご確認ください");
}

bool isStale(const MeetingSummary &summary, const MeetingRecord &record,
             const QList<MeetingSegment> &transcriptParagraphs)
{
    // Exact comparisons: any change of the texts counts, even one canonically equivalent.
    if (summary.source.title != record.title || summary.source.notes != record.notes)
        return true;
    const QList<MeetingSegment> &sent = summary.source.segments;
    // A paragraph added or removed is caught here, before any field is compared.
    if (sent.size() != transcriptParagraphs.size())
        return true;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const MeetingSegment &a = sent.at(i);
        const MeetingSegment &b = transcriptParagraphs.at(i);
        // Pairs are compared by position: the same paragraphs in another order also count as a
        // change.
        if (a.id != b.id || a.source != b.source || a.timestamp != b.timestamp || a.text != b.text
            || a.isFinal != b.isFinal)
            return true;
    }
    return false;
}

bool isEditable(const MeetingRecord &record)
{
    // Editing stays open when no request is pending and again once a request has failed.
    return !(record.summaryRequest && !record.summaryError);
}

QStringList evidenceSelection(const QStringList &sources)
{
    return MeetingChatModel::sortedSources(sources);
}

QList<MeetingChatModel::Evidence> evidenceLines(const QStringList &selection, const MeetingSummary &summary,
                                                const CalendarContext &calendar)
{
    return MeetingChatModel::resolve(selection, summary.source, calendar);
}

QString itemText(const QList<MeetingRecord> &records, const QUuid &id, Section section, qsizetype row)
{
    const MeetingRecord *record = find(records, id);
    if (!record || !record->summary)
        return {};
    const QList<MeetingSummary::Item> &list = items(*record->summary, section);
    if (row < 0 || row >= list.size())
        return {};
    return list.at(row).text;
}

std::optional<MeetingSummary> editedSummary(const QList<MeetingRecord> &records, const QUuid &id, Section section,
                                            qsizetype row, const QString &text)
{
    const MeetingRecord *record = find(records, id);
    if (!record || !record->summary)
        return std::nullopt;
    // A copy is changed, so the record in the list is untouched until the caller stores the
    // result.
    MeetingSummary summary = *record->summary;
    QList<MeetingSummary::Item> &list = items(summary, section);
    // A textChanged that leaves the text as stored yields nothing, so no write is made for it.
    if (row < 0 || row >= list.size() || list.at(row).text == text)
        return std::nullopt;
    // Only the text is replaced; the item's sources stay as they were.
    list[row].text = text;
    summary.isEdited = true;
    return summary;
}

} // namespace MeetingMinutesModel
