// The AI schedule strip, detail and editor as a user drives them, against the loopback fake cloud.
#include "FakeCalendarService.h"
#include "Stores/CalendarFixtures.h"
#include "Views/Parts/CloudViewFixture.h"
#include "Views/Parts/SorvelStyle.h"
#include "Views/Parts/TextFitting.h"

#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/DateCodec.h"
#include "Support/UuidText.h"
#include "Views/AISchedules/AICalendarStrip.h"
#include "Views/AISchedules/AIScheduleDetailModel.h"
#include "Views/AISchedules/AIScheduleDetailView.h"
#include "Views/AISchedules/AIScheduleEditorView.h"
#include "Views/Calendar/MonthCalendarView.h"
#include "Views/Parts/ViewEnvironment.h"
#include "Views/Settings/RIRavedSettingsView.h"
#include "Views/Settings/WorkspaceSettingsView.h"
#include "Views/Shell/ContentView.h"
#include "Views/Shell/ToolbarModel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Parses an ISO 8601 instant; bad text records a failure and yields a default Date so the test
// carries on.
Date at(const char *iso)
{
    const auto date = DateCodec::parseISO8601(std::string_view(iso));
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

// Days and tile labels are computed in Tokyo time with the ja_JP locale.
const CalendarContext kTokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
// Dereferenced without a check, which holds because the text is in the exact form UuidText::parse
// accepts.
const QUuid kScheduleID = *UuidText::parse(std::string_view("6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D"));

// Every day at 10:30 in New York, from 1 March 2026 (00:30 on 2 March in Tokyo).
AISchedule newYorkMornings()
{
    AISchedule s;
    s.id = kScheduleID;
    s.title = QStringLiteral("米国市場の朝のまとめ");
    s.prompt = QStringLiteral("前日の米国市場の動きを3行でまとめてください。");
    s.firstRun = at("2026-03-01T15:30:00Z");
    s.timeZoneID = QStringLiteral("America/New_York");
    // Daily, so each day of the strip's week gets a run, while the New York clock change moves
    // which Tokyo day a run lands on.
    s.recurrence = EventRecurrence::daily;
    return s;
}

QList<QAbstractButton *> tiles(const QWidget &strip)
{
    // Tiles come back in child order, which tileNames and the index-based clicks below rely on.
    return strip.findChildren<QAbstractButton *>(QStringLiteral("aiOccurrenceTile"));
}

QStringList tileNames(const QWidget &strip)
{
    QStringList names;
    for (QAbstractButton *tile : tiles(strip))
        names.append(tile->accessibleName());
    return names;
}

// A workspace over an in-memory calendar back end.
struct Workspace {
    // The fake back end is shared with the store, so the events stored below are what load reads.
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    SceneState sceneState{Date(700000000)};

    explicit Workspace(QList<CalendarEvent> events = {})
    {
        service->stored = AppSnapshot::empty();
        // The calendar is added only when there are events, which belong to the
        // CalendarSource::sorvel calendar.
        if (!events.isEmpty())
            service->stored.calendars = {CalendarSource::sorvel()};
        service->stored.events = std::move(events);
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/tmp/google-oauth.json"));
        // The store is loaded to the end before any view reads it.
        TestSupport::run(store->load());
    }
};

} // namespace

class AIScheduleFlow : public CloudViewFixture {
protected:
    // The week of 8 March 2026 in Tokyo, with the strip's clock on 1 March.
    std::unique_ptr<AICalendarStrip> makeStrip(SceneState &sceneState, bool compact = false)
    {
        // The strip starts with no days; setDays, called after the calendar and clock are set,
        // fills it.
        auto strip = std::make_unique<AICalendarStrip>(*cloud, &sceneState, QList<Date>{}, compact);
        strip->setCalendar(kTokyo);
        strip->setClock([] { return Date::fromSecondsSince1970(1772323200); });
        // daysInWeek gives the seven Tokyo days of the week holding 8 March, Sunday 8 to Saturday
        // 14.
        strip->setDays(CalendarMath::daysInWeek(at("2026-03-08T03:00:00Z"), kTokyo));
        strip->resize(1000, 200);
        strip->show();
        // Processing events lets the strip lay out its columns and tiles before the test measures
        // them.
        QApplication::processEvents();
        return strip;
    }
};

