// Outside text of any length on the UI thread. Anyone who can invite the user chooses an event's
// title; the views must open as fast for a title of any length as for a short one.
//
// Inputs (the event's title, or its notes where named so):
//   plain       1 MB of plain words
//   combining   "a" and 20,000 combining accents (one character of 40 KB)
//   bidi        100,000 bidirectional controls
//   notesLines  notes of 60,000 units in short lines, which the editor holds whole (Editor only)
//   notesParagraph  notes of about 9,800 units in one paragraph, which the editor holds whole and
//               editable; its notes box lays out a paragraph whole, so this one costs the editor
//               more than the goal (Editor only)
//
// Every iteration opens the same view for a short title (the floor) and for the input (the goal),
// one after the other, each in a workspace of its own, and reports the medians and the median of
// goal / floor ("ratio"; the goal is 1.5 at most):
//   Popover      the week view's event detail popover, from the selection of the event's chip to
//                the popover's pixels
//   Editor       the event editor sheet for the event, built, laid out and painted (its fields hold
//                the whole text, or a start of one they cannot lay out quickly, read-only)
//   MeetingPage  the meetings page of the event's meeting note (sidebar with the meeting history
//                and the meeting page with its header), built, laid out and painted at 1280 × 820;
//                second argument 1: a meeting of the built-in calendar, whose title is a text field

#include "BenchSupport.h"
#include "FakeCalendarService.h"
#include "MeetingBenchStandIns.h"
#include "Services/MeetingRepository.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/TimeGridLayout.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "Views/EventSheets/CalendarViewContext.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/EventSheets/EventEditorView.h"
#include "Views/Meeting/MeetingView.h"
#include "Views/Shell/SidebarView.h"
#include "WidgetBenchmarkMain.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using BenchSupport::Timings;

enum class Input { plain, combining, bidi, plainNotes, notesLines, notesParagraph };

const char *const kInputNames[] = {"plain", "combining", "bidi", "plainNotes", "notesLines", "notesParagraph"};

bool isNotes(Input input)
{
    return input == Input::plainNotes || input == Input::notesLines || input == Input::notesParagraph;
}

const QString kShortTitle = QStringLiteral("週次定例ミーティング");
const QString kShortNotes = QStringLiteral("議題: 今週の優先事項\nPlease bring the Q3 numbers.");

