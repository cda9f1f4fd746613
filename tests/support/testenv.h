#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QtTest>

// Keeps every test away from the real user's files: a private HOME with its
// own XDG folders (per-user settings store, data and documents), TZ set to
// Africa/Nairobi (UTC+3) so local-day rules are really exercised, and the
// offscreen platform for widgets.
namespace TestEnv {

// Call before the application object exists.
void prepare();

// The private home folder of this test process.
QString homePath();

// A new empty folder below the private home.
QString newFolder(const QString& hint = QStringLiteral("case"));

// Clears every per-till settings group this program writes.
void clearSettings();

// A file below the current test folder's data/ directory (golden files).
#ifdef QUORVANE_TEST_DATA_DIR
inline QString goldenPath(const QString& name)
{
    return QStringLiteral(QUORVANE_TEST_DATA_DIR "/") + name;
}
#endif

} // namespace TestEnv

#define QUORVANE_TEST_MAIN(TestObject)                                                   \
    int main(int argc, char* argv[])                                                     \
    {                                                                                    \
        TestEnv::prepare();                                                              \
        QApplication app(argc, argv);                                                    \
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));            \
        QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                         \
        TestObject tc;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }
