// A developer's tool: the real program window, signed in to a loopback fake cloud (dedicated-server
// mode), over a throwaway application folder with a seeded local calendar. It exists to look at
// the screens with realistic data (under xvfb-run) and to save screenshots; the program itself is
// started by scripts/run.
#include "DevShellSeed.h"
#include "FakeCloudServer.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "App/SorvelApp.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingRepository.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/AsyncSleep.h"
#include "Support/SorvelError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

const QString kOwnerKey = QStringLiteral("devshell-connection-key-0123456789");

std::optional<NavigationItem> navigationNamed(const QString &name)
{
    static const QHash<QString, NavigationItem> items = {
        {QStringLiteral("week"), NavigationItem::week},       {QStringLiteral("month"), NavigationItem::month},
        {QStringLiteral("search"), NavigationItem::search},   {QStringLiteral("report"), NavigationItem::report},
        {QStringLiteral("meetings"), NavigationItem::meetings}, {QStringLiteral("settings"), NavigationItem::settings},
    };
    const auto it = items.find(name);
    if (it == items.end())
        return std::nullopt;
    return *it;
}

std::optional<SettingsSection> settingsSectionNamed(const QString &name)
{
    static const QHash<QString, SettingsSection> sections = {
        {QStringLiteral("accounts"), SettingsSection::accounts},
        {QStringLiteral("tags"), SettingsSection::tags},
        {QStringLiteral("meetings"), SettingsSection::meetings},
        {QStringLiteral("meetingGuides"), SettingsSection::meetingGuides},
        {QStringLiteral("riRaved"), SettingsSection::riRaved},
    };
    const auto it = sections.find(name);
    if (it == sections.end())
        return std::nullopt;
    return *it;
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "sorvel_devshell: %s\n", qPrintable(message));
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    // The program is Japanese; its screens are looked at in Tokyo time unless asked otherwise.
    if (!std::getenv("TZ"))
        setenv("TZ", "Asia/Tokyo", 1);
    tzset();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel"));
    QApplication::setApplicationName(QStringLiteral("app"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvel"));
    QApplication::setWindowIcon(SorvelApp::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The real Sorvel window over loopback fakes, signed in, with a seeded calendar. Run under xvfb-run -a."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder for the application data; kept between runs "
                                                       "(default: a temporary folder removed at exit)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port of the fake cloud; the same port and data folder "
                                                       "give the same workspace (default 18437)."),
                                        QStringLiteral("port"), QStringLiteral("18437"));
    const QCommandLineOption eventsOption(QStringLiteral("events"),
                                          QStringLiteral("Events to seed when the workspace has no calendar file "
                                                         "yet (default 2000; 0 seeds nothing)."),
                                          QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption meetingsOption(QStringLiteral("meetings"),
                                            QStringLiteral("Meeting notes to seed from past linked events when "
                                                           "the workspace has none yet (default 12; 0 seeds "
                                                           "nothing). --section meetings selects the newest."),
                                            QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed of the data (default 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption noSignInOption(QStringLiteral("no-sign-in"),
                                            QStringLiteral("Show the sign-in view; the fake cloud accepts the "
                                                           "connection key \"devshell-connection-key-0123456789\" at its address."));
    const QCommandLineOption sectionOption(
        QStringLiteral("section"),
        QStringLiteral("Section to open: week, month, search, report, meetings, settings."), QStringLiteral("name"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Settings pane to open: accounts, tags, meetings, meetingGuides, riRaved."),
        QStringLiteral("name"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QStringLiteral("Selected day, yyyy-MM-dd."),
                                        QStringLiteral("day"));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Window size WxH (default 1280x820)."), QStringLiteral("WxH"),
                                        QStringLiteral("1280x820"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the window after --after-ms, then quit."), QStringLiteral("file"));
    const QCommandLineOption afterOption(QStringLiteral("after-ms"),
                                         QStringLiteral("Delay before the screenshot (default 2500)."),
                                         QStringLiteral("ms"), QStringLiteral("2500"));
    parser.addOptions({dataOption, portOption, eventsOption, meetingsOption, seedOption, noSignInOption, sectionOption,
                       settingsOption, dateOption, sizeOption, screenshotOption, afterOption});
    parser.process(app);

    std::optional<QTemporaryDir> temporary;
    QString data = parser.value(dataOption);
    if (data.isEmpty()) {
        temporary.emplace();
        if (!temporary->isValid())
            fail(QStringLiteral("cannot make a temporary folder"));
        data = temporary->path();
    }
    QDir().mkpath(data);
    data = QFileInfo(data).absoluteFilePath();

    bool ok = false;
    const quint16 port = static_cast<quint16>(parser.value(portOption).toUInt(&ok));
    if (!ok)
        fail(QStringLiteral("--port takes a number"));
    const int eventCount = parser.value(eventsOption).toInt(&ok);
    if (!ok || eventCount < 0)
        fail(QStringLiteral("--events takes a number"));
    const int meetingCount = parser.value(meetingsOption).toInt(&ok);
    if (!ok || meetingCount < 0)
        fail(QStringLiteral("--meetings takes a number"));
    const uint32_t seed = parser.value(seedOption).toUInt(&ok);
    if (!ok)
        fail(QStringLiteral("--seed takes a number"));
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0)
        fail(QStringLiteral("--size takes WxH"));
    std::optional<NavigationItem> section;
    if (parser.isSet(sectionOption) && !(section = navigationNamed(parser.value(sectionOption))))
        fail(QStringLiteral("unknown --section"));
    std::optional<SettingsSection> settingsSection;
    if (parser.isSet(settingsOption) && !(settingsSection = settingsSectionNamed(parser.value(settingsOption))))
        fail(QStringLiteral("unknown --settings"));
    std::optional<QDate> day;
    if (parser.isSet(dateOption)) {
        day = QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"));
        if (!day->isValid())
            fail(QStringLiteral("--date takes yyyy-MM-dd"));
    }

    FakeCloudServer cloud(port);
    if (cloud.http().port() != port && port != 0)
        fail(QStringLiteral("port %1 is taken").arg(port));
    cloud.setOwnerKey(kOwnerKey);
    ServiceHosts::setCurrent(cloud.hosts());
    std::fprintf(stderr, "sorvel_devshell: fake cloud at %s, connection key \"%s\", data in %s\n",
                 qPrintable(cloud.endpoint()), qPrintable(kOwnerKey), qPrintable(data));

    const QString root = QDir(data).filePath(QStringLiteral("jp.sorvel.app"));
    const QString workspaceID = RIRavedStore::workspaceID(cloud.endpoint(), QStringLiteral("owner"));
    const QString calendarFile = QDir(root).filePath(QStringLiteral("users/%1/state.json").arg(workspaceID));
    if (eventCount > 0 && !QFileInfo::exists(calendarFile)) {
        LocalCalendarService service(calendarFile);
        try {
            TestSupport::run(service.save(DevShellSeed::snapshot(eventCount, seed, QDateTime::currentDateTime())));
        } catch (const SorvelError &error) {
            fail(QStringLiteral("seeding failed: ") + error.localizedDescription());
        }
        std::fprintf(stderr, "sorvel_devshell: seeded %d events into %s\n", eventCount, qPrintable(calendarFile));
        const MeetingRepository meetings(QDir(root).filePath(QStringLiteral("users/%1/meetings").arg(workspaceID)));
        if (meetingCount > 0 && meetings.load().isEmpty()) {
            const AppSnapshot seeded = DevShellSeed::snapshot(eventCount, seed, QDateTime::currentDateTime());
            for (const MeetingRecord &record :
                 DevShellSeed::meetings(seeded, meetingCount, seed, QDateTime::currentDateTime()))
                meetings.save(record);
            std::fprintf(stderr, "sorvel_devshell: seeded meeting notes into %s\n", qPrintable(meetings.directory()));
        }
    }

    SorvelApp::Options options;
    options.cloud.secrets = std::make_shared<InMemorySecretStore>();
    options.cloud.defaults =
        std::make_shared<QSettings>(QDir(data).filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    options.applicationFolder = root;
    SorvelApp sorvel(std::move(options));
    sorvel.start();
    sorvel.mainWindow()->resize(size[0].toInt(), size[1].toInt());

    // Applies the navigation options once, when the workspace first shows.
    QObject::connect(&sorvel, &SorvelApp::currentWorkspaceChanged, &sorvel, [&, applied = false]() mutable {
        VevuraDezozerod *workspace = sorvel.currentWorkspace();
        if (!workspace || applied)
            return;
        applied = true;
        SceneState &scene = workspace->sceneState();
        if (day)
            scene.setSelectedDate(Date::fromQDateTime(QDateTime(*day, QTime(9, 0))));
        if (settingsSection) {
            scene.setSettingsSection(*settingsSection);
            scene.selectNavigation(NavigationItem::settings);
        }
        // The meetings page opens as the sidebar opens it: with a note selected.
        if (section == NavigationItem::meetings)
            workspace->meetings().showMeetings();
        else if (section)
            scene.selectNavigation(*section);
    });

    std::optional<QCoro::Task<void>> signIn;
    if (!parser.isSet(noSignInOption)) {
        signIn.emplace([](SorvelApp &sorvel, QString endpoint) -> QCoro::Task<void> {
            while (!sorvel.hasStarted())
                co_await sleepFor(std::chrono::milliseconds(20));
            if (sorvel.riRaved().session())
                co_return;
            try {
                co_await sorvel.riRaved().connect(endpoint, kOwnerKey);
            } catch (const SorvelError &error) {
                std::fprintf(stderr, "sorvel_devshell: sign-in failed: %s\n", qPrintable(error.localizedDescription()));
            }
        }(sorvel, cloud.endpoint()));
    }

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QTimer::singleShot(parser.value(afterOption).toInt(), &sorvel, [&sorvel, file] {
            if (!sorvel.mainWindow()->grab().save(file))
                std::fprintf(stderr, "sorvel_devshell: cannot write %s\n", qPrintable(file));
            else
                std::fprintf(stderr, "sorvel_devshell: saved %s\n", qPrintable(file));
            sorvel.requestQuit();
        });
    }

    return QApplication::exec();
}
