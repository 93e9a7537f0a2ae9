#pragma once

#include "Models/AccountKind.h"
#include "Models/AppSnapshot.h"
#include "Services/GoogleAccountService.h"
#include "Support/Date.h"
#include "Support/SorvelError.h"

#include <QList>
#include <QString>
#include <QUuid>

class QTimeZone;
struct GoogleCalendarListEntryDTO;
struct GoogleEventPage;
struct GoogleIdentity;

// How an event listing was made: full (no sync token was sent, the pages hold every event of the
// calendar) or incremental (the pages hold the changes since the token that was sent).
enum class GoogleSyncMode { full, incremental };

// The event merge refuses listings that are not one complete run of pages. Never shown: the
// calendar is reported as failed instead.
class GoogleSyncEngineError : public SorvelError {
public:
    enum class Kind { incompletePagination, missingSyncToken };

    explicit GoogleSyncEngineError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

struct GoogleSyncMergeResult {
    AppSnapshot snapshot;
    QList<GoogleSyncWarning> warnings;
};

// Kind and colour of an account connected for the first time, chosen by its e-mail domain.
struct GoogleAccountPresentation {
    AccountKind kind = AccountKind::work;
    QString colorHex;

    static GoogleAccountPresentation forEmail(const QString &email);
};

// The pure merges that fold Google data into a snapshot. They read no clock, send nothing, keep
// no state and never touch records of other accounts or calendars; the caller stores the result.
// Google identifiers are compared trimmed; list order is kept (a changed record stays where it
// stands, a new one is appended).
namespace GoogleSyncEngine {

// Namespace of the local identifiers of Google accounts (the key is the Google subject).
inline const QUuid kAccountNamespace{0x6B9AF26E, 0x6156, 0x4E2E, 0x8F, 0xA8, 0x85, 0x73, 0x69, 0xDB, 0xA9, 0x23};
inline constexpr char kDefaultCalendarColor[] = "#4285F4";
inline constexpr char kPersonalAccountColor[] = "#2E9E6B";
inline constexpr char kWorkAccountColor[] = "#3D6FE8";

// Refreshes the account with the identity's subject, or appends a new one. No warnings.
GoogleSyncMergeResult upsertingAccount(const GoogleIdentity &identity, AppSnapshot snapshot);

// Folds every calendar-list entry of an account (selected or not) into the calendars. Names,
// colours and time zones follow Google; visibility and busy-block participation stay the user's.
// Calendars the list no longer names stay as they are.
GoogleSyncMergeResult mergingCalendars(const QList<GoogleCalendarListEntryDTO> &entries, const QUuid &accountID,
                                       qint64 skippedItemCount, AppSnapshot snapshot);

// Folds one calendar's complete listing into the snapshot and moves its sync state. Throws
// GoogleSyncEngineError (and changes nothing) when the pages are no complete listing. Pages whose
// zone the system does not know are read in calendarTimeZone.
GoogleSyncMergeResult mergingEventPages(const QList<GoogleEventPage> &pages, const CalendarSource &calendar,
                                        const QTimeZone &calendarTimeZone, GoogleSyncMode mode, Date completedAt,
                                        AppSnapshot snapshot);

// Throws GoogleSyncEngineError unless the pages form one complete listing: at least one page,
// every page but the last with a next-page token, and a non-blank sync token on the last.
void checkListing(const QList<GoogleEventPage> &pages);

// The calendar's sync state without token and last-sync date (appended when it has none).
AppSnapshot clearingSyncToken(const QUuid &calendarID, AppSnapshot snapshot);

// The entries whose events are synchronised: selected, with a non-blank id, one per trimmed id
// (a later entry takes the place of an earlier one), returned as delivered.
QList<GoogleCalendarListEntryDTO> uniqueSelectedEntries(const QList<GoogleCalendarListEntryDTO> &entries);

} // namespace GoogleSyncEngine
