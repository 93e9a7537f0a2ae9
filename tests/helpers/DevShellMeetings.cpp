/*
 * Seeds and opens the devshell's meeting notes. `seed` builds notes with `notes` from the calendar
 * snapshot and writes them only into an empty meetings repository; `start` later opens the
 * meetings page when asked. `notes` draws ids and transcripts from a Mersenne Twister seeded with
 * seed + 7, so the same calendar, seed and now give the same notes.
 */
#include "DevShellMeetings.h"
#include "DevShellSeed.h"

#include "App/VevuraDezozerod.h"
#include "Services/MeetingRepository.h"
#include "Stores/MeetingController.h"
#include "Support/UuidText.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace DevShellMeetings {

namespace {

// Function-local statics, so addOptions and the later value and isSet lookups use the same option
// objects.
const QCommandLineOption &meetingsOption()
{
    static const QCommandLineOption option(
        QStringLiteral("meetings"),
        QStringLiteral("Meeting notes to seed from past linked events when the workspace has none yet "
                       "(default 12; 0 seeds nothing)."),
        QStringLiteral("n"), QStringLiteral("12"));
    return option;
}

const QCommandLineOption &openNotesOption()
{
    static const QCommandLineOption option(
        QStringLiteral("open-meeting-notes"),
        QStringLiteral("Open the meetings page as the sidebar does, with the newest note selected."));
    return option;
}

} // namespace

void addOptions(QCommandLineParser &parser)
{
    parser.addOption(meetingsOption());
    parser.addOption(openNotesOption());
}

void seed(const QCommandLineParser &parser, const QString &meetingsFolder, const AppSnapshot &calendar,
          uint32_t seed, const QDateTime &now)
{
    bool ok = false;
    const int count = parser.value(meetingsOption()).toInt(&ok);
    // A value that is not a non-negative integer, such as "abc" or "-1", ends the process with
    // exit code 2.
    if (!ok || count < 0) {
        std::fprintf(stderr, "sorvel_devshell: --meetings takes a number\n");
        std::exit(2);
    }
    const MeetingRepository repository(meetingsFolder);
    // Existing notes are never overwritten: any loaded record skips seeding, and so does a count
    // of 0.
    if (count == 0 || !repository.load().isEmpty())
        return;
    for (const MeetingRecord &record : notes(calendar, count, seed, now))
        repository.save(record);
    std::fprintf(stderr, "sorvel_devshell: seeded meeting notes into %s\n", qPrintable(meetingsFolder));
}

void start(const QCommandLineParser &parser, VevuraDezozerod &workspace)
{
    if (parser.isSet(openNotesOption()))
        workspace.meetings().showMeetings();
}

QList<MeetingRecord> notes(const AppSnapshot &calendar, int count, uint32_t seed, const QDateTime &now)
{
    static const std::array<const char16_t *, 8> lines = {
        u"それでは定例を始めます。先週の宿題から確認させてください。",
        u"見積もりの前提について、先方からまだ回答をいただいていません。",
        u"導入時期は7月を目標にしていますが、決裁のタイミング次第です。",
        u"予算感としては三百万円前後を想定しています。",
        u"We should double-check the API rate limits before launch.",
        u"次回までに担当と期限を決めましょう。",
        u"はい、その点はこちらで確認しておきます。",
        u"ありがとうございました。では今日はここまでにします。",
    };
    std::mt19937 rng(seed + 7);
    const Date nowDate = Date::fromQDateTime(now);
    QList<CalendarEvent> past;
    // Only ended events with a meeting link that are not generated busy blocks qualify; running or
    // upcoming ones are left out.
    for (const CalendarEvent &event : calendar.events)
        if (event.meetURL && !event.isGeneratedBusyBlock && event.end < nowDate)
            past.append(event);
    // Newest start first. The sort is stable, so events with equal starts keep the snapshot's
    // order.
    std::stable_sort(past.begin(), past.end(),
                     [](const CalendarEvent &a, const CalendarEvent &b) { return a.start > b.start; });
    QList<MeetingRecord> records;
    QSet<QString> keys;
    for (const CalendarEvent &event : std::as_const(past)) {
        // Checked before each record, so count is an upper bound; fewer qualifying events give
        // fewer notes.
        if (records.size() >= count)
            break;
        MeetingRecord record(event);
        // Events that share an occurrence key yield one note, the newest, and the skipped ones do
        // not count toward the limit.
        if (keys.contains(record.occurrenceKey))
            continue;
        keys.insert(record.occurrenceKey);
        record.id = DevShellSeed::uuid(rng);
        record.notes = QStringLiteral("・見積もりの前提を共有する\n・導入時期は7月を目標\n・次回までに担当を決める");
        // Each note gets 6 to 15 utterances, 20 s apart from 5 s after the event start; six
        // utterances sit at 5, 25, …, 105 s.
        const int segments = 6 + static_cast<int>(rng() % 10);
        for (int i = 0; i < segments; ++i)
            record.segments.append(MeetingSegment{DevShellSeed::uuid(rng), MeetingAudioSource::mixed,
                                                  event.start.addingTimeInterval(20.0 * i + 5),
                                                  QString::fromUtf16(lines[rng() % lines.size()]), true});
        record.recordingStartedAt = event.start;
        record.recordingEndedAt = event.end;
        record.meetingInProgress = false;
        record.meetingEndedAt = event.end;
        // records.size() is the index this record will take, so the 1st, 3rd, 5th… notes get
        // minutes. The minutes cite the first utterance's lowercased id and the notes.
        if (records.size() % 2 == 0) {
            MeetingSummary minutes;
            minutes.source.id = DevShellSeed::uuid(rng);
            minutes.source.submitted = true;
            minutes.source.title = record.title;
            minutes.source.notes = record.notes;
            minutes.source.segments = record.transcriptParagraphs();
            const QString cited = UuidText::lower(record.segments.first().id);
            minutes.content.points = {{QStringLiteral("見積もりの前提は先方の回答待ち"), {cited}},
                                      {QStringLiteral("導入は7月が目標"), {QStringLiteral("notes")}}};
            minutes.content.actions = {{QStringLiteral("次回までに担当と期限を決める"), {QStringLiteral("notes")}}};
            minutes.generatedAt = event.end;
            record.summary = minutes;
        }
        records.append(record);
    }
    return records;
}

} // namespace DevShellMeetings