// 10:30 in New York is 15:30Z under EST but 14:30Z under EDT, which begins on Sunday 8 March, so
// Tokyo's Sunday gets two tiles and the week shows eight tiles over seven days.
TEST_F(AIScheduleFlow, StripPlacesEachOccurrenceOnItsLocalDayAcrossTheDaylightSavingChange)
{
    connectServer();
    seed(newYorkMornings());
    SceneState sceneState(at("2026-03-08T03:00:00Z"));
    auto strip = makeStrip(sceneState);

    // Sunday 8 March holds Saturday's 10:30 EST (00:30) and Sunday's 10:30 EDT (23:30).
    EXPECT_EQ(tileNames(*strip), QStringList({
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/08 0:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/08 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/09 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/10 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/11 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/12 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/13 23:30"),
                                     QStringLiteral("AI Schedule、米国市場の朝のまとめ、2026/03/14 23:30"),
                                 }));
    const auto columns = strip->findChildren<QScrollArea *>(QStringLiteral("aiStripDay"));
    ASSERT_EQ(columns.size(), 7);
    // A day's column holds its tiles whole (at least 50 points each) up to 110 points.
    EXPECT_EQ(columns[0]->height(), 110) << "two runs of two-line titles reach the limit";
    const QList<QAbstractButton *> monday = tiles(*columns[1]);
    ASSERT_EQ(monday.size(), 1);
    // With one tile the column is the tile plus 6 points, but never under 50.
    EXPECT_EQ(columns[1]->height(), std::max(50, monday[0]->height() + 6)) << "one run: its tile whole";
    EXPECT_EQ(columns[0]->width(), columns[6]->width()) << "days share the width equally";
    auto *leading = strip->findChild<QWidget *>(QStringLiteral("aiStripLeadingColumn"));
    ASSERT_TRUE(leading);
    // The leading column takes a fixed 60 points beside the days.
    EXPECT_EQ(leading->width(), 60);

    // A calendar view gets its strip from the window's environment, and none outside a window.
    QWidget window;
    ViewEnvironment environment;
    environment.cloud = cloud.get();
    ViewEnvironment::install(&window, environment);
    auto *view = new QWidget(&window);
    // forView reaches the cloud through the environment installed on an ancestor window and places
    // the strip as a child of the view.
    AICalendarStrip *placed = AICalendarStrip::forView(view, sceneState, strip->days(), false);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->parentWidget(), view);
    QWidget outside;
    // With no environment above the widget, forView returns null and the view gets no strip.
    EXPECT_FALSE(AICalendarStrip::forView(&outside, sceneState, strip->days(), false));

    // A compact strip of one day has no leading column and lower columns.
    SceneState other(at("2026-03-08T03:00:00Z"));
    // Compact with a single day, as in a month cell.
    AICalendarStrip compact(*cloud, &other, {at("2026-03-08T03:00:00Z")}, true);
    compact.setCalendar(kTokyo);
    compact.resize(140, 100);
    compact.show();
    QApplication::processEvents();
    EXPECT_FALSE(compact.findChild<QWidget *>(QStringLiteral("aiStripLeadingColumn")));
    // A compact column is 58 points high for its one tile.
    EXPECT_EQ(compact.findChild<QScrollArea *>(QStringLiteral("aiStripDay"))->height(), 58);
}

