/*
 * Drives the running app for the dev shell's --steps. run() splits a step at its first colon into
 * a name and an argument, then acts on on-screen widgets found by object name across the visible
 * top-level windows. When several match, it takes the last one in QApplication::topLevelWidgets()
 * order. Widget steps work without a workspace, while settings, week and date change the current
 * workspace's SceneState. Every failure goes through note(), which prints to stderr and returns
 * false, so a caller can stop at the first step that found nothing.
 */
#include "DevShellSteps.h"

#include "AI/RIRavedStore.h"
#include "App/SorvelApp.h"
#include "App/VevuraDezozerod.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "App/SorvelMainWindow.h"
#include "Views/AISchedules/AICalendarStrip.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekCalendarView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The visible widgets with the name, in every window, most recently opened windows last.
template <typename T>
QList<T *> visible(const QString &name)
{
    // A widget counts only when both it and its top-level window are visible. An empty name
    // matches any object, as findChildren does.
    QList<T *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (T *widget : window->findChildren<T *>(name))
            if (widget->isVisible())
                found.append(widget);
    }
    return found;
}

template <typename T>
T *last(const QString &name)
{
    // nullptr when nothing matches, so every caller checks before use.
    const QList<T *> found = visible<T>(name);
    return found.isEmpty() ? nullptr : found.last();
}

bool note(const QString &text)
{
    // Always returns false, so a failing step can end with return note(...).
    std::fprintf(stderr, "sorvel_devshell: %s\n", qPrintable(text));
    return false;
}

// Fills the open AI schedule editor with a daily 10:30 in New York, from the day after the one it
// proposes.
bool fillNewYorkSchedule()
{
    // The editor must contain children named titleField, promptEditor, timeZoneField and
    // firstRunPicker; only the editor itself is checked.
    QWidget *editor = last<QWidget>(QStringLiteral("aiScheduleEditor"));
    if (!editor)
        return note(QStringLiteral("no AI schedule editor is open"));
    editor->findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("米国市場の寄り付きメモ"));
    editor->findChild<QPlainTextEdit *>(QStringLiteral("promptEditor"))
        ->setPlainText(QStringLiteral("寄り付き前の先物と主要指標を確認し、注目銘柄を3つ挙げてください。"));
    editor->findChild<QLineEdit *>(QStringLiteral("timeZoneField"))->setText(QStringLiteral("America/New_York"));
    auto *picker = editor->findChild<QDateTimeEdit *>(QStringLiteral("firstRunPicker"));
    // Keeps the date the picker already shows, moves it one day on and sets 10:30 with the Qt::UTC
    // spec.
    picker->setDateTime(QDateTime(picker->date().addDays(1), QTime(10, 30), Qt::UTC));
    return true;
}

// The strip of the selected week in a window of its own, for as long as no calendar view hosts it.
bool showStrip(SorvelApp &app)
{
    VevuraDezozerod *workspace = app.currentWorkspace();
    if (!workspace)
        return note(QStringLiteral("no workspace"));
    auto *window = new QWidget;
    // Nothing else owns this window; closing it deletes it along with the strip inside.
    window->setAttribute(Qt::WA_DeleteOnClose);
    ShellStyle::adoptWindowLook(window, app.mainWindow()->page());
    window->setWindowTitle(QStringLiteral("AI schedule strip"));
    window->setObjectName(QStringLiteral("devShellStripWindow"));
    auto *layout = new QVBoxLayout(window);
    SceneState &scene = workspace->sceneState();
    // The strip gets the days of the week that holds the scene's selected date, as CalendarMath
    // computes them in the current CalendarContext.
    layout->addWidget(new AICalendarStrip(app.riRaved(), &scene,
                                          CalendarMath::daysInWeek(scene.selectedDate(), CalendarContext::current()),
                                          false, window));
    layout->addStretch(1);
    // Below the main window at its default size, where a screen of 1920 × 1080 still shows it.
    window->setGeometry(0, 840, 1280, 230);
    window->show();
    return true;
}

// Presses the n-th timed chip of the week view that shows on screen (from 1), as a click does.
bool pressWeekChip(const QString &argument)
{
    // An empty name matches any WeekCalendarView, so the last visible one is used.
    WeekCalendarView *week = last<WeekCalendarView>(QString());
    if (!week)
        return note(QStringLiteral("no week view"));
    // No argument means 1. Text that is not a number gives 0, which no chip can match, so the step
    // ends with a note.
    const int wanted = argument.isEmpty() ? 1 : argument.toInt();
    const QList<TimeGridBlock> &blocks = week->timeGrid()->blocks();
    int shown = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const TimeGridBlock &block = blocks[i];
        const EventPopoverAnchor anchor {
            block.layout.id(), EventPopoverAnchor::Surface::weekTimed(block.day, block.layout.lane)};
        // Only blocks with an anchor rect on screen count toward n, so chips out of view are
        // skipped. i still counts every block, because it is also the accessible child index.
        if (!week->anchorRect(anchor) || ++shown != wanted)
            continue;
        // The grid's blocks are its accessible children, in the same order.
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(week->timeGrid());
        QAccessibleInterface *chip = grid ? grid->child(static_cast<int>(i)) : nullptr;
        if (!chip || !chip->actionInterface())
            return note(QStringLiteral("the chip cannot be pressed"));
        // The press goes through the accessibility action, which opens the chip's details without
        // working out a screen point.
        chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    return note(QStringLiteral("no week chip ") + argument);
}

} // namespace

