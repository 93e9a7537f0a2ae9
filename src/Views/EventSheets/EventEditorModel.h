#pragma once

#include "Models/Account.h"
#include "Models/AppPreferences.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Models/EventDraft.h"
#include "Stores/EventEditorState.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct AppSnapshot;
struct CalendarContext;

// The pure rules of the event editor sheet: its first draft, the texts of its header, footer and
// inspector, and the edits its form makes to the draft.
namespace EventEditorModel {

// The draft a sheet starts from. Edit: the draft of the resolved event's group (unless it is gone
// or is an orphaned busy block); else the pending draft of the calendar views; else 09:00 to 10:00
// of the selected day in the first visible calendar.
EventDraft initialDraft(const EditorPresentation &presentation, const QList<CalendarEvent> &events,
    const QList<CalendarSource> &calendars, const std::optional<EventDraft> &pendingDraft, Date selectedDate,
    const CalendarContext &calendar);

// "N件のカレンダーに保存", repeated destinations counted.
QString saveButtonTitle(const EventDraft &draft);

struct Footer {
    QString text;
    // The validation sentence in red with an exclamation mark; else the neutral hint.
    bool isError = false;
};
Footer footer(const std::optional<QString> &validationMessage);

// Whether a Google Meet link may be asked for: a real link is always kept or dropped; otherwise a
// Google calendar must be among the destinations (a blank Google id makes a calendar local).
bool canCreateMeet(const EventDraft &draft, const QList<CalendarSource> &calendars);
bool meetEnabled(const EventDraft &draft);
// On: the placeholder link; off: no link (a real link too).
void setMeetEnabled(EventDraft &draft, bool enabled);
// After an edit: a placeholder asked for while it was possible goes once it no longer is.
void withdrawPendingMeet(EventDraft &draft, bool couldCreateMeet, bool canCreateMeetNow);

// The notification picker: the first reminder (0 for none); picking replaces the whole list.
int notificationMinutes(const EventDraft &draft);
void setNotificationMinutes(EventDraft &draft, int minutes);
// The values the picker offers, in order: なし, 5, 10, 30 and 60 minutes.
const QList<std::pair<QString, int>> &notificationChoices();

// Adds the typed guest (trimmed; an address when it has "@") and empties the entry; a blank entry
// changes nothing. Answers whether a guest was added.
bool addGuest(EventDraft &draft, QString &entry, const std::function<QUuid()> &makeID);
void removeGuest(EventDraft &draft, const QUuid &guestID);

// A text field holds a text whole only while it lays it out at every keystroke in a few
// milliseconds: a line edit lays out all it holds, a notes box each line it shows. Up to
// kLongestHeldLine units on one line, and kMostHeldNotes in all; more, or a pile of combining marks
// or run of invisible characters that a view would cut (UnicodeText::boundedPrefixLength), and the
// field shows the text's start, read-only, leaving it as it is.
inline constexpr qsizetype kLongestHeldLine = 16'384;
inline constexpr qsizetype kMostHeldNotes = 65'536;
bool fieldHoldsWhole(QStringView text);
bool notesBoxHoldsWhole(QStringView notes);

// The notes after an edit in the notes box, which holds each of their line breaks ("\r\n" too)
// as one paragraph separator: the start and the end that the box's text kept through the edit keep
// the notes' own units; between them comes what was typed, a paragraph separator as "\n".
QString editedNotes(const QString &notes, QStringView boxBefore, QStringView boxAfter);

// The inspector's availability line.
struct AvailabilityLine {
    QString text;
    QString symbol;
    bool isAllAvailable = false;
};
AvailabilityLine availabilityLine(const EventAvailabilityState &state);
// The accounts of the answer, in the store's order; none while loading or after a failure.
QList<Account> availabilityAccounts(const EventAvailabilityState &state, const QList<Account> &accounts);

// What saving will add in other calendars.
QString generatedBlockExplanation(const EventDraft &draft, const AppSnapshot &snapshot);

// What the availability check depends on; a change restarts it.
struct AvailabilityRequest {
    EventDraft draft;
    bool crossAccountAvailability = false;

    bool operator==(const AvailabilityRequest &) const = default;
};

} // namespace EventEditorModel
