#pragma once

// The generated meeting notes of the benchmarks: live transcripts of Japanese speech (with an
// English sentence now and then) as the speech service returns them, notes, in-meeting support
// with its evidence and minutes with theirs, and a year of such notes as one account's history.
// Same arguments, same notes.

#include "BenchSupport.h"

#include "Models/MeetingGuide.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingRepository.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <random>

namespace GeneratedMeetings {

inline const QStringList &phrases()
{
    static const QStringList all = {
        QStringLiteral("それでは定例を始めます。"),
        QStringLiteral("先週の宿題だった見積もりの件ですが、"),
        QStringLiteral("来月の導入時期については先方の決裁待ちです。"),
        QStringLiteral("はい、その点は確認しておきます。"),
        QStringLiteral("予算感としては三百万円前後を想定しています。"),
        QStringLiteral("We should double-check the API rate limits before launch."),
        QStringLiteral("次回までに担当を決めましょう。"),
    };
    return all;
}

// count final utterances from start, one every spacing seconds; a third of them are two phrases.
inline QList<MeetingSegment> speech(std::mt19937_64 &rng, Date start, int count, double spacing)
{
    const QStringList &all = phrases();
    QList<MeetingSegment> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString text = all[static_cast<qsizetype>(rng() % all.size())];
        if (rng() % 3 == 0)
            text += all[static_cast<qsizetype>(rng() % all.size())];
        segments.append(MeetingSegment{BenchSupport::makeUuid(rng), MeetingAudioSource::mixed,
                                       start.addingTimeInterval(i * spacing), text, true});
    }
    return segments;
}

inline QString notes(int lines)
{
    return QStringLiteral("・見積もりの前提を共有する\n・導入時期は7月を目標\n").repeated(lines / 2);
}

// The support of a recorded meeting: the guide, a report whose points cite utterances, every
// utterance processed and a few corrected.
inline MeetingSupportState support(const MeetingRecord &record)
{
    MeetingSupportState state = MeetingSupportState::fresh(MeetingGuide::defaults().last());
    const auto cited = [&](qsizetype k) {
        QList<QUuid> ids;
        for (qsizetype i = k; i < record.segments.size() && ids.size() < 3; i += 97)
            ids.append(record.segments[i].id);
        return ids;
    };
    MeetingSupportReport report;
    report.summary = QStringLiteral("見積もりの前提と導入時期を確認した。予算は三百万円前後、決裁は来月の見込み。");
    for (int c = 0; c < 5; ++c)
        report.checklist.append({QStringLiteral("確認事項 %1").arg(c + 1),
                                 static_cast<MeetingSupportReport::Check::Status>(c % 3),
                                 QStringLiteral("先方の説明で一部確認済み。残りは次回に持ち越し。"), cited(c * 11)});
    for (int q = 0; q < 3; ++q)
        report.questions.append({QStringLiteral("導入までの体制はどうなっていますか？"),
                                 QStringLiteral("担当が決まっていないため。"), cited(q * 13 + 5)});
    state.report = report;
    for (const MeetingSegment &segment : record.segments)
        state.processedIDs.insert(segment.id);
    for (qsizetype i = 3; i < record.segments.size(); i += 301)
        state.corrections.insert(record.segments[i].id, record.segments[i].text + QStringLiteral("（補正）"));
    state.analyzedNotes = record.notes;
    state.updatedAt = record.end;
    return state;
}

// Minutes of the record as it stands, citing its paragraphs (or its notes when it has none).
inline MeetingSummary minutes(const MeetingRecord &record, const QString &workspaceID, std::mt19937_64 &rng)
{
    MeetingSummary summary;
    summary.source.id = BenchSupport::makeUuid(rng);
    summary.source.workspaceID = workspaceID;
    summary.source.submitted = true;
    summary.source.title = record.title;
    summary.source.notes = record.notes;
    summary.source.segments = record.transcriptParagraphs();
    const auto item = [&](const QString &text, int k) {
        QStringList sources;
        if (summary.source.segments.isEmpty())
            sources.append(QStringLiteral("notes"));
        else
            sources.append(UuidText::upper(summary.source.segments[k % summary.source.segments.size()].id));
        return MeetingSummary::Item{text, sources};
    };
    for (int i = 0; i < 6; ++i)
        summary.content.points.append(item(QStringLiteral("見積もりの前提を共有し、予算は三百万円前後とした。"), i * 7));
    for (int i = 0; i < 3; ++i)
        summary.content.decisions.append(item(QStringLiteral("導入時期は7月を目標とする。"), i * 5 + 1));
    for (int i = 0; i < 4; ++i)
        summary.content.actions.append(item(QStringLiteral("次回までに担当を決める。"), i * 3 + 2));
    summary.generatedAt = record.end.addingTimeInterval(120);
    return summary;
}

// One note of a year's history, by its number: a third recorded for 1 to 3 hours (an utterance
// every 4 s) with support and minutes, a third with notes and minutes written from the notes, a
// third with notes only. Eight meetings a working day, latest last.
inline MeetingRecord historyNote(int n, const QString &workspaceID)
{
    std::mt19937_64 rng(7000u + static_cast<unsigned>(n));
    MeetingRecord record;
    record.id = BenchSupport::makeUuid(rng);
    record.eventID = BenchSupport::makeUuid(rng);
    record.occurrenceKey = QStringLiteral("evt%1@google.com|%2.0").arg(n).arg(700000000 + n * 3600);
    record.title = QStringLiteral("定例ミーティング %1").arg(n);
    record.start = Date(700000000.0 + 3600.0 * (n + (n / 8) * 16));
    record.wasPresentedAutomatically = n % 2 == 0;
    record.notes = notes(10 + n % 20);
    switch (n % 3) {
    case 0: {
        const double hours = 1.0 + (n / 3 % 9) / 4.0;
        record.end = record.start.addingTimeInterval(hours * 3600);
        record.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-%1").arg(n));
        record.segments = speech(rng, record.start, static_cast<int>(hours * 900), 4.0);
        record.support = support(record);
        record.summary = minutes(record, workspaceID, rng);
        record.meetingInProgress = false;
        record.meetingEndedAt = record.end;
        break;
    }
    case 1:
        record.end = record.start.addingTimeInterval(1800);
        record.summary = minutes(record, workspaceID, rng);
        break;
    default:
        record.end = record.start.addingTimeInterval(1800);
        break;
    }
    return record;
}

// Writes the history of count notes into the folder (made when needed), as the repository names
// and encodes them; made on all cores and written without the repository's flush to the disk.
inline void writeHistory(const QString &folder, int count, const QString &workspaceID)
{
    QDir().mkpath(folder);
    QList<int> numbers;
    for (int n = 0; n < count; ++n)
        numbers.append(n);
    const MeetingRepository repository(folder);
    QtConcurrent::blockingMap(numbers, [&](int n) {
        const MeetingRecord record = historyNote(n, workspaceID);
        QFile file(repository.filePath(record));
        if (!file.open(QIODevice::WriteOnly) || file.write(MeetingRepository::encode(record)) < 0)
            qFatal("the generated history could not be written");
    });
}

} // namespace GeneratedMeetings