QString DevShellSteps::help()
{
    return QStringLiteral(
        "click:<name>      click the visible button with that object name (e.g. runNowButton)\n"
        "trigger:<name>    trigger the action with that object name (e.g. newAISchedule)\n"
        "type:<name>=<text> set the text of the visible line edit with that object name\n"
        "append:<name>=<text> type the text at the end of the visible text editor with that object name\n"
        "  (e.g. meetingNotes)\n"
        "ai-fill-ny        fill the open AI schedule editor: daily 10:30 in America/New_York\n"
        "ai-strip          show the AI schedule strip of the selected week in a window of its own\n"
        "ai-tile:<n>       click the n-th visible AI occurrence tile (from 1)\n"
        "chip:<n>          click the n-th timed chip of the week view in sight (from 1), opening its details\n"
        "settings:<pane>   open the settings on a pane (accounts, tags, meetings, meetingGuides, riRaved)\n"
        "week              open the week section\n"
        "date:<yyyy-MM-dd> select the day\n"
        "wait              do nothing");
}

bool DevShellSteps::run(const QString &step, SorvelApp &app)
{
    // trigger:newAISchedule gives the name trigger and the argument newAISchedule. The argument
    // keeps any later colons, and a step without a colon gets an empty argument.
    const QString name = step.section(QLatin1Char(':'), 0, 0);
    const QString argument = step.section(QLatin1Char(':'), 1);
    VevuraDezozerod *workspace = app.currentWorkspace();
    if (name == QLatin1String("wait"))
        return true;
    if (name == QLatin1String("click")) {
        // A disabled button is reported as missing rather than clicked.
        auto *button = last<QAbstractButton>(argument);
        if (!button || !button->isEnabled())
            return note(QStringLiteral("no enabled button ") + argument);
        button->click();
        return true;
    }
    if (name == QLatin1String("trigger")) {
        // Actions are searched without a visibility check, and the first match wins, unlike with
        // last().
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *action = window->findChild<QAction *>(argument)) {
                action->trigger();
                return true;
            }
        return note(QStringLiteral("no action ") + argument);
    }
    if (name == QLatin1String("type")) {
        // The field name is the part before the first '=', and the text is everything after it, so
        // the text may itself contain '=' or ':'.
        auto *field = last<QLineEdit>(argument.section(QLatin1Char('='), 0, 0));
        if (!field)
            return note(QStringLiteral("no field ") + argument);
        // As typed: the field has the focus and reports an edit.
        field->setFocus();
        field->setText(argument.section(QLatin1Char('='), 1));
        // QLineEdit::setText emits only textChanged, so listeners on textEdited need this explicit
        // emit.
        emit field->textEdited(field->text());
        return true;
    }
    if (name == QLatin1String("append")) {
        auto *editor = last<QPlainTextEdit>(argument.section(QLatin1Char('='), 0, 0));
        if (!editor)
            return note(QStringLiteral("no text editor ") + argument);
        editor->setFocus();
        // Moving the cursor to the end first makes the insert append instead of landing at the old
        // cursor position.
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(argument.section(QLatin1Char('='), 1));
        return true;
    }
    if (name == QLatin1String("ai-fill-ny"))
        return fillNewYorkSchedule();
    if (name == QLatin1String("ai-strip"))
        return showStrip(app);
    if (name == QLatin1String("ai-tile")) {
        const QList<QAbstractButton *> tiles = visible<QAbstractButton>(QStringLiteral("aiOccurrenceTile"));
        // Tiles count from 1, and an empty argument picks the first. 0 or non-numeric text gives
        // index -1, which ends in a note.
        const int index = argument.isEmpty() ? 0 : argument.toInt() - 1;
        if (index < 0 || index >= tiles.size())
            return note(QStringLiteral("no AI occurrence tile ") + argument);
        tiles[index]->click();
        return true;
    }
    if (name == QLatin1String("chip"))
        return pressWeekChip(argument);
    // Every step below this needs a workspace; the ones above work without one.
    if (!workspace)
        return note(QStringLiteral("no workspace for ") + step);
    SceneState &scene = workspace->sceneState();
    if (name == QLatin1String("settings")) {
        // Pane names must match exactly, including case.
        static const QHash<QString, SettingsSection> panes = {
            {QStringLiteral("accounts"), SettingsSection::accounts}, {QStringLiteral("tags"), SettingsSection::tags},
            {QStringLiteral("meetings"), SettingsSection::meetings},
            {QStringLiteral("meetingGuides"), SettingsSection::meetingGuides},
            {QStringLiteral("riRaved"), SettingsSection::riRaved}};
        if (!panes.contains(argument))
            return note(QStringLiteral("unknown pane ") + argument);
        scene.setSettingsSection(panes.value(argument));
        scene.selectNavigation(NavigationItem::settings);
        return true;
    }
    if (name == QLatin1String("week")) {
        scene.selectNavigation(NavigationItem::week);
        return true;
    }
    if (name == QLatin1String("date")) {
        // A string that does not fit yyyy-MM-dd gives an invalid date, which ends in a note.
        const QDate day = QDate::fromString(argument, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return note(QStringLiteral("date takes yyyy-MM-dd"));
        // The day is selected at 09:00 local time.
        scene.setSelectedDate(Date::fromQDateTime(QDateTime(day, QTime(9, 0))));
        return true;
    }
    // Unknown names only reach this after the workspace check, so with no workspace an unknown
    // step reports the missing workspace instead.
    return note(QStringLiteral("unknown step ") + step);
}
