/*
 * Program entry. It warms the font and locale caches around the construction of the application
 * object and sets the identity the program runs under. It then refuses to run a second copy over
 * the same application folder before handing control to SorvelApp and the event loop.
 */
#include "App/SingleInstanceGuard.h"
#include "App/SorvelApp.h"
#include "App/StartWarmUp.h"
#include "Platform/AppPaths.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Must come before QApplication; afterApplication does nothing without a GUI application.
    StartWarmUp::beforeApplication();
    QApplication app(argc, argv);
    StartWarmUp::afterApplication();
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel"));
    QApplication::setApplicationName(QStringLiteral("app"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvel"));
    QApplication::setWindowIcon(SorvelApp::applicationIcon());
    // Closing the window keeps the program running; it quits only through its quit command.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstanceGuard guard(AppPaths::applicationFolder());
    // Any outcome but acquired exits with code 1 after printing the message to stderr and showing
    // it in a modal box.
    if (guard.acquire() != SingleInstanceGuard::Outcome::acquired) {
        const QString message = guard.message();
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvel"), message, QMessageBox::Ok);
        // Plain text keeps the message from being read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }

    SorvelApp sorvel;
    sorvel.start();
    return QApplication::exec();
}