TEST_F(AIScheduleFlow, StripColumnsShowTheirTilesWholeOrScrollThem)
{
    connectServer();
    AISchedule schedule = newYorkMornings();
    schedule.title = QStringLiteral("米国市場の朝のまとめと、前日に発表された主要な経済指標および決算の要点");
    seed(schedule);
    SceneState sceneState(at("2026-03-08T03:00:00Z"));
    // Sunday holds two runs, every other day one; a title takes two lines in the week, one in a
    // month cell.
    const struct {
        const char *name;
        bool compact;
        int days;
        // Sunday holds two runs, each with a title long enough to wrap.
        int width;
    } cases[] = {
        {"weekInTheSmallestWindow", false, 7, TextFitting::kSmallestDetail.width()},
        {"monthCellInTheSmallestWindow", true, 1, TextFitting::kSmallestDetail.width() / 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *strip = new AICalendarStrip(*cloud, &sceneState, {}, c.compact, &host);
        strip->setCalendar(kTokyo);
        strip->setClock([] { return Date::fromSecondsSince1970(1772323200); });
        // mid keeps the first c.days days, so the month case shows only Sunday and its two runs.
        strip->setDays(CalendarMath::daysInWeek(at("2026-03-08T03:00:00Z"), kTokyo).mid(0, c.days));
        layout->addWidget(strip);
        layout->addStretch(1);
        // The host is shown at the given size, then faults lists what TextFitting finds wrong in
        // it, which must be nothing.
        TextFitting::show(&host, QSize(c.width, 300));
        const QStringList faults = TextFitting::faults(&host);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        const auto columns = strip->findChildren<QScrollArea *>(QStringLiteral("aiStripDay"));
        ASSERT_EQ(columns.size(), c.days);
        EXPECT_EQ(columns[0]->height(), c.compact ? 58 : 110) << "two runs reach the limit";
        // What lies beyond the cap stays reachable through the column's vertical scroll bar.
        EXPECT_TRUE(columns[0]->verticalScrollBar()->isVisible());
    }
}

TEST_F(AIScheduleFlow, ScrollBarsAreThinIndicatorsOverTheContentWithoutArrows)
{
    connectServer();
    AISchedule schedule = newYorkMornings();
    schedule.title = QStringLiteral("米国市場の朝のまとめと、前日に発表された主要な経済指標および決算の要点");
    seed(schedule);
    // The application's style, as the program installs it, for this test only.
    const QString previousStyle = QApplication::style()->name();
    SorvelStyle::install();
    // The scope guard restores the recorded style even when an ASSERT returns early, so later
    // tests keep their style.
    const auto restore = qScopeGuard([&previousStyle] { QApplication::setStyle(QStyleFactory::create(previousStyle)); });

    // A month cell's strip whose Sunday holds two runs in its 58 points, and the cloud pane in a
    // window too low for it.
    SceneState sceneState(at("2026-03-08T03:00:00Z"));
    QWidget cell;
    auto *layout = new QVBoxLayout(&cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *strip = new AICalendarStrip(*cloud, &sceneState, {}, true, &cell);
    strip->setCalendar(kTokyo);
    strip->setClock([] { return Date::fromSecondsSince1970(1772323200); });
    strip->setDays(CalendarMath::daysInWeek(at("2026-03-08T03:00:00Z"), kTokyo).mid(0, 1));
    layout->addWidget(strip);
    layout->addStretch(1);
    // A seventh of the smallest detail width and 120 high, the size of one month cell.
    TextFitting::show(&cell, QSize(TextFitting::kSmallestDetail.width() / 7, 120));
    // The link handler does nothing; the pane is only measured here.
    RIRavedSettingsView pane(*cloud, [](const QUrl &) {});
    // 240 points is too low for the pane, so its scroll area must scroll.
    TextFitting::show(&pane, QSize(TextFitting::kSmallestDetail.width(), 240));

    const struct {
        const char *name;
        QAbstractScrollArea *area;
    } cases[] = {
        {"monthCellStrip", strip->findChild<QScrollArea *>(QStringLiteral("aiStripDay"))},
        {"cloudSettingsPane", pane.findChild<QScrollArea *>()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.area);
        QScrollBar *bar = c.area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the content scrolls";
        EXPECT_TRUE(bar->isVisible());
        // The option copies the bar's own state so the style answers for this bar as it is drawn.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->value();
        // SH_ScrollBar_Transient asks whether the bar shows only while in use.
        EXPECT_TRUE(bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, bar));
        // Empty rectangles for the add-line and sub-line controls mean the bar draws no arrows.
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar).isEmpty());
        // A viewport as wide as the contents rectangle means no width is set aside for the bar.
        EXPECT_EQ(c.area->viewport()->width(), c.area->contentsRect().width()) << "the bar lies over the content";

        // A bar that faded out is hidden; pointing at its scroll area shows it again.
        bar->hide();
        // A synthetic enter event at the area's top-left stands for the pointer arriving and is
        // sent straight to the area.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), c.area->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(c.area, &enter);
        EXPECT_TRUE(bar->isVisible());
    }
}

