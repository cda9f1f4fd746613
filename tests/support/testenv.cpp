/*
 * Gives the test process a throwaway home and steers Qt and the C library to it through
 * environment variables. The folder is created on first use and shared by later calls. The
 * variables must be set before the application object, whose construction picks the platform
 * plugin.
 */
#include "testenv.h"

#include "preferences/onboardingvalues.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <ctime>

namespace {
QTemporaryDir* privateHome()
{
    // Removed when the test process ends, so runs leave nothing behind.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvane-test-XXXXXX"));
    return &dir;
}
}

namespace TestEnv {

void prepare()
{
    const QString home = privateHome()->path();
    const QByteArray h = home.toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", h + "/Documents");
    const QByteArray runtime = h + "/.runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    // Owner-only access (0700) is what the XDG rules demand of a runtime folder; Qt warns about
    // wider permissions.
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("TZ", "Africa/Nairobi");
    // Makes the C library reread TZ, which it may already have cached.
    tzset();
    // A platform chosen by the caller wins, so QT_QPA_PLATFORM=xcb still shows real windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A till window over a fresh database would stop on the modal setup
    // wizard; the tests of that wizard switch it back on.
    Onboarding::setStartupWizardAllowed(false);
}

QString homePath()
{
    return privateHome()->path();
}

QString newFolder(const QString& hint)
{
    // Twelve hex digits of a fresh UUID keep repeated hints apart: "data" gives a name like
    // data-3f9c01ab72de.
    const QString path = homePath() + QStringLiteral("/") + hint + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

void clearSettings()
{
    for (const char* app : {"QuorvanePOS", "ReceiptPrinter", "Etims", "MainWindow"}) {
        QSettings s(QStringLiteral("QuorvanePOS"), QString::fromLatin1(app));
        s.clear();
        s.sync();
    }
    QSettings recovery(QStringLiteral("QuorvaneSolutions"), QStringLiteral("QuorvanePOS"));
    recovery.clear();
    recovery.sync();
}

} // namespace TestEnv