QString longText(Input input)
{
    switch (input) {
    case Input::plain:
    case Input::plainNotes: {
        const QString words = QStringLiteral("quarterly planning review with the whole team ");
        return words.repeated(1'000'000 / words.size() + 1).left(1'000'000);
    }
    case Input::notesLines: {
        const QString line = QStringLiteral("・quarterly planning review: 第3四半期の数字を全員で確認する\n");
        return line.repeated(60'000 / line.size());
    }
    case Input::notesParagraph:
        return QStringLiteral("議事録の転記 ").repeated(1'400) + QStringLiteral("【末尾の秘密】");
    case Input::combining:
        return QStringLiteral("a") + QString(20'000, QChar(0x0301));
    case Input::bidi: {
        // Embeddings, overrides, isolates and marks, opened and never closed.
        const char16_t controls[] = {0x202B, 0x202E, 0x2067, 0x202A, 0x202D, 0x2066, 0x2068, 0x200F, 0x200E};
        QString text;
        text.reserve(100'000);
        for (int i = 0; i < 100'000; ++i)
            text.append(QChar(controls[i % std::size(controls)]));
        return text;
    }
    }
    return {};
}

const CalendarContext &tokyo()
{
    static const CalendarContext calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    return calendar;
}

// Wednesday 3 June 2026, 10:00 to 11:00.
Date meetingStart()
{
    return tokyo().date(QDate(2026, 6, 3), QTime(10, 0));
}

QUuid fixedID(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// An invitation in a Google calendar (or an event of the built-in one): place, notes, guests and a
// meeting link, as they come.
AppSnapshot calendarWith(const QString &title, const QString &notes, bool builtIn = false)
{
    AppSnapshot s = AppSnapshot::empty();
    Account account;
    account.id = fixedID(1);
    account.name = QStringLiteral("仕事");
    account.email = QStringLiteral("me@example.com");
    account.isConnected = true;
    CalendarSource work;
    work.id = fixedID(2);
    work.accountID = account.id;
    work.name = QStringLiteral("仕事");
    work.colorHex = QStringLiteral("#3366CC");
    work.googleCalendarID = QStringLiteral("me@example.com");
    s.accounts = {account};
    s.calendars = {CalendarSource::sorvel(), work};
    CalendarEvent e;
    e.id = fixedID(3);
    e.groupID = fixedID(4);
    e.calendarID = builtIn ? CalendarSource::sorvel().id : work.id;
    e.title = title;
    e.start = meetingStart();
    e.end = e.start.addingTimeInterval(3600);
    e.location = QStringLiteral("東京本社 12F 会議室 A");
    e.notes = notes;
    e.meetURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    for (int g = 0; g < 2; ++g) {
        Guest guest;
        guest.id = fixedID(10 + g);
        guest.name = QStringLiteral("参加者 %1").arg(g + 1);
        guest.email = g == 0 ? account.email : QStringLiteral("guest@example.com");
        e.guests.append(guest);
    }
    e.notifications = {10};
    s.events = {e};
    return s;
}

double millisecondsSince(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Lets every pending event run, deferred deletions included.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Opens the view in the floor's workspace and in the goal's, once each before measuring.
template <typename Workspace, typename Open>
void compare(benchmark::State &state, Workspace &floor, Workspace &goal, const Open &open)
{
    open(floor);
    open(goal);
    Timings timings;
    for (auto _ : state) {
        const double floorMs = open(floor);
        const double goalMs = open(goal);
        timings.add(goalMs, floorMs);
        state.SetIterationTime(goalMs / 1000);
    }
    BenchSupport::report(state, timings);
}

// A loaded store with the one event, and the week view that shows it, in a window.
struct CalendarWorkspace {
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    std::unique_ptr<SceneState> sceneState;
    std::unique_ptr<WeekCalendarView> view;

    CalendarWorkspace(const QString &title, const QString &notes)
    {
        service->stored = calendarWith(title, notes);
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/nonexistent/google-oauth.json"), tokyo());
        sceneState = std::make_unique<SceneState>(meetingStart());
        BenchSupport::await(store->load());
        const Date now = meetingStart().addingTimeInterval(-3600);
        view = std::make_unique<WeekCalendarView>(*store, *sceneState,
            CalendarViewContext {[] { return tokyo(); }, [now] { return now; }});
        view->resize(1056, 760);
        view->show();
        QCoreApplication::processEvents();
    }

    // Selects the event's chip, as a click does, and waits for the popover's pixels.
    double openPopover()
    {
        const TimeGridBlock &block = view->timeGrid()->blocks().constFirst();
        const EventPopoverAnchor anchor {
            block.layout.id(), EventPopoverAnchor::Surface::weekTimed(block.day, block.layout.lane)};
        QElapsedTimer timer;
        timer.start();
        sceneState->selectEvent(anchor, store->events());
        while (!view->popover()->isOpen())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QPixmap pixels = view->popover()->window()->grab();
        benchmark::DoNotOptimize(pixels.cacheKey());
        const double ms = millisecondsSince(timer);
        // Closed again, and its widgets gone, before anything else is measured.
        sceneState->setSelectedEventID(std::nullopt);
        sceneState->setSelectedEventAnchor(std::nullopt);
        while (view->popover()->isOpen())
            QCoreApplication::processEvents();
        settle();
        return ms;
    }
};

void BM_Popover(benchmark::State &state)
{
    const auto input = static_cast<Input>(state.range(0));
    const bool inNotes = isNotes(input);
    const QString text = longText(input);
    CalendarWorkspace floor(kShortTitle, kShortNotes);
    CalendarWorkspace goal(inNotes ? kShortTitle : text, inNotes ? text : kShortNotes);
    compare(state, floor, goal, [](CalendarWorkspace &w) { return w.openPopover(); });
    state.SetLabel(kInputNames[state.range(0)]);
}

double openEditor(CalendarWorkspace &workspace)
{
    QElapsedTimer timer;
    timer.start();
    EventEditorView editor(*workspace.store, *workspace.sceneState,
        EditorPresentation::edit(workspace.store->events().constFirst().id),
        CalendarViewContext {[] { return tokyo(); }, [] { return meetingStart(); }});
    editor.show();
    QCoreApplication::processEvents();
    const QPixmap pixels = editor.grab();
    benchmark::DoNotOptimize(pixels.cacheKey());
    const double ms = millisecondsSince(timer);
    editor.hide();
    settle();
    return ms;
}

void BM_Editor(benchmark::State &state)
{
    const auto input = static_cast<Input>(state.range(0));
    const bool inNotes = isNotes(input);
    const QString text = longText(input);
    CalendarWorkspace floor(kShortTitle, kShortNotes);
    CalendarWorkspace goal(inNotes ? kShortTitle : text, inNotes ? text : kShortNotes);
    compare(state, floor, goal, openEditor);
    state.SetLabel(kInputNames[state.range(0)]);
}

// The meeting note of the event in its own folder, with a controller over it, and the meetings
// page (sidebar and meeting page) built afresh as the window does when the section opens.
struct MeetingWorkspace {
    QTemporaryDir dir;
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    std::unique_ptr<SceneState> sceneState;
    std::unique_ptr<MeetingController> controller;
    std::shared_ptr<QSettings> scene;

    MeetingWorkspace(const QString &title, bool builtIn)
    {
        service->stored = calendarWith(title, QString(), builtIn);
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/nonexistent/google-oauth.json"), tokyo());
        sceneState = std::make_unique<SceneState>(meetingStart());
        BenchSupport::await(store->load());
        MeetingRecord record(store->events().constFirst());
        record.notes = QStringLiteral("・見積もりの前提を共有する\n・導入時期は7月を目標\n");
        const QString folder = dir.filePath(QStringLiteral("meetings"));
        MeetingRepository(folder).save(record);
        MeetingController::Dependencies deps;
        deps.store = store.get();
        deps.sceneState = sceneState.get();
        deps.meetingsFolder = folder;
        deps.transcriber = std::make_shared<BenchSupport::NoCapture>();
        deps.assistant = std::make_shared<BenchSupport::NoAssistance>();
        controller = std::make_unique<MeetingController>(std::move(deps));
        // The history loads in the background; the page is timed with the note in it.
        controller->reloadHistory();
        BenchSupport::await(controller->historyLoading());
        if (!controller->record(record.id))
            qFatal("the meeting history did not load");
        controller->setSelectedID(record.id);
        sceneState->selectNavigation(NavigationItem::meetings);
        scene = std::make_shared<QSettings>(dir.filePath(QStringLiteral("scene.ini")), QSettings::IniFormat);
    }

    double openPage()
    {
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *sidebar = new SidebarView(*store, *sceneState, controller.get(), &window);
        sidebar->setFixedWidth(224);
        row->addWidget(sidebar);
        row->addWidget(new MeetingView(*controller, nullptr, nullptr, scene, &window), 1);
        window.resize(1280, 820);
        window.show();
        QCoreApplication::processEvents();
        const QPixmap pixels = window.grab();
        benchmark::DoNotOptimize(pixels.cacheKey());
        const double ms = millisecondsSince(timer);
        window.hide();
        settle();
        return ms;
    }
};

void BM_MeetingPage(benchmark::State &state)
{
    const auto input = static_cast<Input>(state.range(0));
    const bool builtIn = state.range(1) != 0;
    MeetingWorkspace floor(kShortTitle, builtIn);
    MeetingWorkspace goal(longText(input), builtIn);
    compare(state, floor, goal, [](MeetingWorkspace &w) { return w.openPage(); });
    state.SetLabel(std::string(kInputNames[state.range(0)]) + (builtIn ? ", title field" : ""));
}

} // namespace

BENCHMARK(BM_Popover)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_Editor)
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_MeetingPage)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

SORVEL_WIDGET_BENCHMARK_MAIN()