TEST_F(AIScheduleFlow, MonthCellsHoldTheirRunsChipsAndCountWhole)
{
    connectServer();
    seed(newYorkMornings());
    // Five events on Tuesday 10 March: three chips and "+2件" under the day's run.
    QList<CalendarEvent> events;
    // Each event starts an hour after the last, 01:00Z to 05:00Z, so 10:00 to 14:30 on the same
    // Tokyo Tuesday with their half-hour ends.
    for (int n = 0; n < 5; ++n)
        events.append(Fixtures::event(Fixtures::id(n + 1), Fixtures::id(n + 11), CalendarSource::sorvel().id,
                                      at("2026-03-10T01:00:00Z").addingTimeInterval(3600.0 * n),
                                      at("2026-03-10T01:30:00Z").addingTimeInterval(3600.0 * n),
                                      QStringLiteral("四半期ビジネスレビュー")));
    Workspace workspace(events);
    workspace.sceneState.setSelectedDate(at("2026-03-10T03:00:00Z"));
    QWidget window;
    ViewEnvironment environment;
    environment.cloud = cloud.get();
    ViewEnvironment::install(&window, environment);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    const Date now = at("2026-03-01T00:00:00Z");
    // The view reads the calendar and the clock through CalendarViewContext's two functions, fixed
    // here to Tokyo and 1 March.
    layout->addWidget(new MonthCalendarView(*workspace.store, workspace.sceneState,
                                            CalendarViewContext{[] { return kTokyo; }, [now] { return now; }}, &window));
    // At the smallest detail size each cell must hold its run, three chips and the count without a
    // fault.
    TextFitting::show(&window, TextFitting::kSmallestDetail);
    const QStringList faults = TextFitting::faults(&window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(AIScheduleFlow, DetailRunsPausesAndDeletesTheScheduleAndTheStripFollows)
{
    connectServer();
    seed(newYorkMornings());
    SceneState sceneState(at("2026-03-08T03:00:00Z"));
    auto strip = makeStrip(sceneState);

    // The tapped occurrence: Sunday 23:30 in Tokyo. The fake cloud's runs start at that instant.
    const Date occurrence = at("2026-03-08T14:30:00Z");
    // The fake cloud's clock is pinned to the tapped occurrence, so a run started now carries that
    // instant and is matched to that tile.
    fake.setClock([occurrence] { return occurrence.timeIntervalSince1970(); });
    // Tile 1 is Sunday's second tile, the 23:30 occurrence.
    tiles(*strip)[1]->click();
    ASSERT_TRUE(strip->selected());
    EXPECT_EQ(strip->selected()->date, occurrence);
    AIScheduleDetailView *detail = strip->detail();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(child<QLabel>(*detail, QStringLiteral("titleLabel"))->text(), QStringLiteral("米国市場の朝のまとめ"));
    EXPECT_EQ(child<QLabel>(*detail, QStringLiteral("scheduleLine"))->text(), QStringLiteral("毎日 · America/New_York"));
    EXPECT_TRUE(child<QLabel>(*detail, QStringLiteral("noRunsLabel")));
    EXPECT_EQ(child<QLabel>(*detail, QStringLiteral("promptLabel"))->text(), newYorkMornings().prompt);

    // Before any run the earlier tile reads 待機中.
    EXPECT_EQ(tiles(*strip)[0]->accessibleDescription(), QStringLiteral("待機中"));

    // Run now: the run appears in the history and on the occurrence's tile.
    child<QPushButton>(*detail, QStringLiteral("runNowButton"))->click();
    // Checked straight after the click, before the event loop sends the request, while the model
    // is still working.
    EXPECT_FALSE(child<QWidget>(*detail, QStringLiteral("actionRow"))->isEnabled()) << "busy while it runs";
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !detail->model()->working(); }));
    // The run header may appear after working ends, so it is waited for separately.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return child<QLabel>(*detail, QStringLiteral("runHeader")); }));
    EXPECT_TRUE(child<QLabel>(*detail, QStringLiteral("runHeader"))->text().endsWith(QStringLiteral(" · 実行待ち")));
    EXPECT_FALSE(child<QLabel>(*detail, QStringLiteral("noRunsLabel")));
    EXPECT_TRUE(child<QWidget>(*detail, QStringLiteral("actionRow"))->isEnabled());

    // Pause: saved to the cloud; the button offers to resume; tiles without a run say so.
    auto *pause = child<QPushButton>(*detail, QStringLiteral("pauseButton"));
    EXPECT_EQ(pause->text(), QStringLiteral("一時停止"));
    pause->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return pause->text() == QStringLiteral("再開"); }));
    ASSERT_EQ(fake.schedules().size(), 1);
    // fake.schedules() holds the JSON bodies the fake stored, so the pause must appear there as
    // isPaused true.
    EXPECT_TRUE(fake.schedules().first().contains("\"isPaused\":true"));
    QApplication::processEvents();
    const auto shown = tiles(*strip);
    ASSERT_EQ(shown.size(), 8);
    // Tiles with no run take the paused state; only tile 1 carries the run started above.
    EXPECT_EQ(shown[0]->accessibleDescription(), QStringLiteral("一時停止"));
    EXPECT_EQ(shown[1]->accessibleDescription(), QStringLiteral("実行待ち")) << "the run matched to the occurrence";
    EXPECT_EQ(shown[2]->accessibleDescription(), QStringLiteral("一時停止"));

    // Closing clears the selection; the same tile opens the detail again.
    child<QPushButton>(*detail, QStringLiteral("closeButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(strip->selected());
    tiles(*strip)[1]->click();
    // Reopening builds a new detail, so the pointer is fetched again.
    detail = strip->detail();
    ASSERT_TRUE(detail);

    // Delete asks first; a confirmed delete closes the sheet and empties the strip.
    child<QPushButton>(*detail, QStringLiteral("deleteButton"))->click();
    // Delete first opens a message box; only its confirm button deletes.
    auto *confirm = child<QPushButton>(*detail, QStringLiteral("confirmDeleteButton"));
    ASSERT_TRUE(confirm);
    auto *box = child<QMessageBox>(*detail, QStringLiteral("deleteConfirmation"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("以降の定期実行を停止します。すでに実行中の処理は完了まで続きます。"));
    confirm->click();
    // The wait covers the round trip to the fake before the detail closes.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !strip->detail(); }));
    EXPECT_FALSE(strip->selected());
    EXPECT_TRUE(fake.schedules().isEmpty());
    QApplication::processEvents();
    // The refreshed state holds no schedule, so no tiles remain.
    EXPECT_TRUE(tiles(*strip).isEmpty());
}

TEST_F(AIScheduleFlow, DetailShowsAFailedActionUntilTheNextOneStarts)
{
    connectServer();
    seed(newYorkMornings());
    // Opened with no occurrence date, so the date line stays hidden.
    AIScheduleDetailView detail(*cloud, nullptr, kScheduleID, std::nullopt);
    detail.show();
    EXPECT_FALSE(child<QLabel>(detail, QStringLiteral("occurrenceLabel"))->isVisibleTo(&detail))
        << "no occurrence date, no date line";

    // The next POST to /v1/run gets a 500 whose error text becomes the message.
    fake.http().enqueue("POST", QStringLiteral("/v1/run"),
                        FakeHttpServer::Reply::json(500, R"({"error":"実行枠を使い切りました。"})"));
    auto *runNow = child<QPushButton>(detail, QStringLiteral("runNowButton"));
    auto *message = child<QLabel>(detail, QStringLiteral("messageLabel"));
    runNow->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !detail.model()->working(); }));
    EXPECT_TRUE(message->isVisibleTo(&detail));
    EXPECT_EQ(message->text(), QStringLiteral("実行枠を使い切りました。"));

    runNow->click();
    // Checked straight after the click: the message is cleared when the action starts, not when it
    // ends.
    EXPECT_FALSE(message->isVisibleTo(&detail)) << "a new action clears the old failure at its start";
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !detail.model()->working(); }));
    // The second run succeeds, so no message is left.
    EXPECT_FALSE(detail.model()->message());

    // A schedule that is gone leaves the header alone.
    fake.http().enqueue("GET", QStringLiteral("/v1/state"), FakeHttpServer::Reply::json(200, R"({"schedules":[],"runs":[]})"));
    // Refreshing with an empty schedule list removes this schedule from the cloud state.
    TestSupport::run(cloud->refresh());
    // Without its schedule the header falls back to the plain title and the content is hidden.
    EXPECT_EQ(child<QLabel>(detail, QStringLiteral("titleLabel"))->text(), QStringLiteral("AI Schedule"));
    EXPECT_FALSE(child<QWidget>(detail, QStringLiteral("scheduleContent"))->isVisibleTo(&detail));
}

