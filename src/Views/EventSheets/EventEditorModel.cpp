/*
 * Holds the editor's rules as free functions over EventDraft and plain inputs, with no widget
 * state of their own. EventEditorView calls initialDraft once, and it reruns canCreateMeet and
 * withdrawPendingMeet after each edit. The Meet, notification and guest helpers are edits applied
 * to a draft. The footer and save-title helpers only read it. The availability and block helpers
 * turn store answers into inspector text. editedNotes and the two holds-whole checks serve the
 * notes box, which shows each "\r\n" as a single break.
 */
#include "Views/EventSheets/EventEditorModel.h"

#include "Models/AppSnapshot.h"
#include "Stores/EventAccessPolicy.h"
#include "Stores/EventMutationEngine.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/UnicodeText.h"
#include "Views/EventSheets/EventDetailModel.h"

#include <QSet>

namespace EventEditorModel {

EventDraft initialDraft(const EditorPresentation &presentation, const QList<CalendarEvent> &events,
    const QList<CalendarSource> &calendars, const std::optional<EventDraft> &pendingDraft, Date selectedDate,
    const CalendarContext &calendar)
{
    // An edited event that no longer resolves, or that is a generated busy block, is never opened
    // as its own draft; control falls through to the pending or the fresh draft.
    if (const auto &editedID = presentation.editedEventID()) {
        const std::optional<CalendarEvent> resolved = EventAccessPolicy::detailEvent(*editedID, events);
        if (resolved && !resolved->isGeneratedBusyBlock)
            return EventDraft(*resolved, EventDetailModel::groupCalendarIDs(*resolved, events), calendar);
    }
    // A pending draft wins over a fresh one but loses to an event being edited.
    if (pendingDraft)
        return *pendingDraft;

    EventDraft draft;
    const auto dayStart = CalendarMath::startOfDay(selectedDate, calendar);
    // Nine hours after the day's start gives 09:00, so a default draft runs 09:00 to 10:00. If
    // startOfDay fails, the draft starts at selectedDate itself.
    draft.start = dayStart ? dayStart->addingTimeInterval(9 * 3600.0) : selectedDate;
    draft.end = draft.start.addingTimeInterval(3600);
    // Only the first visible calendar is chosen. With none visible, calendarIDs keeps the
    // EventDraft default.
    for (const CalendarSource &source : calendars) {
        if (source.isVisible) {
            draft.calendarIDs = {source.id};
            break;
        }
    }
    return draft;
}

QString saveButtonTitle(const EventDraft &draft)
{
    // The list size is used as is, so [A, A] reads "2件のカレンダーに保存".
    return QString::number(draft.calendarIDs.size()) + QStringLiteral("件のカレンダーに保存");
}

Footer footer(const std::optional<QString> &validationMessage)
{
    if (validationMessage)
        return {*validationMessage, true};
    return {QStringLiteral("入力内容を確認して保存してください"), false};
}

bool canCreateMeet(const EventDraft &draft, const QList<CalendarSource> &calendars)
{
    // A real link keeps the toggle usable whatever the destinations. The placeholder alone does
    // not.
    if (draft.meetURL && *draft.meetURL != CalendarEvent::pendingMeetURL())
        return true;
    for (const CalendarSource &source : calendars)
        if (source.isGoogleCalendar() && draft.calendarIDs.contains(source.id))
            return true;
    return false;
}

bool meetEnabled(const EventDraft &draft)
{
    return draft.meetURL.has_value();
}

void setMeetEnabled(EventDraft &draft, bool enabled)
{
    if (enabled)
        draft.meetURL = CalendarEvent::pendingMeetURL();
    else
        draft.meetURL.reset();
}

void withdrawPendingMeet(EventDraft &draft, bool couldCreateMeet, bool canCreateMeetNow)
{
    // The placeholder is withdrawn only on a change from possible to impossible. For example, Meet
    // is enabled with Google calendar G chosen, then G is deselected: true then false, so the link
    // is reset. A real link is left alone.
    if (couldCreateMeet && !canCreateMeetNow && draft.meetURL == CalendarEvent::pendingMeetURL())
        draft.meetURL.reset();
}

int notificationMinutes(const EventDraft &draft)
{
    return draft.notifications.isEmpty() ? 0 : draft.notifications.front();
}

void setNotificationMinutes(EventDraft &draft, int minutes)
{
    // Picking replaces the whole list: [10, 30] becomes [5] after picking 5, and picking 0 empties
    // it.
    draft.notifications = minutes == 0 ? QList<int>() : QList<int> {minutes};
}

const QList<std::pair<QString, int>> &notificationChoices()
{
    static const QList<std::pair<QString, int>> choices = {{QStringLiteral("なし"), 0},
        {QStringLiteral("5分前"), 5}, {QStringLiteral("10分前"), 10}, {QStringLiteral("30分前"), 30},
        {QStringLiteral("1時間前"), 60}};
    return choices;
}

bool addGuest(EventDraft &draft, QString &entry, const std::function<QUuid()> &makeID)
{
    const QString text = entry.trimmed();
    if (text.isEmpty())
        return false;
    // Any text with "@" doubles as the email; without it the guest has a name only. Example: "a@b"
    // gives name and email "a@b".
    const QString email = text.contains(QLatin1Char('@')) ? text : QString();
    draft.guests.append(Guest {makeID(), text, email, GuestStatus::pending});
    // The entry is cleared only after a guest was added, so a blank entry keeps whatever spaces it
    // had.
    entry.clear();
    return true;
}

void removeGuest(EventDraft &draft, const QUuid &guestID)
{
    // Every guest with that id is removed.
    draft.guests.removeIf([&guestID](const Guest &guest) { return guest.id == guestID; });
}

namespace {

bool hasNothingToCut(QStringView text, qsizetype maxUnits)
{
    // The size test comes first, so boundedPrefixLength only runs on texts within the limit. An
    // equal length means the bounded prefix would drop nothing.
    return text.size() <= maxUnits && UnicodeText::boundedPrefixLength(text, maxUnits) == text.size();
}

} // namespace

bool fieldHoldsWhole(QStringView text)
{
    return hasNothingToCut(text, kLongestHeldLine);
}

bool notesBoxHoldsWhole(QStringView notes)
{
    if (!hasNothingToCut(notes, kMostHeldNotes))
        return false;
    qsizetype lineStart = 0;
    // i runs up to size inclusive so the last line, which has no break after it, is measured too.
    // For example, 16,385 units between two breaks fails.
    for (qsizetype i = 0; i <= notes.size(); ++i) {
        if (i == notes.size() || notes[i] == u'\n' || notes[i] == u'\r' || notes[i] == QChar::ParagraphSeparator) {
            if (i - lineStart > kLongestHeldLine)
                return false;
            lineStart = i + 1;
        }
    }
    return true;
}

QString editedNotes(const QString &notes, QStringView boxBefore, QStringView boxAfter)
{
    // The common prefix and suffix of the box's texts locate the edit. end stops at common - start
    // so the two never overlap: "aa" to "aaa" gives start 2, end 0, and "a" typed.
    const qsizetype common = std::min(boxBefore.size(), boxAfter.size());
    qsizetype start = 0;
    while (start < common && boxBefore[start] == boxAfter[start])
        ++start;
    qsizetype end = 0;
    while (end < common - start && boxBefore[boxBefore.size() - 1 - end] == boxAfter[boxAfter.size() - 1 - end])
        ++end;
    // The box's units are the notes' one for one, but for a "\r\n", which it holds as one.
    const QStringView whole(notes);
    qsizetype head = 0;
    // Box units are converted to notes units from the front. For example, notes "x\r\ny" shown as
    // x, separator, y with start 2 gives head 3.
    for (qsizetype n = 0; n < start && head < whole.size(); ++n)
        head += whole.sliced(head).startsWith(u"\r\n") ? 2 : 1;
    qsizetype tail = whole.size();
    // The same conversion runs from the back, and it never crosses head.
    for (qsizetype n = 0; n < end && tail > head; ++n)
        tail -= whole.first(tail).endsWith(u"\r\n") ? 2 : 1;
    // A typed line break is a "\n", whether the box made a paragraph of it or, with Shift, a
    // line separator.
    QString typed = boxAfter.sliced(start, boxAfter.size() - start - end).toString();
    typed.replace(QChar::ParagraphSeparator, u'\n');
    typed.replace(QChar::LineSeparator, u'\n');
    const QStringView kept = whole.sliced(tail);
    // A lone "\r" kept before the edit and a "\n" after it would read back as one "\r\n", where
    // the box shows two breaks: the "\r" becomes a "\r\n" of its own.
    const QChar next = !typed.isEmpty() ? typed.front() : !kept.isEmpty() ? kept.front() : QChar();
    // Example: notes "a\r" and Enter typed at the end. head is 2 and typed is "\n", so the result
    // is "a\r\n\n", two breaks as the box shows. Without the extra "\n" it would be "a\r\n", a
    // single break.
    const bool parted = head > 0 && whole[head - 1] == u'\r' && next == u'\n';
    QString edited;
    edited.reserve(head + qsizetype(parted) + typed.size() + kept.size());
    edited.append(whole.first(head));
    if (parted)
        edited.append(u'\n');
    edited.append(typed);
    edited.append(kept);
    return edited;
}

AvailabilityLine availabilityLine(const EventAvailabilityState &state)
{
    AvailabilityLine line;
    // Only a success reads the assessment; loading and failure keep isAllAvailable false and so
    // the warning symbol.
    switch (state.kind()) {
    case EventAvailabilityState::Kind::loading:
        line.text = QStringLiteral("空き時間を確認中です");
        break;
    case EventAvailabilityState::Kind::failure:
        line.text = QStringLiteral("空き時間を確認できませんでした");
        break;
    case EventAvailabilityState::Kind::success: {
        const EventAvailabilityAssessment &assessment = *state.assessment();
        line.text = assessment.summary();
        // An answer with no accounts counts as not all available.
        line.isAllAvailable = !assessment.accounts.isEmpty()
            && std::all_of(assessment.accounts.cbegin(), assessment.accounts.cend(),
                [](const AccountAvailability &a) { return a.isAvailable; });
        break;
    }
    }
    line.symbol = line.isAllAvailable ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle.fill");
    return line;
}

QList<Account> availabilityAccounts(const EventAvailabilityState &state, const QList<Account> &accounts)
{
    QList<Account> listed;
    // The inspector relies on this empty result to dereference the assessment only after a
    // success.
    if (state.kind() != EventAvailabilityState::Kind::success)
        return listed;
    for (const Account &account : accounts)
        if (state.assessment()->isAccountAvailable(account.id))
            listed.append(account);
    return listed;
}

QString generatedBlockExplanation(const EventDraft &draft, const AppSnapshot &snapshot)
{
    // No blocks when the preference is off or the draft is shown as free.
    if (!snapshot.preferences.automaticBusyBlocks || draft.availability == Availability::free)
        return QStringLiteral("この予定では自動ブロックは作成されません。");
    // The set drops repeated destinations before the engine counts the calendars that need blocks.
    const QSet<QUuid> destinations(draft.calendarIDs.cbegin(), draft.calendarIDs.cend());
    const qsizetype count = EventMutationEngine::busyBlockCalendarIDs(draft, destinations, snapshot).size();
    if (count == 0)
        return QStringLiteral("追加のブロックは必要ありません。");
    return QStringLiteral("未選択の対象カレンダー ") + QString::number(count)
        + QStringLiteral("件に、詳細を隠した「予定あり」を作成します。");
}

} // namespace EventEditorModel
