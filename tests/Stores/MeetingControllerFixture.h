#pragma once

#include "CalendarFixtures.h"
#include "FakeCalendarService.h"
#include "FakeCloudServer.h"
#include "FakeMeetingAssistant.h"
#include "FakeMeetingCapture.h"
#include "ManualClock.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingRecord.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Platform/SystemSleepNotifier.h"
#include "Services/MeetingRepository.h"
#include "Stores/AppStore.h"
#include "Stores/EventMutationEngine.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A meeting controller over real files in a temporary folder, an app store on the in-memory
// calendar back end, fake capture and support, a manual clock and settings in a temporary file.
// The calendar: a connected work account A with calendar CA, and the built-in calendar. The cloud
// (a loopback fake with a signed-in client) is made on request.
class MeetingControllerFixture : public ::testing::Test {
protected:
    static inline const QUuid A = Fixtures::id(1);
    static inline const QUuid CA = Fixtures::id(11);

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        defaults = std::make_shared<QSettings>(temp.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        AppSnapshot snapshot;
        snapshot.accounts = {Fixtures::account(A, AccountKind::work)};
        snapshot.calendars = {Fixtures::calendar(CA, A), CalendarSource::sorvel()};
        service->stored = snapshot;
        resetStore();
    }

    // A new app store over the back end's current state, loaded on first use (make()).
    void resetStore()
    {
        store = std::make_unique<AppStore>(
            service, nullptr, temp.filePath(QStringLiteral("google-oauth.json")), calendar, EventMutationEngine());
    }

    void TearDown() override
    {
        controller.reset();
        if (cloudServer)
            ServiceHosts::reset();
    }

    // A cloud client signed in to the loopback fake, whose session offers the capabilities.
    void signIn(
        const QStringList &capabilities = {QStringLiteral("managed-openai"), QStringLiteral("managed-deepgram")})
    {
        cloudServer = std::make_unique<FakeCloudServer>();
        cloudServer->addUser(
            QStringLiteral("a@example.com"), QStringLiteral("password1"), QStringLiteral("user-1"), capabilities);
        ServiceHosts::setCurrent(cloudServer->hosts());
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = defaults;
        deps.cacheDirectory = temp.filePath(QStringLiteral("app"));
        cloud = std::make_unique<RIRavedStore>(std::move(deps));
        TestSupport::run(cloud->signIn(QStringLiteral("a@example.com"), QStringLiteral("password1")));
        ASSERT_TRUE(cloud->session());
    }

    MeetingController &make(bool loadHistory = true)
    {
        controller.reset();
        TestSupport::run(store->load());
        controller = std::make_unique<MeetingController>(dependencies());
        if (loadHistory)
            controller->reloadHistory();
        return *controller;
    }

    // What make() gives a controller; the store must be loaded.
    MeetingController::Dependencies dependencies()
    {
        MeetingController::Dependencies deps;
        deps.riRaved = cloud.get();
        deps.store = store.get();
        deps.sceneState = &sceneState;
        deps.meetingsFolder = folder();
        deps.transcriber = transcriber ? transcriber : capture;
        deps.assistant = assisting ? assisting : assistant;
        deps.defaults = defaults;
        deps.now = clock.nowFunction();
        deps.sleep = clock.sleepFunction();
        deps.openURL = [this](const QUrl &url) {
            opened.append(url);
            return openSucceeds;
        };
        deps.chooseExportFile = [this] { return exportPath; };
        deps.calendar = [this] { return calendar; };
        deps.sleepNotifier = &sleepNotifier;
        if (!threadedWrites)
            deps.writer = [](std::function<bool()> write) { return QtFuture::makeReadyFuture(write()); };
        if (reader)
            deps.reader = reader;
        else if (!threadedReads)
            deps.reader = [](std::function<bool()> load) { return QtFuture::makeReadyFuture(load()); };
        return deps;
    }

    QString folder() const { return temp.filePath(QStringLiteral("users/ws/meetings")); }
    QList<MeetingRecord> stored() const { return MeetingRepository(folder()).load(); }

    // A meeting on the work calendar with a link, starting at the given offset from now.
    CalendarEvent meeting(int n, double startOffset = -10, double length = 1800) const
    {
        CalendarEvent e = Fixtures::event(Fixtures::id(100 + n), Fixtures::id(200 + n), CA,
            clock.now().addingTimeInterval(startOffset), clock.now().addingTimeInterval(startOffset + length),
            QStringLiteral("会議%1").arg(n));
        e.meetURL = QUrl(QStringLiteral("https://meet.example.com/%1").arg(n));
        return e;
    }

    // Puts events into the calendar back end, for the store to load (it loads once).
    void addEvents(const QList<CalendarEvent> &events)
    {
        EXPECT_FALSE(store->didLoad()) << "add events before the store is loaded";
        service->stored.events += events;
    }

    // A meeting of the built-in calendar, created through the store as a meeting started on the
    // spot is.
    CalendarEvent createLocalEvent(const QString &title, double length = 1)
    {
        TestSupport::run(store->load());
        const std::optional<CalendarEvent> created = TestSupport::run(
            store->createStandaloneMeeting(title, clock.now(), clock.now().addingTimeInterval(length)));
        EXPECT_TRUE(created);
        return created.value_or(CalendarEvent {});
    }

    // A record of the event, saved, and the history reloaded.
    MeetingRecord storeRecord(const CalendarEvent &event, const std::function<void(MeetingRecord &)> &change = {})
    {
        MeetingRecord r(event);
        if (change)
            change(r);
        MeetingRepository(folder()).save(r);
        if (controller)
            controller->reloadHistory();
        return r;
    }

    const MeetingRecord &recordOf(const QUuid &id) const
    {
        const MeetingRecord *r = controller->record(id);
        EXPECT_TRUE(r);
        static const MeetingRecord none;
        return r ? *r : none;
    }

    // Lets pending work run until the condition holds.
    static bool settleUntil(const std::function<bool()> &condition)
    {
        return TestSupport::spinUntil(condition, std::chrono::seconds(10));
    }

    QTemporaryDir temp;
    CalendarContext calendar = Fixtures::tokyo();
    ManualClock clock {Date(700000000)};
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    SceneState sceneState {Date(700000000)};
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<FakeMeetingCapture> capture = std::make_shared<FakeMeetingCapture>();
    // Given to the controller in place of the fake capture when set.
    std::shared_ptr<MeetingCapturing> transcriber;
    std::shared_ptr<FakeMeetingAssistant> assistant = std::make_shared<FakeMeetingAssistant>();
    // Given to the controller in place of the fake assistant when set.
    std::shared_ptr<MeetingAssisting> assisting;
    SystemSleepNotifier sleepNotifier {SystemSleepNotifier::Source::none};
    std::unique_ptr<FakeCloudServer> cloudServer;
    std::unique_ptr<RIRavedStore> cloud;
    QList<QUrl> opened;
    bool openSucceeds = true;
    // Records are written on the controller's writer thread (else at once, on the test's thread).
    bool threadedWrites = false;
    // Runs the history loads when set (else they run at once, on the test's thread, unless
    // threadedReads asks for the controller's own reader).
    std::function<QFuture<bool>(std::function<bool()>)> reader;
    bool threadedReads = false;
    std::optional<QString> exportPath;
    std::unique_ptr<MeetingController> controller;
};
