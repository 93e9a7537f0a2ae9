#pragma once

#include "Models/MeetingGuide.h"
#include "Models/MeetingSegment.h"
#include "Models/MeetingSupportReport.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

struct CalendarContext;
struct MeetingRecord;

// What the support panel shows for one meeting, from the record and the support controller's
// state. Pure.
struct MeetingSupportPanelModel {
    // One line of "根拠の発言": the utterance's time and its text as stored.
    struct EvidenceLine {
        QString time;
        QString text;
        bool operator==(const EvidenceLine &) const = default;
    };

    // The guide menu's label: the meeting's guide copy, or the invitation to choose one.
    QString menuLabel;
    bool hasGuide = false;
    // The status row (only with a guide): the progress line while this meeting's request runs,
    // else "更新 <time>" after a merged update, else nothing.
    bool isUpdatingThis = false;
    QString statusText;
    bool refreshEnabled = false;
    // The meeting's support error followed by the pause explanation, when it has one.
    std::optional<QString> pausedNotice;
    bool showsUnavailable = false;
    // The report, or the line shown in its place.
    std::optional<MeetingSupportReport> report;
    QString placeholder;

    static MeetingSupportPanelModel make(const MeetingRecord &record, const std::optional<QUuid> &updatingID,
                                         const QHash<QUuid, QString> &errors, bool isAvailable,
                                         const CalendarContext &calendar);

    // Each listed id resolved to the first segment with it; ids without a segment are skipped.
    static QList<EvidenceLine> evidence(const QList<QUuid> &ids, const MeetingRecord &record,
                                        const CalendarContext &calendar);
    // The same from the segments found for them (cited()).
    static QList<EvidenceLine> evidence(const QList<QUuid> &ids, const QHash<QUuid, MeetingSegment> &found,
                                        const CalendarContext &calendar);
    // The first segment with each of the ids, by id, found in one pass over the transcript.
    static QHash<QUuid, MeetingSegment> segmentsWithIDs(const QSet<QUuid> &ids, const MeetingRecord &record);
    // The segments the report cites as evidence (none without a report).
    static QHash<QUuid, MeetingSegment> cited(const MeetingRecord &record);

    // What choosing a guide (or none) in the menu does.
    enum class Choice { nothing, confirm, apply };
    static Choice choose(const MeetingRecord &record, const std::optional<MeetingGuide> &chosen);

    static QString statusSymbol(MeetingSupportReport::Check::Status status);
    static QString statusLabel(MeetingSupportReport::Check::Status status);

    static QString pausedSuffix();
    static QString changeGuideText();
};
