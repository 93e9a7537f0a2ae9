#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel"));
    QApplication::setApplicationName(QStringLiteral("app"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvel"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("calendar"));
    window.setWindowTitle(QStringLiteral("Sorvel"));
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}
