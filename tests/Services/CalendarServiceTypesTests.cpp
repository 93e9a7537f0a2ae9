/*
 * Checks the value types of the calendar service: the localized texts of warnings and errors, the
 * equality of warnings, which events a CalendarEventQuery matches, and what the partial-failure
 * errors of the Google service report. Texts are compared exactly, and the backup path must appear
 * in them unchanged, even when it contains a space.
 */
#include "Services/CalendarServiceTypes.h"
#include "Services/GoogleCalendarServiceError.h"

#include <gtest/gtest.h>

namespace {
// Builds a fixed UUID whose last group is n padded with zeros to 12 digits, so the same n always
// gives the same id and uuid(1) differs from uuid(2).
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}
} // namespace

TEST(CalendarServiceWarning, DescriptionsNameThePlainBackupPath)
{
    EXPECT_EQ(CalendarServiceWarning::unsupportedVersion(3, "/home/u/state.json.unsupported").localizedDescription(),
              QStringLiteral("新しい形式（バージョン 3）のデータはこの版では開けません。空の状態で開始し、元のデータは "
                             "/home/u/state.json.unsupported に退避しました。"));
    EXPECT_EQ(CalendarServiceWarning::corruptData("/tmp/a b/state.json.corrupt").localizedDescription(),
              QStringLiteral("保存済みのデータを復元できなかったため、空の状態で開始しました。元のデータは "
                             "/tmp/a b/state.json.corrupt に退避しました。"));
    // Warnings compare equal by kind and path; two different kinds with the same path are unequal.
    EXPECT_EQ(CalendarServiceWarning::corruptData("x"), CalendarServiceWarning::corruptData("x"));
    EXPECT_FALSE(CalendarServiceWarning::corruptData("x") == CalendarServiceWarning::unsupportedVersion(0, "x"));
    EXPECT_EQ(CalendarServiceError().localizedDescription(), QStringLiteral("データを保存できませんでした。"));
}

// An event from 100 to 200 matches neither an interval that ends at 100 nor one that starts at
// 200, but it does match one starting at 199, so intervals that only touch do not match. An empty
// calendar set matches nothing, while nullopt matches any calendar. The third field, when false,
// excludes generated busy blocks.
TEST(CalendarEventQuery, MatchesCalendarsIntervalAndBusyBlocks)
{
    CalendarEvent event;
    event.calendarID = uuid(1);
    event.start = Date(100);
    event.end = Date(200);
    CalendarEvent block = event;
    block.isGeneratedBusyBlock = true;

    struct Case {
        const char *name;
        CalendarEventQuery query;
        bool matchesEvent;
        bool matchesBlock;
    };
    const Case cases[] = {
        {"everything", {std::nullopt, std::nullopt, true}, true, true},
        {"noBlocks", {std::nullopt, std::nullopt, false}, true, false},
        {"emptySet", {QSet<QUuid>{}, std::nullopt, true}, false, false},
        {"otherCalendar", {QSet<QUuid>{uuid(2)}, std::nullopt, true}, false, false},
        {"ownCalendar", {QSet<QUuid>{uuid(1)}, std::nullopt, true}, true, true},
        {"endsAtStart", {std::nullopt, DateInterval{Date(200), Date(300)}, true}, false, false},
        {"startsAtEnd", {std::nullopt, DateInterval{Date(0), Date(100)}, true}, false, false},
        {"overlaps", {std::nullopt, DateInterval{Date(199), Date(300)}, true}, true, true},
        {"inside", {std::nullopt, DateInterval{Date(120), Date(130)}, true}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.query.matches(event), c.matchesEvent);
        EXPECT_EQ(c.query.matches(block), c.matchesBlock);
    }
}

TEST(GoogleCalendarServiceError, OnlyPartialOperationsArePartialFailures)
{
    const GoogleMutationDestination d{uuid(1), uuid(2), uuid(3)};
    const auto partial = GoogleCalendarServiceError::partialOperation(GoogleMutationOperation::update, {d}, {d},
                                                                      GoogleMutationFailureCause::requestFailure);
    // Binding to the base reference checks partialOperation's result through the
    // GoogleMutationPartialFailure interface.
    const GoogleMutationPartialFailure &failure = partial;
    EXPECT_EQ(failure.operation(), GoogleMutationOperation::update);
    EXPECT_EQ(failure.remainingDestinations(), QList<GoogleMutationDestination>{d});
    EXPECT_EQ(failure.conflictingDestinations(), QList<GoogleMutationDestination>{d});
    EXPECT_EQ(partial.localizedDescription(),
              QStringLiteral("一部のカレンダーへの変更を完了できませんでした。残りの項目を再試行してください。"));

    // A partial sync carries no operation and no remaining destinations, only the IDs of the
    // calendars that failed.
    const auto sync = GoogleCalendarServiceError::partialSync(AppSnapshot::empty(), {uuid(1)}, {uuid(2)});
    EXPECT_FALSE(sync.operation().has_value());
    EXPECT_TRUE(sync.remainingDestinations().isEmpty());
    EXPECT_EQ(sync.failedCalendarIDs(), QList<QUuid>{uuid(2)});
    EXPECT_EQ(GoogleCalendarServiceError::accountNotFound().localizedDescription(),
              QStringLiteral("Googleアカウントを確認できませんでした。"));
    // itemCount is 1 for a failed calendar and the given count for skipped events.
    EXPECT_EQ(GoogleSyncWarning::calendarFailed(uuid(1)).itemCount(), 1);
    EXPECT_EQ(GoogleSyncWarning::skippedEvents(uuid(1), 4).itemCount(), 4);
}
