// A developer's tool: the real program window, signed in to a loopback fake cloud (dedicated-server
// mode), over a throwaway application folder with a seeded local calendar. It exists to look at
// the screens with realistic data (under xvfb-run) and to save screenshots; the program itself is
// started by scripts/run.
#include "DevShellAudio.h"
#include "DevShellCloudSeed.h"
#include "DevShellGoogle.h"
#include "DevShellDocuments.h"
#include "DevShellMeetingAI.h"
#include "DevShellMeetings.h"
#include "DevShellScript.h"
#include "DevShellSeed.h"
#include "DevShellSteps.h"
#include "DevShellMinutes.h"
#include "FakeCloudServer.h"
#include "FakeGoogle.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "App/SorvelApp.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/LocalCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Views/Report/TimeReportView.h"
#include "Support/AsyncSleep.h"
#include "Support/SorvelError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// The fake cloud takes this as its owner key and the sign-in coroutine connects with it;
// --no-sign-in and --serve-only users type it by hand.
const QString kOwnerKey = QStringLiteral("devshell-connection-key-0123456789");

// Maps a --section value to a navigation item; an unknown name gives nullopt, and main turns that
// into exit code 2.
std::optional<NavigationItem> navigationNamed(const QString &name)
{
    // Built on the first call; the keys are the names listed in the --section help text.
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

// The same lookup for --settings panes; names must match exactly, so "Tags" is rejected.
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

// Prints to stderr and ends the process with exit code 2 through std::exit, which does not run the
// destructors of main's local objects, such as the temporary data folder.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "sorvel_devshell: %s\n", qPrintable(message));
    std::exit(2);
}

} // namespace

