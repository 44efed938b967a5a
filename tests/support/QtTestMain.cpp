// The main of the test executables that need Qt: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), so widget tests run without a display. Built with
// TSM_TEST_SCREEN ("1366x768"), the offscreen platform gets one screen of that size at 96 dots
// per inch, described in a file of the system's temporary folder for the run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>

int main(int argc, char** argv) {
    QByteArray platform = "offscreen";
    QString screenFile;
#ifdef TSM_TEST_SCREEN
    const QList<QByteArray> sides = QByteArray(TSM_TEST_SCREEN).split('x');
    screenFile = QDir::temp().filePath(QStringLiteral("tsm-screen-%1.json").arg(getpid()));
    QFile config(screenFile);
    if (sides.size() == 2 && config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        config.write("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " +
                     sides[0] + ", \"height\": " + sides[1] +
                     ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n");
        config.close();
        platform += ":configfile=" + QFile::encodeName(screenFile);
    }
#endif
    // Before the application and any thread of it exist.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", platform.constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!screenFile.isEmpty()) QFile::remove(screenFile);
    return status;
}
