/*
 * Installs the built program into a fresh folder with `cmake --install` and examines the result.
 * initTestCase() does this once and keeps the folder in prefix_, on which the tests that follow
 * depend; if it fails, QtTest does not run them. They check that the files exist, that the desktop
 * entry agrees with them and that external validators accept them, with run() starting the outside
 * programs.
 */
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

// `cmake --install` puts the program where a desktop finds it: the binary,
// a valid desktop entry, its icon and the AppStream description.
class TestInstall : public QObject
{
    Q_OBJECT

    QString prefix_;

    // Returns the program's output and puts its exit code in exitCode, or -1 if it crashed, ran
    // too long or could not be started.
    static QString run(const QString& program, const QStringList& arguments, int* exitCode)
    {
        QProcess process;
        // Puts error output into the returned text too, so a failed check shows what the tool
        // complained about.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // Waits at most two minutes. It also returns false, without waiting that long, for a
        // program that could not be started.
        if (!process.waitForFinished(120000)) {
            process.kill();
            *exitCode = -1;
            return QStringLiteral("did not finish");
        }
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromLocal8Bit(process.readAll());
    }

private slots:
    void initTestCase()
    {
        prefix_ = TestEnv::newFolder(QStringLiteral("prefix"));
        int code = 0;
        const QString out = run(QStringLiteral(QUORVANE_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(QUORVANE_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix_},
                                &code);
        QVERIFY2(code == 0, qPrintable(out));
    }

    void filesAreInstalled_data()
    {
        QTest::addColumn<QString>("path");
        // The desktop entry, icon and metainfo file all carry the application id as their base
        // name.
        const QString id = QStringLiteral(QUORVANE_APP_ID);
        QTest::newRow("program") << QStringLiteral("bin/quorvanepos");
        QTest::newRow("desktop entry") << QStringLiteral("share/applications/") + id + QStringLiteral(".desktop");
        QTest::newRow("icon") << QStringLiteral("share/icons/hicolor/256x256/apps/") + id + QStringLiteral(".png");
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml");
    }

    void filesAreInstalled()
    {
        QFETCH(QString, path);
        // The rows hold paths relative to the install prefix.
        const QFileInfo file(prefix_ + QLatin1Char('/') + path);
        QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
        if (path.startsWith(QLatin1String("bin/")))
            QVERIFY(file.isExecutable());
    }

    void desktopEntryNamesWhatWasInstalled()
    {
        const QString id = QStringLiteral(QUORVANE_APP_ID);
        // A desktop entry has the form of an INI file, so QSettings can read it with "Desktop
        // Entry" as the group.
        QSettings entry(prefix_ + QStringLiteral("/share/applications/") + id + QStringLiteral(".desktop"),
                        QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quorvanepos"));
        // The bare id without folder or extension: the desktop looks it up in the icon theme,
        // where the icon was installed as a PNG of that name.
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), id);
        // On X11 the window's WM_CLASS class is the application name the
        // program gives itself (xprop: "quorvanepos", "QuorvanePOS"); the
        // launcher is tied to the window through it.
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("QuorvanePOS"));
        // Exec has no path, so the program it names must be the one in the installed bin folder.
        QVERIFY(QFile::exists(prefix_ + QStringLiteral("/bin/") + entry.value(QStringLiteral("Exec")).toString()));
    }

    void validatorsAccept_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        const QString id = QStringLiteral(QUORVANE_APP_ID);
        QTest::newRow("desktop-file-validate")
            << "desktop-file-validate" << QStringList({QStringLiteral("share/applications/") + id + ".desktop"});
        QTest::newRow("appstreamcli")
            << "appstreamcli"
            << QStringList({"validate", "--no-net", QStringLiteral("share/metainfo/") + id + ".metainfo.xml"});
    }

    void validatorsAccept()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        const QString program = QStandardPaths::findExecutable(tool);
        // A missing tool skips this row only; the other validator still runs.
        if (program.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        QStringList paths;
        // Arguments under share/ get the install prefix in front, while words such as "validate"
        // pass unchanged.
        for (const QString& argument : arguments)
            paths << (argument.startsWith(QLatin1String("share/")) ? prefix_ + QLatin1Char('/') + argument : argument);
        int code = 0;
        const QString out = run(program, paths, &code);
        QVERIFY2(code == 0, qPrintable(out));
    }
};

QUORVANE_TEST_MAIN(TestInstall)
#include "tst_install.moc"
