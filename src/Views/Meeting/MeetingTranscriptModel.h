#pragma once

#include "Stores/MeetingCaptureState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct MeetingRecord;
struct MeetingSegment;

// What the live transcript derives from a record. Pure.
namespace MeetingTranscriptModel {

// The line of an empty transcript: waiting while any capture is not idle, else the invitation.
QString emptyText(MeetingCaptureState captureState);

// The AI's proposed wording of the segment, shown only when it differs from the text.
std::optional<QString> correction(const QHash<QUuid, QString> &corrections, const MeetingSegment &segment);

// The first row that differs between two transcripts (by id and text), or the new length when
// the old one is a prefix of it; -1 when nothing changed.
qsizetype firstChange(const QList<MeetingSegment> &before, const QList<MeetingSegment> &after);

} // namespace MeetingTranscriptModel
