// Start with a restored session: from starting the program to the week painted with its events,
// over a generated account folder of 1, 2,000 and 100,000 events (GeneratedCalendar, moved so
// that the shown week, the current one, lies amid them). The moment is the program's own start
// log line "week painted".
//
// Floor, measured in the same iterations: a process that shows an empty window (until its first
// paint) and then loads the same calendar file with LocalCalendarService alone. "ratio" is the
// median of goal / floor per iteration.
//
// Each measurement is a process of its own: this program started again in one of the child modes
// below (the launcher of the real application object, with an in-memory keyring and a defaults
// file naming the endpoint). The parent serves the loopback fake cloud that the restored session
// is checked against. The children run offscreen unless QT_QPA_PLATFORM says otherwise (under
// xvfb-run: QT_QPA_PLATFORM=xcb).
//
// On the way, the medians of the moments the start log gives: "workspace_ms" (the restored
// session's workspace built) and "loaded_ms" (the calendar loaded into the app store).
//
// The application child also reports its UI thread's steps: a 1 ms timer notes the thread's CPU
// time between two ticks from the first turn of the event loop to the painted week
// ("longest_step_ms", the worst iteration), and the CPU time the thread spent before that first
// turn ("before_loop_ms": loading the program, the application object, the window and the
// sign-in page).

#include "BenchSupport.h"
#include "FakeCloudServer.h"
#include "GeneratedCalendar.h"

#include "AI/RIRavedStore.h"
#include "App/SorvelApp.h"
#include "App/StartWarmUp.h"
#include "App/VevuraDezozerod.h"
#include "Platform/InMemorySecretStore.h"
#include "Services/LocalCalendarService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>


namespace {

const char *const kAppChild = "--start-app-child";
const char *const kFloorChild = "--start-floor-child";
const QString kOwnerKey = QStringLiteral("bench-connection-key-0123456789");
const QByteArray kPainted = "week painted";
const QByteArray kFloorLoaded = "floor loaded";
const QByteArray kWorkspaceBuilt = "workspace built";
const QByteArray kCalendarLoaded = "calendar loaded";

// The UI thread's CPU time between two ticks of a 1 ms timer, the longest so far, and what the
// thread had spent before the first tick.
class StepProbe {
public:
    StepProbe()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(1);
    }

    void tick()
    {
        const double now = BenchSupport::threadCpuMilliseconds();
        if (m_last < 0)
            m_beforeLoop = now;
        else
            m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    // The line the parent reads.
    void report()
    {
        tick();
        std::fprintf(stderr, "steps: %.3f %.3f\n", m_beforeLoop, m_longest);
        std::fflush(stderr);
    }

private:
    QTimer m_timer;
    double m_last = -1;
    double m_beforeLoop = 0;
    double m_longest = 0;
};

StepProbe *probe = nullptr;

void prepareChild()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Every line to the parent; the painted week ends the run at once, as the parent has all it needs.
void forwardLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = message.toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    if (line.startsWith(kPainted)) {
        probe->report();
        std::_Exit(0);
    }
}

// argv: mode, application folder, defaults file, endpoint.
int appChild(int argc, char **argv)
{
    StartWarmUp::beforeApplication();
    prepareChild();
    QApplication app(argc, argv);
    StartWarmUp::afterApplication();
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel"));
    QApplication::setApplicationName(QStringLiteral("app"));
    QApplication::setQuitOnLastWindowClosed(false);
    StepProbe steps;
    probe = &steps;
    qInstallMessageHandler(forwardLog);
    QLoggingCategory::setFilterRules(QStringLiteral("jp.sorvel.app.start.info=true"));

    const QString endpoint = QString::fromLocal8Bit(argv[4]);
    auto secrets = std::make_shared<InMemorySecretStore>();
    QCoro::waitFor(secrets->write(RIRavedStore::kKeychainService, endpoint, kOwnerKey.toUtf8()));
    SorvelApp::Options options;
    options.cloud.secrets = secrets;
    options.cloud.defaults = std::make_shared<QSettings>(QString::fromLocal8Bit(argv[3]), QSettings::IniFormat);
    options.applicationFolder = QString::fromLocal8Bit(argv[2]);
    options.showsTrayIcon = false;
    SorvelApp sorvel(std::move(options));
    sorvel.start();
    return QApplication::exec();
}

class PaintedWindow final : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