// Parses options, starts the fake cloud and the other fakes and seeds the data folder. It then
// either only serves (--serve-only) or starts the real app and hangs the option-driven actions on
// its signals, coroutines and timers. All of these need the Qt event loop that exec starts at the
// end.
int main(int argc, char *argv[])
{
    // The program is Japanese; its screens are looked at in Tokyo time unless asked otherwise.
    if (!std::getenv("TZ"))
        setenv("TZ", "Asia/Tokyo", 1);
    // tzset makes the C library's local-time functions use the TZ set just above.
    tzset();
    // Also in a Japanese locale (weeks start on Sunday): under a bare X server the locale is C.
    if (!std::getenv("LC_ALL") && !std::getenv("LANG"))
        setenv("LANG", "ja_JP.UTF-8", 1);

    // The environment changes above come first, so they are already in place when QApplication is
    // built.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel"));
    // Organization and application names feed QSettings and the standard paths; the application
    // folder built below repeats these two names.
    QApplication::setApplicationName(QStringLiteral("app"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvel"));
    QApplication::setWindowIcon(SorvelApp::applicationIcon());
    // Keeps the event loop alive when windows close, so quitting goes through requestQuit, and
    // --serve-only can run with no window at all.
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
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed of the data (default 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption reportMonthsOption(
        QStringLiteral("report-months"),
        QStringLiteral("Seed a fixed working week over last month and this month instead, to check the time report "
                       "by hand: weekdays 09:30 全社朝会 30 min (no tag); Mon, Wed, Fri 10:00 設計レビュー 2 h (開発); "
                       "Tue, Thu 13:00 顧客打ち合わせ 90 min (営業); Wed 16:00 採用面接 1 h (採用)."));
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
    const QCommandLineOption sizeOption(
        QStringLiteral("size"),
        QStringLiteral("Window size WxH (default: the program's own, 1280x820 where the screen allows it)."),
        QStringLiteral("WxH"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the window (the front dialog or meeting window when one is open) "
                       "after --after-ms, then quit."),
        QStringLiteral("file"));
    const QCommandLineOption afterOption(QStringLiteral("after-ms"),
                                         QStringLiteral("Delay before the screenshot (default 2500)."),
                                         QStringLiteral("ms"), QStringLiteral("2500"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Play the user actions of the file once the workspace shows, "
                                                         "then quit: lines \"wait ms\", \"click x y\", \"dclick x y\", "
                                                         "\"drag x1 y1 x2 y2\", \"press x y\", \"move x y\", \"release x y\", \"type text\", \"key Return|Escape|...\", "
                                                         "\"shot file.png\" (window coordinates)."),
                                          QStringLiteral("file"));
    const QCommandLineOption reportRangeOption(QStringLiteral("report-range"),
                                               QStringLiteral("Period of the time report: week or month."),
                                               QStringLiteral("range"));
    const QCommandLineOption addRuleOption(
        QStringLiteral("add-rule"),
        QStringLiteral("Once loaded, add a rule \"title contains TEXT\" to the tag named TAG, through the store."),
        QStringLiteral("TAG=TEXT"));
    const QCommandLineOption addEventOption(
        QStringLiteral("add-event"),
        QStringLiteral("Then create an event in the first account's first calendar, through the store as the editor "
                       "saves it (auto-tagging included), and print its tag; with LINK as its meeting link."),
        QStringLiteral("TITLE@yyyy-MM-ddTHH:mm/MINUTES[/LINK]"));
    const QCommandLineOption aiSchedulesOption(
        QStringLiteral("ai-schedules"),
        QStringLiteral("Seed the fake cloud with AI schedules and runs (a daily one in New York across its "
                       "1 November 2026 clock change, a daily one in Tokyo with runs, a paused weekly one)."));
    const QCommandLineOption stepsOption(
        QStringLiteral("steps"),
        QStringLiteral("Comma-separated user actions, one every --step-ms once the window shows:\n")
            + DevShellSteps::help(),
        QStringLiteral("list"));
    const QCommandLineOption stepIntervalOption(QStringLiteral("step-ms"),
                                                QStringLiteral("Time between steps (default 1500)."),
                                                QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption shotsOption(
        QStringLiteral("shots"),
        QStringLiteral("Save a PNG of the whole screen (sheets included) into the folder before the first step "
                       "and after each one, then quit."),
        QStringLiteral("dir"));
    const QCommandLineOption googleOption(
        QStringLiteral("google"),
        QStringLiteral("Google on loopback: a google-oauth.json naming the fake client, the fake OAuth server and "
                       "Calendar API with seeded calendars, and a browser that follows the sign-in redirect at once. "
                       "The seeded local accounts cannot sign in there: use --events 0 for a clean look."));
    const QCommandLineOption googleEventsOption(
        QStringLiteral("google-events"),
        QStringLiteral("Events per seeded Google calendar (default 60)."), QStringLiteral("n"), QStringLiteral("60"));
    const QCommandLineOption googleConnectOption(
        QStringLiteral("google-connect"),
        QStringLiteral("With --google: connect the Google account as soon as the calendar has loaded, as the "
                       "account pane's connect button does."));
    const QCommandLineOption speechOption(
        QStringLiteral("speech"),
        QStringLiteral("Run the fake speech-to-text service, which answers any audio with Japanese transcript lines."));
    const QCommandLineOption serveOption(
        QStringLiteral("serve-only"),
        QStringLiteral("Run only the fakes and seed the data folder (--data), for the real program to use: start "
                       "it with XDG_DATA_HOME set to that folder and connect its sign-in view to the fake cloud's "
                       "address with the connection key \"devshell-connection-key-0123456789\"."));
    const QCommandLineOption soundOption(
        QStringLiteral("sound"),
        QStringLiteral("Capture from a private PulseAudio server (two null sinks) that keeps playing espeak-ng "
                       "speech into its output and its microphone."));
    // One call per feature, so that additions stay apart.
    parser.addOptions({dataOption, portOption, eventsOption, seedOption, noSignInOption, sectionOption,
                       settingsOption, dateOption, sizeOption, screenshotOption, afterOption});
    parser.addOptions({reportMonthsOption, reportRangeOption, addRuleOption, addEventOption});
    parser.addOptions({aiSchedulesOption, stepsOption, stepIntervalOption, shotsOption, scriptOption});
    parser.addOptions({googleOption, googleEventsOption, googleConnectOption});
    DevShellMeetingAI::addOptions(parser);
    DevShellMeetings::addOptions(parser);
    parser.addOptions({speechOption, soundOption, serveOption});
    DevShellDocuments::addOptions(parser);
    // process exits on --help or an unknown option, before any fake is started.
    parser.process(app);

    // The temporary folder lives until main returns, so without --data the seeded data goes with
    // it.
    std::optional<QTemporaryDir> temporary;
    QString data = parser.value(dataOption);
    if (data.isEmpty()) {
        temporary.emplace();
        if (!temporary->isValid())
            fail(QStringLiteral("cannot make a temporary folder"));
        data = temporary->path();
    }
    QDir().mkpath(data);
    // Made absolute after it has been created, because the path is printed for XDG_DATA_HOME and
    // given to the app.
    data = QFileInfo(data).absoluteFilePath();

    bool ok = false;
    const quint16 port = static_cast<quint16>(parser.value(portOption).toUInt(&ok));
    if (!ok)
        fail(QStringLiteral("--port takes a number"));
    const int eventCount = parser.value(eventsOption).toInt(&ok);
    // Zero is accepted and seeds nothing; a negative count is rejected.
    if (!ok || eventCount < 0)
        fail(QStringLiteral("--events takes a number"));
    const uint32_t seed = parser.value(seedOption).toUInt(&ok);
    if (!ok)
        fail(QStringLiteral("--seed takes a number"));
    // The split runs even without --size, but the list is checked and used only when the option is
    // set. "1280x820" gives 1280 and 820, while "1280x" gives an empty second part whose toInt is
    // 0 and fails.
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (parser.isSet(sizeOption) && (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0))
        fail(QStringLiteral("--size takes WxH"));
    std::optional<NavigationItem> section;
    // The assignment inside the condition both stores the parsed item and tests it.
    if (parser.isSet(sectionOption) && !(section = navigationNamed(parser.value(sectionOption))))
        fail(QStringLiteral("unknown --section"));
    std::optional<SettingsSection> settingsSection;
    if (parser.isSet(settingsOption) && !(settingsSection = settingsSectionNamed(parser.value(settingsOption))))
        fail(QStringLiteral("unknown --settings"));
    std::optional<QDate> day;
    if (parser.isSet(dateOption)) {
        day = QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"));
        // fromString gives an invalid date both for a wrong pattern and for an impossible day such
        // as a 30th of February.
        if (!day->isValid())
            fail(QStringLiteral("--date takes yyyy-MM-dd"));
    }

    QStringList script;
    // A script file that reads as empty is an error, not a no-op.
    if (parser.isSet(scriptOption) && (script = DevShellScript::read(parser.value(scriptOption))).isEmpty())
        fail(QStringLiteral("--script has no lines"));

    FakeCloudServer cloud(port);
    // Port 0 asks for any free port, so only a nonzero port that was not granted is an error.
    if (cloud.http().port() != port && port != 0)
        fail(QStringLiteral("port %1 is taken").arg(port));
    cloud.setOwnerKey(kOwnerKey);
    // Runs started now and device logins carry the real time; the fake user enters the device
    // code in the browser by the second link check after it is shown.
    cloud.setClock([] { return Date::now().timeIntervalSince1970(); });
    cloud.setDeviceLoginConfirmsAtCheck(2);
    DevShellMinutes::install(cloud);
    // The seed is built from the current local time, so its schedules and runs sit around now.
    if (parser.isSet(aiSchedulesOption)) {
        const DevShellCloudSeed::Cloud seeded = DevShellCloudSeed::aiSchedules(QDateTime::currentDateTime());
        for (const QByteArray &schedule : seeded.schedules)
            cloud.putSchedule(schedule);
        for (const QByteArray &run : seeded.runs)
            cloud.addRun(run);
    }
    // Set before any app object below is created.
    ServiceHosts::setCurrent(cloud.hosts());
    std::fprintf(stderr, "sorvel_devshell: fake cloud at %s, connection key \"%s\", data in %s\n",
                 qPrintable(cloud.endpoint()), qPrintable(kOwnerKey), qPrintable(data));

    // The audio fakes live in main's scope, so any service started here stays up until main
    // returns.
    DevShellAudio audio;
    if (parser.isSet(speechOption))
        audio.startSpeechService();
    // startSoundServer is called only with --sound, and a false result ends the program.
    if (parser.isSet(soundOption) && !audio.startSoundServer())
        fail(QStringLiteral("--sound needs pulseaudio, pactl, paplay and espeak-ng"));

    // Layout: <data>/<application folder>/users/<workspace id>/state.json, with the workspace id
    // derived from the cloud endpoint and the owner account, so the same port and data folder
    // reach the same calendar file again.
    const QString root = QDir(data).filePath(QStringLiteral("jp.sorvel.app"));
    const QString workspaceID = RIRavedStore::workspaceID(cloud.endpoint(), QStringLiteral("owner"));
    const QString calendarFile = QDir(root).filePath(QStringLiteral("users/%1/state.json").arg(workspaceID));
    DevShellDocuments::seed(parser, cloud, root, workspaceID);
    // An existing calendar file is never overwritten: a kept --data folder keeps its first seed,
    // and later --events or --seed values change nothing there. Meetings are seeded only on this
    // path too.
    if (eventCount > 0 && !QFileInfo::exists(calendarFile)) {
        LocalCalendarService service(calendarFile);
        try {
            const QDateTime now = QDateTime::currentDateTime();
            // --report-months replaces the random snapshot and uses --events only as the nonzero
            // condition above.
            const AppSnapshot seeded = parser.isSet(reportMonthsOption) ? DevShellSeed::reportMonths(seed, now)
                                                                        : DevShellSeed::snapshot(eventCount, seed, now);
            TestSupport::run(service.save(seeded));
            // Meetings are seeded from the same snapshot, seed and time as the calendar.
            DevShellMeetings::seed(parser, QDir(root).filePath(QStringLiteral("users/%1/meetings").arg(workspaceID)),
                                   seeded, seed, now);
        } catch (const SorvelError &error) {
            // Only SorvelError is caught here; the localized message is printed and the exit code
            // is 2.
            fail(QStringLiteral("seeding failed: ") + error.localizedDescription());
        }
        std::fprintf(stderr, "sorvel_devshell: seeded %s into %s\n",
                     parser.isSet(reportMonthsOption) ? "the report months" : qPrintable(QString::number(eventCount) + " events"),
                     qPrintable(calendarFile));
    }

    // Checked even without --google, so a bad value always ends the program.
    const int googleEvents = parser.value(googleEventsOption).toInt(&ok);
    if (!ok || googleEvents < 0)
        fail(QStringLiteral("--google-events takes a number"));
    std::optional<FakeGoogle> google;
    if (parser.isSet(googleOption)) {
        google.emplace();
        DevShellGoogle::seed(google->calendar(), googleEvents, seed, QDateTime::currentDateTime());
        // The client file naming the fake client goes into the application folder before the app
        // is started.
        google->writeClientFile(root);
        std::fprintf(stderr, "sorvel_devshell: fake Google OAuth at %s, Calendar API at %s\n",
                     qPrintable(google->oauth().http().baseUrl().toString()),
                     qPrintable(google->calendar().apiRoot().toString()));
    }

    // --serve-only stops here: the fakes and the seeded files stay up under the event loop, with
    // no app window.
    if (parser.isSet(serveOption)) {
        // A temporary folder would not be one the real program can be started on, so an explicit
        // --data is required.
        if (parser.value(dataOption).isEmpty())
            fail(QStringLiteral("--serve-only needs --data, the folder the program is started on"));
        std::fprintf(stderr,
                     "sorvel_devshell: serving; start the program with XDG_DATA_HOME=%s and connect it to %s with "
                     "the key \"%s\"\n",
                     qPrintable(data), qPrintable(cloud.endpoint()), qPrintable(kOwnerKey));
        return QApplication::exec();
    }

    SorvelApp::Options options;
    if (google)
        options.google = google->dependencies();
    // A fresh in-memory secret store on each run; the settings go to defaults.ini in the data
    // folder and survive between runs with --data.
    options.cloud.secrets = std::make_shared<InMemorySecretStore>();
    options.cloud.defaults =
        std::make_shared<QSettings>(QDir(data).filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    options.applicationFolder = root;
    SorvelApp sorvel(std::move(options));
    sorvel.start();
    if (parser.isSet(sizeOption))
        sorvel.mainWindow()->resize(size[0].toInt(), size[1].toInt());

    // Applies the navigation options once, when the workspace first shows.
    QObject::connect(&sorvel, &SorvelApp::currentWorkspaceChanged, &sorvel, [&, applied = false]() mutable {
        VevuraDezozerod *workspace = sorvel.currentWorkspace();
        // applied makes this run once even though the signal can fire again; a null workspace is
        // skipped without using up that one run.
        if (!workspace || applied)
            return;
        applied = true;
        SceneState &scene = workspace->sceneState();
        // The selected day is set at 09:00 local time.
        if (day)
            scene.setSelectedDate(Date::fromQDateTime(QDateTime(*day, QTime(9, 0))));
        if (settingsSection) {
            // The pane is chosen before navigating to settings; a --section given as well is
            // applied after it and wins.
            scene.setSettingsSection(*settingsSection);
            scene.selectNavigation(NavigationItem::settings);
        }
        if (section)
            scene.selectNavigation(*section);
        // Any value other than month, week included, leaves the report range as it is.
        if (parser.value(reportRangeOption) == QStringLiteral("month"))
            for (TimeReportView *report : sorvel.mainWindow()->findChildren<TimeReportView *>())
                report->setRange(ReportRange::month);
        DevShellMeetingAI::start(parser, *workspace, sorvel.mainWindow());
        DevShellMeetings::start(parser, *workspace);
        if (!script.isEmpty()) {
            // After the first frames, as a person would start.
            QTimer::singleShot(1500, &sorvel, [&sorvel, script] {
                // The callback quits the app once the whole script has been played.
                DevShellScript::play(sorvel.mainWindow(), script, [&sorvel] { sorvel.requestQuit(); });
            });
        }
    });

    // Scripted store actions, run once the workspace has loaded its calendar.
    std::optional<QCoro::Task<void>> actions;
    if (parser.isSet(addRuleOption) || parser.isSet(addEventOption)) {
        // The arguments are taken by value because the coroutine outlives this statement and keeps
        // its parameters in its own frame; the task is held in actions until main returns.
        actions.emplace([](SorvelApp &sorvel, QString rule, QString event) -> QCoro::Task<void> {
            // Polled every 20 ms until a workspace exists and its store has loaded.
            while (!sorvel.currentWorkspace() || !sorvel.currentWorkspace()->store().didLoad())
                co_await sleepFor(std::chrono::milliseconds(20));
            AppStore &store = sorvel.currentWorkspace()->store();
            if (!rule.isEmpty()) {
                // "Dev=review" gives tag Dev and text review; section(…, 1) keeps any later "=" as
                // part of the text.
                const QString tagName = rule.section(QLatin1Char('='), 0, 0);
                const QString text = rule.section(QLatin1Char('='), 1);
                // A copy: the store replaces its list while the update runs.
                const QList<Tag> tags = store.tags();
                // Every tag with that name gets the rule and is saved separately; when no tag
                // matches, nothing is printed.
                for (Tag tag : tags) {
                    if (tag.name != tagName)
                        continue;
                    tag.rules.append(TagRule{QUuid::createUuid(), TagRuleCondition::titleContains(text)});
                    const bool saved = co_await store.updateTag(tag);
                    std::fprintf(stderr, "sorvel_devshell: rule \"%s\" on %s: %s\n", qPrintable(text),
                                 qPrintable(tagName), saved ? "saved" : "not saved");
                }
            }
            if (!event.isEmpty()) {
                const QString title = event.section(QLatin1Char('@'), 0, 0);
                const QString when = event.section(QLatin1Char('@'), 1);
                // The first "/" field is the start and the second the minutes, and section(…, 2)
                // keeps the rest, so a link's own slashes survive; "@" cannot appear in the title.
                const QDateTime start = QDateTime::fromString(when.section(QLatin1Char('/'), 0, 0), Qt::ISODate);
                const int minutes = when.section(QLatin1Char('/'), 1, 1).toInt();
                const QString link = when.section(QLatin1Char('/'), 2);
                // The first calendar, in store order, that has an account ID.
                const auto calendar = std::find_if(store.calendars().cbegin(), store.calendars().cend(),
                                                   [](const CalendarSource &c) { return c.accountID.has_value(); });
                // A bad start, non-positive minutes or no account calendar ends the task after
                // printing the format; by then the rule part has already run.
                if (!start.isValid() || minutes <= 0 || calendar == store.calendars().cend()) {
                    std::fprintf(stderr, "sorvel_devshell: --add-event takes TITLE@yyyy-MM-ddTHH:mm/MINUTES[/LINK]\n");
                    co_return;
                }
                EventDraft draft;
                draft.title = title;
                draft.start = Date::fromQDateTime(start);
                // Minutes are turned into seconds: 90 gives an end 5400 s after the start.
                draft.end = draft.start.addingTimeInterval(60.0 * minutes);
                draft.calendarIDs = {calendar->id};
                if (!link.isEmpty())
                    draft.meetURL = QUrl(link);
                // The result is only a flag, so the tag is found below by matching title and start
                // among the store's events.
                const bool saved = co_await store.saveEvent(draft, std::nullopt);
                QString tagName = QStringLiteral("(none)");
                // When several events match, the tag of the last match wins; "(none)" stays when
                // no match has a known tag.
                for (const CalendarEvent &e : store.events())
                    if (e.title == title && e.start == draft.start)
                        for (const Tag &tag : store.tags())
                            if (e.tagID == tag.id)
                                tagName = tag.name;
                std::fprintf(stderr, "sorvel_devshell: event \"%s\" %s, tag %s\n", qPrintable(title),
                             saved ? "saved" : "not saved", qPrintable(tagName));
            }
        }(sorvel, parser.value(addRuleOption), parser.value(addEventOption)));
    }

    std::optional<QCoro::Task<void>> signIn;
    if (!parser.isSet(noSignInOption)) {
        // Waits until the app has started, then connects as owner unless a session already exists;
        // a failure is printed and nothing else happens.
        signIn.emplace([](SorvelApp &sorvel, QString endpoint) -> QCoro::Task<void> {
            while (!sorvel.hasStarted())
                co_await sleepFor(std::chrono::milliseconds(20));
            if (sorvel.riRaved().session())
                co_return;
            try {
                // The same owner key the fake cloud was given above.
                co_await sorvel.riRaved().connect(endpoint, kOwnerKey);
            } catch (const SorvelError &error) {
                std::fprintf(stderr, "sorvel_devshell: sign-in failed: %s\n", qPrintable(error.localizedDescription()));
            }
        }(sorvel, cloud.endpoint()));
    }

    // Connects the Google account once the workspace's calendar has loaded.
    std::optional<QCoro::Task<void>> googleConnect;
    if (google && parser.isSet(googleConnectOption)) {
        googleConnect.emplace([](SorvelApp &sorvel) -> QCoro::Task<void> {
            // The store refuses a connect while another Google action (the refresh at start) runs.
            for (;;) {
                VevuraDezozerod *workspace = sorvel.currentWorkspace();
                // Tried again every 50 ms until the call leaves a Google authentication pending,
                // so a connect the store refuses while it is busy is simply repeated.
                if (workspace && workspace->store().didLoad() && !workspace->store().isSyncing()) {
                    workspace->store().connectGoogleAccount();
                    if (workspace->store().isGoogleAuthenticationPending())
                        break;
                }
                co_await sleepFor(std::chrono::milliseconds(50));
            }
            std::fprintf(stderr, "sorvel_devshell: connecting the Google account\n");
        }(sorvel));
    }

    // This timer starts now, not when the workspace shows, so --after-ms counts from startup.
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QTimer::singleShot(parser.value(afterOption).toInt(), &sorvel, [&sorvel, file] {
            // Grabs the front window: an open dialog or meeting window when there is one,
            // otherwise the main window.
            if (!DevShellMeetingAI::frontWindow(sorvel.mainWindow())->grab().save(file))
                std::fprintf(stderr, "sorvel_devshell: cannot write %s\n", qPrintable(file));
            else
                std::fprintf(stderr, "sorvel_devshell: saved %s\n", qPrintable(file));
            sorvel.requestQuit();
        });
    }

    // The scripted steps start once the workspace shows, one every --step-ms; with --shots the
    // screen is saved before the first and after each, and the program quits after the last.
    const QStringList steps = parser.value(stepsOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString shots = parser.value(shotsOption);
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    // A non-numeric --step-ms gives 0, and a zero-interval timer fires on every pass of the event
    // loop.
    const int stepInterval = parser.value(stepIntervalOption).toInt();
    const auto shoot = [shots](int index, const QString &label) {
        if (shots.isEmpty())
            return;
        QString name = label;
        // Every character outside letters, digits, "_" and "-" becomes "_": step "open settings"
        // at index 3 is saved as 03-open_settings.png.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        const QString file = QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(index, 2, 10, QLatin1Char('0')).arg(name));
        // Window 0 is the whole screen, so sheets and separate windows show too.
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(file))
            std::fprintf(stderr, "sorvel_devshell: saved %s\n", qPrintable(file));
    };
    // With --shots and no steps, the timer still fires to save the start screen and then quits.
    if (!steps.isEmpty() || !shots.isEmpty()) {
        auto *timer = new QTimer(&sorvel);
        timer->setInterval(stepInterval);
        // Each tick saves the screen as the previous step left it, then takes the next step.
        QObject::connect(timer, &QTimer::timeout, &sorvel, [&sorvel, steps, shots, shoot, timer, index = 0]() mutable {
            // Ticks before the workspace shows are skipped without using up a step.
            if (!sorvel.currentWorkspace())
                return;
            // The shot at tick i shows what step i-1 left: steps a,b give 00-start, 01-a and 02-b
            // over three ticks, and the third tick stops the timer.
            shoot(index, index == 0 ? QStringLiteral("start") : steps[index - 1]);
            if (index == steps.size()) {
                timer->stop();
                // Without --shots the app keeps running after the last step.
                if (!shots.isEmpty())
                    sorvel.requestQuit();
                return;
            }
            std::fprintf(stderr, "sorvel_devshell: step %s\n", qPrintable(steps[index]));
            DevShellSteps::run(steps[index], sorvel);
            ++index;
        });
        timer->start();
    }

    // The timers, coroutines and signal handlers set up above run only once the event loop starts
    // here.
    return QApplication::exec();
}
