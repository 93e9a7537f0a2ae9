/*
 * Builds deterministic meeting values for tests from small integers. Each helper maps n into its
 * own uuid range (segments from 100, guides from 900) and takes time stamps from a fixed base, so
 * ids from different helpers stay apart while n stays small.
 */
#include "MeetingFixtures.h"

#include "Models/MeetingSupportState.h"

namespace MeetingFixtures {

QUuid uuid(int n)
{
    // n is padded with zeros to 12 decimal digits: uuid(7) ends in 000000000007.
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

MeetingSegment segment(int n, QString text, bool isFinal)
{
    return MeetingSegment{uuid(100 + n), MeetingAudioSource::mixed, Date(700000000 + n), std::move(text), isFinal};
}

MeetingGuide guide(int n, QString name)
{
    return MeetingGuide{uuid(900 + n), std::move(name), QStringLiteral("目的: 事業を理解する。\n観点: 顧客、課題、予算。"), {}};
}

MeetingRecord record(bool withGuide)
{
    MeetingRecord r;
    r.id = uuid(1);
    r.occurrenceKey = QStringLiteral("occurrence");
    r.eventID = uuid(2);
    r.title = QStringLiteral("週次定例");
    r.start = Date(700000000);
    r.end = Date(700003600);
    if (withGuide)
        r.support = MeetingSupportState::fresh(guide());
    return r;
}

QString text(qsizetype n, QChar c)
{
    return QString(n, c);
}

} // namespace MeetingFixtures
