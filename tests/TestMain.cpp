#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test binary runs inside one QApplication on the offscreen platform, with settings and
// data folders redirected to a throwaway location.
int main(int argc, char **argv)
{
    // The offscreen platform gets two more screens, far beside its usual one, where the tests of
    // window placement open their windows (TestSupport::testScreen).
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        platform = "offscreen:configfile=" + QByteArray(SORVEL_TEST_DATA_DIR) + "/offscreen-screens.json";
    qputenv("QT_QPA_PLATFORM", platform);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("jp.sorvel.tests"));
    QApplication::setApplicationName(QStringLiteral("app"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
