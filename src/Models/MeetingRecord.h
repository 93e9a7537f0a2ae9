#pragma once

#include "Models/MeetingChatTurn.h"
#include "Models/MeetingSegment.h"
#include "Models/MeetingSummary.h"
#include "Models/MeetingSummaryRequest.h"
#include "Models/MeetingSupportState.h"
#include "Support/Date.h"
#include "Support/DateCodec.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

struct CalendarContext;
struct CalendarEvent;
struct MeetingSupportInput;
struct MeetingSupportReport;
class JsonValue;
class JsonWriter;

// One meeting note: the calendar occurrence it belongs to, title and times, the live transcript,
// the user's notes, the in-meeting AI results, the minutes with their request, the chat and the
// recording times. Written as one JSON object with the fields in this order; unset optionals are
// left out, null reads as unset, unknown keys are ignored. Meeting files write dates as seconds
// since 2001, cloud requests since 1970: the epoch is the writer's parameter.
struct MeetingRecord {
    QUuid id;
    // MeetingSchedule::key of the event the note was made for.
    QString occurrenceKey;
    QUuid eventID;
    QString title;
    Date start;
    Date end;
    // Set only from MeetingSchedule::safeURL; reading takes any valid link.
    std::optional<QUrl> url;
    // Opened by the meeting monitor, or captured: not opened automatically again.
    bool wasPresentedAutomatically = false;
    // In time-stamp order.
    QList<MeetingSegment> segments;
    QString notes;
    std::optional<MeetingSupportState> support;
    std::optional<MeetingSummary> summary;
    // The open minutes job.
    std::optional<MeetingSummaryRequest> summaryRequest;
    std::optional<QString> summaryError;
    // Oldest first. An empty list is not the same as none.
    std::optional<QList<MeetingChatTurn>> chat;
    std::optional<bool> titleWasEdited;
    std::optional<Date> recordingStartedAt;
    std::optional<Date> recordingEndedAt;
    std::optional<bool> meetingInProgress;
    std::optional<Date> meetingEndedAt;

    MeetingRecord() = default;
    // A new, unsaved note for the event's occurrence, with a new random id.
    explicit MeetingRecord(const CalendarEvent &event);

    // A record of an event of the built-in calendar (among them meetings started on the spot):
    // its occurrence key is the upper-case text of its event id. Only such records have their
    // title and times edited, moved by recording and written back to their event.
    bool isStandalone() const;

    // Whether the meeting is over: the negation of meetingInProgress when set, else whether it
    // has minutes or a recording end.
    bool hasEnded() const;
    bool showsMinutes() const { return hasEnded() && summary.has_value(); }
    // The title, or "無題の会議" when it is blank.
    QString displayTitle() const;

    // Recording bookkeeping. Every record is put in progress; a standalone record also keeps its
    // first recording start, and its end follows the recording (at least 1 s after the start).
    void beginRecording(Date at);
    void finishRecording(Date at);
    // Applies an AI-suggested title only while the title is empty, never edited by the user, and
    // the recording end is the one the request was made with. True when applied.
    bool applySuggestedTitle(const QString &suggested, const MeetingRecord &basedOn);

    // Merges one transcription result: a new utterance is inserted by time stamp (after equal
    // ones), an interim one replaces its text in place, a final segment is never changed, and a
    // blank text changes nothing.
    void updateTranscript(const QUuid &segmentID, MeetingAudioSource source, const QString &text, Date at,
                          bool isFinal);

    // Consecutive segments of one source merged into paragraphs, as minutes and chat requests and
    // the text export use them. Blank segments are skipped.
    QList<MeetingSegment> transcriptParagraphs() const;

    // The whole note as plain text for export: title and start, notes, transcript paragraphs,
    // the guide and its latest report when present, the minutes when present.
    QString plainText(const CalendarContext &calendar) const;

    // Checks an in-meeting support answer against the request it answers (same meeting and guide,
    // sizes, evidence the AI was shown, corrections that keep the wording) and merges it into the
    // support state at the given time. Throws MeetingAIError and changes nothing when it does not
    // fit; a correction that changes the wording is dropped without a message.
    void applySupport(const MeetingSupportReport &report, const MeetingSupportInput &input, Date now = Date::now());

    // Member-wise in field order; texts compare under canonical equivalence.
    bool operator==(const MeetingRecord &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    // Throws JsonDecodeError; a failure anywhere fails the whole note.
    static MeetingRecord fromJson(const JsonValue &value, DateEncoding dates);
};
