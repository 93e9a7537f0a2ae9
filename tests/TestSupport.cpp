/*
 * Implements the shared test helpers: finding and reading files in the test data folder, turning a
 * tooltip or a captured exception into the text a user would see, finding an offscreen test screen
 * by name, and running the event loop until a condition holds.
 */
#include "TestSupport.h"

#include "Support/SorvelError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace TestSupport {

QString dataPath(const QString &relative)
{
    // SORVEL_TEST_DATA from the environment, when set, takes the place of the folder built in at
    // compile time.
    const QByteArray root = qgetenv("SORVEL_TEST_DATA");
    return QDir(root.isEmpty() ? QStringLiteral(SORVEL_TEST_DATA_DIR) : QString::fromLocal8Bit(root)).filePath(relative);
}

QByteArray readData(const QString &relative)
{
    QFile file(dataPath(relative));
    // EXPECT_TRUE records a missing file without ending the test, so the caller still gets
    // whatever readAll returns.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing test data " << relative.toStdString();
    return file.readAll();
}

QString shownToolTip(const QString &toolTip)
{
    // Only text that mightBeRichText accepts goes through a QTextDocument, which drops tags and
    // decodes entities; anything else is returned as it stands.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

QString errorText(const std::exception_ptr &error)
{
    try {
        // A null pointer skips the rethrow and ends at "<no error>".
        if (error)
            std::rethrow_exception(error);
    } catch (const SorvelError &e) {
        // SorvelError is caught before the catch-all, so its own sentence wins over "<foreign
        // exception>".
        return e.localizedDescription();
    } catch (...) {
        return QStringLiteral("<foreign exception>");
    }
    return QStringLiteral("<no error>");
}

QScreen *testScreen(const char *name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Screens match by exact name; none found gives null, as on a platform without the extra
    // screens.
    for (QScreen *screen : screens)
        if (screen->name() == QLatin1String(name))
            return screen;
    return nullptr;
}

bool spinUntil(const std::function<bool()> &predicate, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // The predicate is tried before the clock, so one that already holds answers true even with a
    // zero limit; the limit counts as passed only once elapsed milliseconds exceed it.
    while (!predicate()) {
        if (timer.elapsed() > limit.count())
            return false;
        // Each round handles events for at most 10 ms, then sleeps 1 ms so the loop does not spin
        // the processor while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace TestSupport
