#include "AppStoreTestHarness.h"

#include "Services/LocalCalendarService.h"

#include <QTemporaryDir>

using TestSupport::run;

// The store over the real local back end on a temporary folder: what it saves survives a restart.
class AppStoreLocalTest : public AppStoreTestBase {
protected:
    QTemporaryDir folder;
    std::shared_ptr<LocalCalendarService> local;

    QString statePath() const { return folder.filePath(QStringLiteral("users/W/state.json")); }

    void restart()
    {
        store.reset();
        local.reset();
        local = std::make_shared<LocalCalendarService>(statePath());
        store = std::make_unique<AppStore>(local, nullptr, QString(), calendar, EventMutationEngine());
        run(store->load());
        ASSERT_TRUE(store->didLoad());
        ASSERT_EQ(store->lastError(), std::nullopt);
    }
};

TEST_F(AppStoreLocalTest, SavedGroupAndSettingsSurviveARestart)
{
    ASSERT_TRUE(folder.isValid());
    {
        LocalCalendarService first(statePath());
        run(first.save(seed()));
    }
    restart();
    EXPECT_EQ(store->snapshot(), seed());

    // A group in two calendars of two accounts, with its busy block in the third calendar that takes them.
    AppSnapshot withBlocks = seed();
    withBlocks.calendars[2].receivesBusyBlocks = true;
    {
        LocalCalendarService reset(statePath());
        run(reset.save(withBlocks));
    }
    restart();
    EventDraft draft;
    draft.title = QStringLiteral("合同会議");
    draft.start = at(15, 14);
    draft.end = at(15, 15, 30);
    draft.calendarIDs = {CA, CB};
    draft.location = QStringLiteral("本社 3F");
    ASSERT_TRUE(run(store->saveEvent(draft, std::nullopt)));
    const QUuid groupID = store->events().last().groupID;
    const QList<CalendarEvent> created = group(groupID);
    ASSERT_EQ(created.size(), 3);
    EXPECT_TRUE(created[2].isGeneratedBusyBlock);
    EXPECT_EQ(created[2].calendarID, CC);

    ASSERT_TRUE(run(store->moveEvent(created[1].id, DateInterval{at(16, 9), at(16, 10)})));
    ASSERT_TRUE(run(store->toggleCalendarVisibility(CB)));
    ASSERT_TRUE(run(store->deleteTag(Y)));
    ASSERT_TRUE(run(store->createStandaloneMeeting(QStringLiteral("1on1"), at(17, 9), at(17, 10))).has_value());
    const AppSnapshot before = store->snapshot();

    restart();
    EXPECT_EQ(store->snapshot(), before);
    const QList<CalendarEvent> reloaded = group(groupID);
    ASSERT_EQ(reloaded.size(), 3);
    for (const CalendarEvent &copy : reloaded) {
        SCOPED_TRACE(copy.calendarID.toString().toStdString());
        EXPECT_EQ(copy.start, at(16, 9));
        EXPECT_EQ(copy.end, at(16, 10));
    }
    EXPECT_EQ(reloaded[0].location, QStringLiteral("本社 3F"));
    EXPECT_FALSE(store->calendars()[1].isVisible);
    EXPECT_EQ(store->calendars().last(), CalendarSource::sorvel());
}