TEST_F(AIScheduleFlow, EditorFromTheDetailSavesTheChangedScheduleUnderItsId)
{
    connectServer();
    seed(newYorkMornings());
    AIScheduleDetailView detail(*cloud, nullptr, kScheduleID, at("2026-03-08T14:30:00Z"));
    detail.show();
    detail.edit();
    AIScheduleEditorView *editor = detail.editor();
    ASSERT_TRUE(editor);
    auto *picker = child<QDateTimeEdit>(*editor, QStringLiteral("firstRunPicker"));
    // The picker shows the first run as wall-clock time in the schedule's zone, carried in a UTC
    // QDateTime so no local zone shifts it: 15:30Z shows as 10:30.
    EXPECT_EQ(picker->dateTime(), QDateTime(QDate(2026, 3, 1), QTime(10, 30), Qt::UTC)) << "New York's clocks";

    // Moving the picker to 09:00 means 09:00 in New York.
    picker->setDateTime(QDateTime(QDate(2026, 3, 9), QTime(9, 0), Qt::UTC));
    child<QLineEdit>(*editor, QStringLiteral("titleField"))->setText(QStringLiteral("米国市場のまとめ"));
    // The recurrence at index 2 is saved as weekly.
    child<QComboBox>(*editor, QStringLiteral("recurrencePicker"))->setCurrentIndex(2);
    child<QPushButton>(*editor, QStringLiteral("saveButton"))->click();
    // Saving closes the editor, so the wait ends when the detail no longer holds one.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !detail.editor(); }));

    ASSERT_EQ(cloud->state().schedules.size(), 1);
    const AISchedule saved = cloud->state().schedules.first();
    EXPECT_EQ(saved.id, kScheduleID);
    EXPECT_EQ(saved.title, QStringLiteral("米国市場のまとめ"));
    EXPECT_EQ(saved.recurrence, EventRecurrence::weekly);
    // 9 March is after the clock change, so 09:00 in New York is under EDT, UTC−4, giving 13:00Z.
    EXPECT_EQ(saved.firstRun, at("2026-03-09T13:00:00Z"));
    // The detail shows the saved title and recurrence without a reload.
    EXPECT_EQ(child<QLabel>(detail, QStringLiteral("titleLabel"))->text(), QStringLiteral("米国市場のまとめ"));
    EXPECT_EQ(child<QLabel>(detail, QStringLiteral("scheduleLine"))->text(), QStringLiteral("毎週 · America/New_York"));
}

