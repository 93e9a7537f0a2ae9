#include "DevShellScript.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace DevShellScript {
namespace {

void report(const QString &message)
{
    std::fprintf(stderr, "sorvel_devshell: %s\n", qPrintable(message));
}

// The widget that would receive a press at the window point (popups first, then the sheet or
// popover window lying over the point, as on screen).
QWidget *target(QWidget *window, QPoint point, QPoint &local)
{
    const QPoint global = window->mapToGlobal(point);
    QWidget *top = QApplication::activePopupWidget();
    if (!top)
        top = QApplication::topLevelAt(global);
    QWidget *base = top ? top : window;
    QWidget *hit = base->childAt(base->mapFromGlobal(global));
    if (!hit)
        hit = base;
    local = hit->mapFromGlobal(global);
    return hit;
}

std::optional<Qt::Key> keyNamed(const QString &name)
{
    static const QHash<QString, Qt::Key> keys = {{u"Return"_qs, Qt::Key_Return}, {u"Escape"_qs, Qt::Key_Escape},
        {u"Tab"_qs, Qt::Key_Tab}, {u"Backspace"_qs, Qt::Key_Backspace}, {u"Delete"_qs, Qt::Key_Delete},
        {u"Up"_qs, Qt::Key_Up}, {u"Down"_qs, Qt::Key_Down}, {u"Left"_qs, Qt::Key_Left}, {u"Right"_qs, Qt::Key_Right}};
    const auto it = keys.find(name);
    if (it == keys.end())
        return std::nullopt;
    return *it;
}

// The window of the last click: without a window manager a sheet or popover clicked into need not
// become active, yet its clicked field is the one the user types into.
QPointer<QWidget> &clickedWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Without a window manager the window may never become active, so the application knows no focus
// widget: the clicked window's focus widget, else the window's own, takes the keys.
QWidget *focused(QWidget *window)
{
    if (QWidget *clicked = clickedWindow(); clicked && clicked->isVisible())
        if (QWidget *focus = clicked->focusWidget())
            return focus;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    if (QWidget *focus = window->focusWidget())
        return focus;
    return window;
}

// Plays one line; answers the milliseconds to wait before the next, or -1 to stop.
int playLine(QWidget *window, const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    const auto number = [&](int i) {
        bool ok = false;
        const int value = words.value(i).toInt(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    if (command == u"wait" && number(1))
        return *number(1);
    if ((command == u"click" || command == u"dclick") && number(1) && number(2)) {
        QPoint local;
        QWidget *hit = target(window, QPoint(*number(1), *number(2)), local);
        clickedWindow() = hit->window();
        if (command == u"click")
            QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, local);
        else
            QTest::mouseDClick(hit, Qt::LeftButton, Qt::NoModifier, local);
        return 150;
    }
    if (command == u"drag" && number(1) && number(2) && number(3) && number(4)) {
        const QPoint from(*number(1), *number(2));
        const QPoint to(*number(3), *number(4));
        QPoint local;
        QWidget *hit = target(window, from, local);
        const QPoint offset = local - from;
        QTest::mousePress(hit, Qt::LeftButton, Qt::NoModifier, local);
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(hit, from + (to - from) * i / steps + offset, 10);
        QTest::mouseRelease(hit, Qt::LeftButton, Qt::NoModifier, to + offset);
        return 150;
    }
    // A press held across lines, to look at what a drag shows before it ends.
    static QPointer<QWidget> held;
    static QPoint heldOffset;
    if (command == u"press" && number(1) && number(2)) {
        QPoint local;
        held = target(window, QPoint(*number(1), *number(2)), local);
        heldOffset = local - QPoint(*number(1), *number(2));
        QTest::mousePress(held, Qt::LeftButton, Qt::NoModifier, local);
        return 100;
    }
    if ((command == u"move" || command == u"release") && held && number(1) && number(2)) {
        const QPoint to = QPoint(*number(1), *number(2)) + heldOffset;
        if (command == u"move") {
            QTest::mouseMove(held, to, 10);
        } else {
            QTest::mouseRelease(held, Qt::LeftButton, Qt::NoModifier, to);
            held = nullptr;
        }
        return 100;
    }
    if (command == u"type" && words.size() > 1) {
        // Committed the way an input method hands over Japanese text.
        const QString text = line.section(QLatin1Char(' '), 1);
        QInputMethodEvent input;
        input.setCommitString(text);
        QApplication::sendEvent(focused(window), &input);
        return 100;
    }
    if (command == u"key" && keyNamed(words.value(1))) {
        QTest::keyClick(focused(window), *keyNamed(words.value(1)));
        return 100;
    }
    if (command == u"shot" && words.size() == 2) {
        QWidget *top = QApplication::activeModalWidget();
        // The screen where the window is, so that popovers and sheets over it are in the picture.
        QScreen *screen = window->screen();
        const QRect frame = window->frameGeometry();
        QPixmap picture;
        if (screen)
            picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        // Platforms without a screen to read (offscreen) get the window alone.
        if (picture.isNull())
            picture = window->grab();
        const bool saved = picture.save(words[1]);
        report(saved ? u"saved "_qs + words[1] : u"cannot write "_qs + words[1]);
        if (top && top != window)
            top->grab().save(QString(words[1]).replace(u".png"_qs, u"-dialog.png"_qs));
        return 0;
    }
    report(u"cannot read the script line: "_qs + line);
    return -1;
}

} // namespace

QStringList read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(u"cannot read "_qs + path);
        return {};
    }
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            lines.append(trimmed);
    }
    return lines;
}

void play(QWidget *window, QStringList lines, std::function<void()> done)
{
    if (lines.isEmpty() || !window) {
        done();
        return;
    }
    const QString line = lines.takeFirst();
    const int delay = playLine(window, line);
    if (delay < 0) {
        done();
        return;
    }
    QPointer<QWidget> guard(window);
    QTimer::singleShot(delay, window, [guard, lines = std::move(lines), done = std::move(done)]() mutable {
        play(guard, std::move(lines), std::move(done));
    });
}

} // namespace DevShellScript
