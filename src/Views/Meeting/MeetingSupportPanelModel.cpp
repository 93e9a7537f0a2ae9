/*
 * Derives what the support panel shows from a meeting record, the support controller's in-flight
 * meeting id, its per-meeting errors and its availability. It also resolves the segment ids a
 * report cites into timed evidence lines. segmentsWithIDs makes the one pass over the transcript:
 * cited feeds it every id in the report's questions and checklist, and evidence then reads the
 * found segments back in the order the ids are listed. choose decides whether picking a guide does
 * nothing, needs confirmation or applies at once. Every member function is static, and nothing is
 * kept between calls.
 */
#include "Views/Meeting/MeetingSupportPanelModel.h"

#include "Models/MeetingRecord.h"
#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"

MeetingSupportPanelModel MeetingSupportPanelModel::make(const MeetingRecord &record,
                                                         const std::optional<QUuid> &updatingID,
                                                         const QHash<QUuid, QString> &errors, bool isAvailable,
                                                         const CalendarContext &calendar)
{
    MeetingSupportPanelModel model;
    model.hasGuide = bool(record.support);
    model.menuLabel = record.support ? record.support->guide.name : QStringLiteral("会議ガイドを選択");
    // Progress shows only for a meeting with a guide. If updatingID equals this record's id but
    // the record has no support, isUpdatingThis stays false.
    model.isUpdatingThis = model.hasGuide && updatingID == record.id;
    // Progress takes precedence over the last update time. A guide whose support has no updatedAt
    // leaves statusText empty.
    if (model.isUpdatingThis)
        model.statusText = QStringLiteral("会話を整理しています…");
    else if (record.support && record.support->updatedAt)
        model.statusText = QStringLiteral("更新 ") + SorvelDateFormatting::standardTime(*record.support->updatedAt, calendar);
    // Any request anywhere blocks the button: one runs at a time in the whole workspace.
    model.refreshEnabled = !updatingID && isAvailable;
    // An error stored under this record's id becomes the notice, with pausedSuffix appended after
    // it. An error for any other meeting does not appear here.
    if (const auto it = errors.constFind(record.id); it != errors.cend())
        model.pausedNotice = *it + pausedSuffix();
    model.showsUnavailable = !isAvailable;
    // When there is a report, the placeholder stays empty. Without a report, the placeholder's
    // wording depends on whether a guide is set.
    if (record.support && record.support->report)
        model.report = record.support->report;
    else
        model.placeholder = record.support ? QStringLiteral("会話に合わせてサポートを表示します。")
                                           : QStringLiteral("会議ガイドを選択してください。");
    return model;
}

QList<MeetingSupportPanelModel::EvidenceLine> MeetingSupportPanelModel::evidence(const QList<QUuid> &ids,
                                                                                const MeetingRecord &record,
                                                                                const CalendarContext &calendar)
{
    // Builds the id set once, so the transcript is walked a single time. The lines still follow
    // the caller's list order.
    return evidence(ids, segmentsWithIDs(QSet<QUuid>(ids.cbegin(), ids.cend()), record), calendar);
}

QList<MeetingSupportPanelModel::EvidenceLine> MeetingSupportPanelModel::evidence(
    const QList<QUuid> &ids, const QHash<QUuid, MeetingSegment> &found, const CalendarContext &calendar)
{
    QList<EvidenceLine> lines;
    // Output follows ids, duplicates included. For ids [a, b, a] with both found, the result has
    // three lines, and a appears twice.
    for (const QUuid &id : ids)
        if (const auto segment = found.constFind(id); segment != found.cend())
            lines.append({SorvelDateFormatting::shortTime(segment->timestamp, calendar), segment->text});
    return lines;
}

QHash<QUuid, MeetingSegment> MeetingSupportPanelModel::segmentsWithIDs(const QSet<QUuid> &ids,
                                                                       const MeetingRecord &record)
{
    QHash<QUuid, MeetingSegment> found;
    // An empty id set skips the transcript walk entirely.
    if (ids.isEmpty())
        return found;
    for (const MeetingSegment &segment : record.segments) {
        // The contains check keeps the first segment when an id repeats in the transcript. The
        // size check stops the walk once every requested id is found; for example, two ids both
        // found by segment 5 of 1,000 stop the walk there.
        if (ids.contains(segment.id) && !found.contains(segment.id)) {
            found.insert(segment.id, segment);
            if (found.size() == ids.size())
                break;
        }
    }
    return found;
}

QHash<QUuid, MeetingSegment> MeetingSupportPanelModel::cited(const MeetingRecord &record)
{
    QSet<QUuid> ids;
    // Ids from all questions and all checks go into one set, so an utterance cited several times
    // is looked up once.
    if (record.support && record.support->report) {
        for (const MeetingSupportReport::Question &question : record.support->report->questions)
            ids.unite(QSet<QUuid>(question.evidenceIDs.cbegin(), question.evidenceIDs.cend()));
        for (const MeetingSupportReport::Check &check : record.support->report->checklist)
            ids.unite(QSet<QUuid>(check.evidenceIDs.cbegin(), check.evidenceIDs.cend()));
    }
    return segmentsWithIDs(ids, record);
}

MeetingSupportPanelModel::Choice MeetingSupportPanelModel::choose(const MeetingRecord &record,
                                                                  const std::optional<MeetingGuide> &chosen)
{
    // Identity, name and instructions decide; the consultation history does not.
    std::optional<MeetingGuide> current;
    // A record without support counts as having no guide. Choosing "none" for such a record
    // therefore compares nullopt with nullopt and returns nothing.
    if (record.support)
        current = record.support->guide.withoutMessages();
    std::optional<MeetingGuide> next;
    if (chosen)
        next = chosen->withoutMessages();
    // Reselecting the current guide does nothing, even if that guide's consultation history has
    // grown, because messages are stripped on both sides.
    if (current == next)
        return Choice::nothing;
    // When a report exists, changing the guide would discard it, so the view asks first. In every
    // other case the change applies at once, including removing a guide that has no report yet.
    return record.support && record.support->report ? Choice::confirm : Choice::apply;
}

QString MeetingSupportPanelModel::statusSymbol(MeetingSupportReport::Check::Status status)
{
    // Returns symbol names that the view passes to SymbolIcon::make.
    switch (status) {
    case MeetingSupportReport::Check::Status::unconfirmed: return QStringLiteral("circle");
    case MeetingSupportReport::Check::Status::partial: return QStringLiteral("circle.lefthalf.filled");
    case MeetingSupportReport::Check::Status::confirmed: return QStringLiteral("checkmark.circle");
    }
    // This is reached only for a value outside the three enumerators, and it returns an empty
    // string.
    return {};
}

QString MeetingSupportPanelModel::statusLabel(MeetingSupportReport::Check::Status status)
{
    switch (status) {
    case MeetingSupportReport::Check::Status::unconfirmed: return QStringLiteral("未確認");
    case MeetingSupportReport::Check::Status::partial: return QStringLiteral("一部確認");
    case MeetingSupportReport::Check::Status::confirmed: return QStringLiteral("確認済み");
    }
    return {};
}

QString MeetingSupportPanelModel::pausedSuffix()
{
    return QStringLiteral(" 自動更新は一時停止しています。「今すぐ更新」で再開できます。");
}

QString MeetingSupportPanelModel::changeGuideText()
{
    return QStringLiteral("ガイドを変更すると、現在のAI結果をリセットして会話を再整理します。メモと原文は残ります。");
}