// argv: mode, calendar file.
int floorChild(int argc, char **argv)
{
    prepareChild();
    QApplication app(argc, argv);
    StepProbe steps;
    probe = &steps;
    PaintedWindow window;
    window.resize(1280, 820);
    window.show();
    while (!window.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LocalCalendarService service(QString::fromLocal8Bit(argv[2]));
    const CalendarLoadResult loaded = QCoro::waitFor(service.load());
    std::fprintf(stderr, "%s: %lld events\n", kFloorLoaded.constData(), static_cast<long long>(loaded.snapshot.events.size()));
    steps.report();
    std::_Exit(0);
}

// The generated calendar with every event moved by whole days, so that the median event falls on
// today (with one event, that event): the week the program opens on holds events.
AppSnapshot aroundToday(int count)
{
    const GeneratedCalendar::Generated &generated = GeneratedCalendar::generated(count);
    AppSnapshot snapshot = generated.snapshot;
    QList<Date> starts;
    for (const CalendarEvent &event : std::as_const(snapshot.events))
        starts.append(event.start);
    std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
    const QDate median = generated.calendar.localDateTime(starts[starts.size() / 2]).date();
    const QDate today = generated.calendar.localDateTime(Date::now()).date();
    const double shift = 86400.0 * static_cast<double>(median.daysTo(today));
    for (CalendarEvent &event : snapshot.events) {
        event.start = event.start.addingTimeInterval(shift);
        event.end = event.end.addingTimeInterval(shift);
    }
    return snapshot;
}

// The application folder and defaults of one computer where the owner of the fake cloud's
// dedicated server was signed in, with a calendar of `count` events.
struct Account {
    QTemporaryDir dir;
    FakeCloudServer cloud;
    QString root;
    QString defaults;
    QString calendarFile;

    explicit Account(int count)
    {
        cloud.setOwnerKey(kOwnerKey);
        root = dir.filePath(QStringLiteral("jp.sorvel.app"));
        defaults = dir.filePath(QStringLiteral("defaults.ini"));
        const QString workspace = RIRavedStore::workspaceID(cloud.endpoint(), QStringLiteral("owner"));
        calendarFile = VevuraDezozerod::calendarFile(root, workspace);
        {
            LocalCalendarService service(calendarFile);
            QCoro::waitFor(service.save(aroundToday(count)));
        }
        const QString connection = QStringLiteral("6F1C2A58-3D4B-4E5F-8A9B-0C1D2E3F4A5B");
        QSettings settings(defaults, QSettings::IniFormat);
        settings.setValue(QStringLiteral("riRavedEndpoint"), cloud.endpoint());
        settings.setValue(QStringLiteral("riRavedConnectionID"), connection);
        settings.setValue(QStringLiteral("riRavedConnectionID.") + workspace, connection);
        settings.setValue(QStringLiteral("sorvelAuthKind"), QStringLiteral("owner"));
        settings.sync();
    }
};

Account &account(int count)
{
    static std::map<int, std::unique_ptr<Account>> accounts;
    auto &slot = accounts[count];
    if (!slot)
        slot = std::make_unique<Account>(count);
    return *slot;
}

struct ChildRun {
    // From starting the process to the first line that begins with each text.
    std::map<QByteArray, double> momentsMs;
    double beforeLoopMs = 0;
    double longestStepMs = 0;

    // Negative when the line never came.
    double at(const QByteArray &text) const
    {
        const auto found = momentsMs.find(text);
        return found == momentsMs.end() ? -1 : found->second;
    }
};

// Starts this program in a child mode and waits, serving the fake cloud meanwhile, until it ends.
ChildRun runChild(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program's own setting: Japan and Japanese, as the generated calendar assumes.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    process.setProcessEnvironment(environment);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    ChildRun run;
    QElapsedTimer clock;
    QByteArray pending;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const qsizetype colon = line.indexOf(':');
            const QByteArray text = colon < 0 ? line : line.left(colon);
            if (!run.momentsMs.contains(text))
                run.momentsMs[text] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (line.startsWith("steps: ")) {
                const QList<QByteArray> parts = line.mid(7).split(' ');
                if (parts.size() == 2) {
                    run.beforeLoopMs = parts[0].toDouble();
                    run.longestStepMs = parts[1].toDouble();
                }
            }
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    clock.start();
    process.start();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return run;
}

void BM_StartToWeekPainted(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Account &folder = account(count);
    const QStringList app = {QString::fromLatin1(kAppChild), folder.root, folder.defaults, folder.cloud.endpoint()};
    const QStringList floor = {QString::fromLatin1(kFloorChild), folder.calendarFile};
    std::vector<double> goals, floors, ratios, workspaces, loads;
    double worstStep = 0, beforeLoop = 0;
    for (auto _ : state) {
        const ChildRun bare = runChild(floor);
        const ChildRun started = runChild(app);
        const double floorMs = bare.at(kFloorLoaded);
        const double goalMs = started.at(kPainted);
        if (floorMs < 0 || goalMs < 0) {
            state.SkipWithError("a child did not report");
            return;
        }
        goals.push_back(goalMs);
        floors.push_back(floorMs);
        ratios.push_back(goalMs / floorMs);
        workspaces.push_back(started.at(kWorkspaceBuilt));
        loads.push_back(started.at(kCalendarLoaded));
        worstStep = std::max(worstStep, started.longestStepMs);
        beforeLoop = std::max(beforeLoop, started.beforeLoopMs);
        state.SetIterationTime(goalMs / 1000.0);
    }
    using BenchSupport::median;
    state.counters["goal_ms"] = median(goals);
    state.counters["floor_ms"] = median(floors);
    state.counters["ratio"] = median(ratios);
    state.counters["workspace_ms"] = median(workspaces);
    state.counters["loaded_ms"] = median(loads);
    state.counters["longest_step_ms"] = worstStep;
    state.counters["before_loop_ms"] = beforeLoop;
}
BENCHMARK(BM_StartToWeekPainted)
    ->Arg(1)
    ->Arg(2'000)
    ->Arg(100'000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], kAppChild) == 0)
        return appChild(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], kFloorChild) == 0)
        return floorChild(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
