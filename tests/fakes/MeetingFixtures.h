#pragma once

#include "Models/MeetingGuide.h"
#include "Models/MeetingRecord.h"
#include "Models/MeetingSegment.h"

#include <QString>
#include <QUuid>

// Small meeting values for tests: numbered ids, segments a second apart, a record with a guide.
namespace MeetingFixtures {

// "00000000-0000-4000-8000-<n as 12 digits>".
QUuid uuid(int n);
// Segment n: id uuid(100 + n), time stamp 700000000 + n seconds.
MeetingSegment segment(int n, QString text, bool isFinal = true);
// A guide that passes validation.
MeetingGuide guide(int n = 1, QString name = QStringLiteral("面談ガイド"));
// Record uuid(1) titled "週次定例", with the guide chosen (a fresh support state) unless told
// otherwise.
MeetingRecord record(bool withGuide = true);
// "x" repeated: a text of exactly n characters.
QString text(qsizetype n, QChar c = QLatin1Char('x'));

} // namespace MeetingFixtures