TEST_F(AIScheduleFlow, EditorOpenedFromTheDetailCoversIt)
{
    connectServer();
    seed(newYorkMornings());
    QWidget window;
    window.resize(1280, 820);
    window.show();
    auto *detail = new AIScheduleDetailView(*cloud, nullptr, kScheduleID, at("2026-03-08T14:30:00Z"), &window);
    detail->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail));
    detail->edit();
    AIScheduleEditorView *editor = detail->editor();
    ASSERT_TRUE(editor);
    // Both sheets must be exposed before their frames are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // Nothing of the sheet below, its close button included, shows beside the editor.
    EXPECT_TRUE(editor->frameGeometry().contains(detail->frameGeometry()))
        << "editor " << editor->frameGeometry().width() << "x" << editor->frameGeometry().height() << " at "
        << editor->x() << "," << editor->y() << ", detail " << detail->frameGeometry().width() << "x"
        << detail->frameGeometry().height() << " at " << detail->x() << "," << detail->y();
}

TEST_F(AIScheduleFlow, CreateMenuProposesAScheduleAndTheEditorSavesIt)
{
    connectServer();
    Workspace workspace;
    workspace.sceneState.setSelectedDate(at("2030-06-12T03:00:00Z"));
    QWidget window;
    ViewEnvironment environment;
    environment.cloud = cloud.get();
    ViewEnvironment::install(&window, environment);
    auto *content = new ContentView(*workspace.store, workspace.sceneState, &window);
    window.resize(1280, 800);
    window.show();

    // The toolbar's create button carries a menu with two items.
    auto *create = content->toolbar()->findChild<QToolButton *>(QStringLiteral("create"));
    QStringList items;
    for (QAction *action : create->menu()->actions())
        items.append(action->text());
    EXPECT_EQ(items, QStringList({QStringLiteral("予定・タスク"), QStringLiteral("AI Schedule")}));
    // Triggering the action by its object name opens the editor without a mouse.
    create->menu()->findChild<QAction *>(QStringLiteral("newAISchedule"))->trigger();
    AIScheduleEditorView *editor = content->aiScheduleEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->size(), QSize(600, 640));

    const AISchedule proposed = editor->form()->schedule();
    // The proposal uses the machine's current calendar context, not kTokyo, so the expected first
    // run is built the same way: 09:00 on the selected 12 June 2030.
    const CalendarContext calendar = CalendarContext::current();
    EXPECT_EQ(proposed.firstRun, calendar.date(QDate(2030, 6, 12), QTime(9, 0)));
    EXPECT_EQ(proposed.timeZoneID, QString::fromUtf8(calendar.timeZone.id()));
    EXPECT_EQ(proposed.recurrence, EventRecurrence::daily);
    // Connected before the editor opened, so the sign-in notice stays hidden.
    EXPECT_FALSE(child<QWidget>(*editor, QStringLiteral("sessionNotice"))->isVisibleTo(editor));
    auto *message = child<QLabel>(*editor, QStringLiteral("messageLabel"));
    auto *save = child<QPushButton>(*editor, QStringLiteral("saveButton"));
    // Validation reports one problem at a time: the title first, then the prompt once a title is
    // typed.
    EXPECT_EQ(message->text(), QStringLiteral("タイトルを入力してください"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(child<QComboBox>(*editor, QStringLiteral("recurrencePicker"))->currentText(), QStringLiteral("毎日"));

    child<QLineEdit>(*editor, QStringLiteral("titleField"))->setText(QStringLiteral("朝のニュースをまとめる"));
    EXPECT_EQ(message->text(), QStringLiteral("AIへの指示を入力してください"));
    child<QPlainTextEdit>(*editor, QStringLiteral("promptEditor"))->setPlainText(QStringLiteral("主要なニュースを5件"));
    EXPECT_TRUE(message->text().isEmpty());
    ASSERT_TRUE(save->isEnabled());

    save->click();
    // While saving, the button reads 保存中… and both buttons are disabled.
    EXPECT_EQ(save->text(), QStringLiteral("保存中…"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*editor, QStringLiteral("cancelButton"))->isEnabled());
    // reject has no effect while saving, so the sheet cannot be dismissed mid-save.
    editor->reject();
    EXPECT_TRUE(editor->isVisible()) << "the sheet stays while it saves";

    // The editor closes itself once the save completes.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !content->aiScheduleEditor(); }));
    ASSERT_EQ(cloud->state().schedules.size(), 1);
    AISchedule expected = proposed;
    expected.title = QStringLiteral("朝のニュースをまとめる");
    expected.prompt = QStringLiteral("主要なニュースを5件");
    // The saved schedule equals the proposal with only the typed title and prompt changed.
    EXPECT_EQ(cloud->state().schedules.first(), expected);
}

TEST_F(AIScheduleFlow, EditorShowsAFailedSaveAndKeepsTheEntries)
{
    connectServer();
    AISchedule draft = newYorkMornings();
    int attempts = 0;
    // The save function throws on its first step; co_return only makes the lambda a coroutine.
    AIScheduleEditorView editor(cloud.get(), nullptr, draft, [&attempts](AISchedule) -> QCoro::Task<void> {
        ++attempts;
        throw CloudError(QStringLiteral("保存できませんでした。"));
        co_return;
    });
    editor.show();
    auto *save = child<QPushButton>(editor, QStringLiteral("saveButton"));
    auto *message = child<QLabel>(editor, QStringLiteral("messageLabel"));
    save->click();
    // Waiting on isSaving, since a failure leaves the sheet open.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !editor.form()->isSaving(); }));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("保存できませんでした。"));
    EXPECT_TRUE(save->isEnabled()) << "a failure does not block the next attempt";

    // The failure hides the validation text until the next attempt.
    child<QLineEdit>(editor, QStringLiteral("titleField"))->clear();
    // The failure text stays in place of the validation text, yet save is disabled because the
    // title is now empty.
    EXPECT_EQ(message->text(), QStringLiteral("保存できませんでした。"));
    EXPECT_FALSE(save->isEnabled());
    // The other entries survive the failure.
    EXPECT_EQ(editor.form()->schedule().prompt, draft.prompt);
    // Clearing the title started no new attempt.
    EXPECT_EQ(attempts, 1);
}

TEST_F(AIScheduleFlow, WithoutASessionTheEditorLeadsToTheCloudSettings)
{
    SceneState sceneState(at("2026-03-08T03:00:00Z"));
    int reveals = 0;
    // The reveal hook counts its calls, so the test can check the main window is brought forward
    // once.
    sceneState.setRevealMainWindow([&reveals] { ++reveals; });
    // cloudSave saves through the cloud client, which has no session yet because connectServer has
    // not run.
    AIScheduleEditorView editor(cloud.get(), &sceneState, newYorkMornings(), AIScheduleEditorForm::cloudSave(*cloud));
    editor.show();
    EXPECT_TRUE(child<QWidget>(editor, QStringLiteral("sessionNotice"))->isVisibleTo(&editor));
    EXPECT_FALSE(child<QPushButton>(editor, QStringLiteral("saveButton"))->isEnabled()) << "valid, but no session";

    // The settings button closes the editor, selects the cloud section of the settings and reveals
    // the main window.
    child<QPushButton>(editor, QStringLiteral("openSettingsButton"))->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(sceneState.settingsSection(), SettingsSection::riRaved);
    EXPECT_EQ(sceneState.navigation(), NavigationItem::settings);
    EXPECT_EQ(reveals, 1);

    // Signing in while the sheet is open enables saving.
    AIScheduleEditorView second(cloud.get(), &sceneState, newYorkMornings(), AIScheduleEditorForm::cloudSave(*cloud));
    // The second editor opens before sign-in, and connecting afterwards must update it at once.
    connectServer();
    EXPECT_FALSE(child<QWidget>(second, QStringLiteral("sessionNotice"))->isVisibleTo(&second));
    EXPECT_TRUE(child<QPushButton>(second, QStringLiteral("saveButton"))->isEnabled());
}

TEST_F(AIScheduleFlow, SettingsHostShowsTheCloudPaneFromTheWindowsEnvironment)
{
    Workspace workspace;
    // The section is chosen before the view is built, so it opens on the cloud pane.
    workspace.sceneState.setSettingsSection(SettingsSection::riRaved);
    QWidget window;
    ViewEnvironment environment;
    environment.cloud = cloud.get();
    ViewEnvironment::install(&window, environment);
    // The settings view gets the cloud client from the window's environment and builds its pane
    // with it.
    auto *settings = new WorkspaceSettingsView(*workspace.store, workspace.sceneState, &window);
    EXPECT_TRUE(settings->findChild<RIRavedSettingsView *>());
    EXPECT_EQ(settings->titleLabel()->text(), QStringLiteral("RI Raved"));
}
