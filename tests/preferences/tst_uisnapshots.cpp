/*
 * Checks that a snapshot run writes its expected pictures and leaves the till it runs beside
 * unchanged. initTestCase creates a database at the till's own location and keeps its digest;
 * runs() and failures() compare it again after their runs, so no test here may write to that file.
 * The tests that call runUiSnapshots look at its return code and at what is left on disk and in
 * the settings, and two callbacks let them learn the demo shop's folder or break the run on
 * purpose. The command-line, rounding and theme-key helpers are tested directly, without a run.
 */
#include "app/colorscheme.h"
#include "preferences/uisnapshotplan.h"
#include "preferences/uisnapshots.h"
#include "data/database.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QStandardPaths>
#include <QtTest>

namespace {

// An unreadable file gives an empty array, so two missing files would compare as equal. A caller
// has to know the file was there, as initTestCase makes sure of.
QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QSettings themeStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("MainWindow"));
}

// Every file in the folder is one of the expected names, each a PNG that
// opens, with a size that is not empty.
void checkPictures(const QString& folder, const QStringList& expected, QSize* firstSize = nullptr)
{
    QStringList found = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList wanted = expected;
    wanted.sort();
    // A failed check returns from this helper, not from the test that called it: the test is
    // marked as failed but goes on with its next line.
    QCOMPARE(found, wanted);
    for (const QString& name : expected) {
        const QString path = QDir(folder).filePath(name);
        QVERIFY2(QFileInfo(path).size() > 1000, qPrintable(name));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY2(image.width() >= 200 && image.height() >= 200, qPrintable(name));
        // A default QSize is empty, so the size comes from the first name in the caller's list and
        // later pictures leave it alone.
        if (firstSize && firstSize->isEmpty())
            *firstSize = image.size();
    }
}

} // namespace

class TestUiSnapshots : public QObject
{
    Q_OBJECT

    QString realDatabase;
    QByteArray realDigest;

private slots:
    void initTestCase()
    {
        // The shop's own database, which no run may touch.
        TestEnv::clearSettings();
        {
            Database real;
            QVERIFY(real.initialize(true));
            realDatabase = real.databasePath();
        }
        QVERIFY(realDatabase.contains(QStringLiteral("/QuorvanePOS/QuorvanePOS/")));
        realDigest = digestOf(realDatabase);
        // Without this a file that could not be read would give an empty digest, and the later
        // comparisons would pass on empty against empty.
        QVERIFY(!realDigest.isEmpty());
    }

    void request_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("store");
        QTest::newRow("none") << QStringList{"pos"} << false << "" << false;
        QTest::newRow("gallery") << QStringList{"pos", "--ui-snapshots", "/tmp/g"} << true << "/tmp/g" << false;
        QTest::newRow("store") << QStringList{"pos", "--store-screenshots", "s"} << true << "s" << true;
        QTest::newRow("gallery last, no folder") << QStringList{"pos", "--ui-snapshots"} << false << "" << false;
        QTest::newRow("both: gallery wins")
            << QStringList{"pos", "--store-screenshots", "s", "--ui-snapshots", "g"} << true << "g" << false;
        // A gallery flag without its folder does not block the other request, so the store flag
        // earlier in the list still counts.
        QTest::newRow("gallery without folder, store with")
            << QStringList{"pos", "--store-screenshots", "s", "--ui-snapshots"} << true << "s" << true;
    }

    void request()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        const auto r = uiSnapshotRequest(arguments);
        QCOMPARE(r.has_value(), starts);
        if (r) {
            QTEST(r->folder, "folder");
            QTEST(r->storeScreenshots, "store");
        }
    }

    // Amounts are in hundredths, so a whole hundred is 10000. For 2345.60 half is 117280, cut down
    // to 110000; half of 199.99 is below one hundred and gives 0, while 200 gives exactly 10000.
    void halfOfTheTotal_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("typed");
        QTest::newRow("2345.60") << qint64(234560) << qint64(110000);
        QTest::newRow("1500") << qint64(150000) << qint64(70000);
        QTest::newRow("350") << qint64(35000) << qint64(10000);
        QTest::newRow("199.99") << qint64(19999) << qint64(0);
        QTest::newRow("200") << qint64(20000) << qint64(10000);
        QTest::newRow("nothing") << qint64(0) << qint64(0);
    }

    void halfOfTheTotal()
    {
        QFETCH(qint64, total);
        QTEST(qint64(UiSnapshotPlan::halfDownToWholeHundred(total)), "typed");
    }

    // No folder a till can use is the run's: a till started with
    // "--instance uisnapshots" keeps its database and backups.
    void aTillOfTheRunsNameIsKept()
    {
        TestEnv::clearSettings();
        const QString instance = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/QuorvanePOS/QuorvanePOS-uisnapshots");
        QVERIFY(QDir().mkpath(instance + QStringLiteral("/backups")));
        // The file holds plain text, not a database, so a run that rebuilt it here would show up
        // in the digest. It is closed before the run so that the text has left the write buffer.
        QFile db(instance + QStringLiteral("/pos_database.db"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write("the instance's own shop");
        db.close();
        QString demoFolder;
        // The last argument is called with the demo shop's data folder, which is how the test
        // learns a path that is gone once the run returns.
        QCOMPARE(runUiSnapshots(TestEnv::newFolder(QStringLiteral("kept")), false, {},
                                [&demoFolder](const QString& data) { demoFolder = data; }),
                 0);
        QVERIFY(QFileInfo::exists(instance + QStringLiteral("/backups")));
        QCOMPARE(digestOf(db.fileName()), QCryptographicHash::hash("the instance's own shop", QCryptographicHash::Sha256));
        // The demo shop lived in a private temporary folder, gone now.
        QVERIFY(!demoFolder.isEmpty());
        QVERIFY(!demoFolder.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QVERIFY(!QFileInfo::exists(demoFolder));
        // runs() demands that this same folder is absent, so it has to go before that test starts.
        QDir(instance).removeRecursively();
    }

    // The run writes nothing of the till's own settings (receipt company
    // block, cart counter, theme) and listens on no port.
    void theTillsSettingsAreNotWritten()
    {
        TestEnv::clearSettings();
        ThemeManager::instance()->setTheme(AppTheme::Light);
        ThemeManager::instance()->setTheme(AppTheme::Classic);
        for (const char* app : {"QuorvanePOS", "ReceiptPrinter", "MainWindow", "Etims"}) {
            QSettings store(QStringLiteral("QuorvanePOS"), QLatin1String(app));
            store.setValue(QStringLiteral("test/marker"), QStringLiteral("the till's own"));
            // The digests read the files from disk, so the markers have to be written out now.
            store.sync();
        }
        // Two steps up from the settings file: from c/QuorvanePOS/QuorvanePOS.conf to
        // c/QuorvanePOS and then to c. Watching the outer folder also catches a file written under
        // another organisation name.
        const QString config = QFileInfo(QFileInfo(QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"))
                                                       .fileName())
                                             .absolutePath())
                                   .absolutePath();
        // One line per file, path and digest, so a new, a removed and a changed file all alter the
        // list. It is sorted because QDirIterator promises no order.
        const auto digests = [&config] {
            QStringList lines;
            QDirIterator it(config, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                lines << path + u' ' + QString::fromLatin1(digestOf(path).toHex());
            }
            lines.sort();
            return lines;
        };
        const QStringList before = digests();
        // The four marked stores must show up here; an empty list from a wrong folder would equal
        // itself after the run and prove nothing.
        QVERIFY(before.size() >= 4);
        // The till's port is taken (here or by another till): a window that
        // tried to listen would say it failed.
        QTcpServer blocker;
        blocker.listen(QHostAddress::Any, 8420);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("listen")));
        QCOMPARE(runUiSnapshots(TestEnv::newFolder(QStringLiteral("quiet")), true), 0);
        QCOMPARE(digests(), before);
    }

    void themeKeysComeBack_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored classic") << true;
        QTest::newRow("never stored") << false;
    }

    void themeKeysComeBack()
    {
        QFETCH(bool, stored);
        TestEnv::clearSettings();
        if (stored) {
            QSettings s = themeStore();
            s.setValue(QStringLiteral("theme/name"), 2);
            s.setValue(QStringLiteral("theme/darkMode"), false);
        }
        const auto keys = UiSnapshotPlan::saveThemeKeys();
        {
            QSettings s = themeStore();
            s.setValue(QStringLiteral("theme/name"), 4);
            s.setValue(QStringLiteral("theme/darkMode"), true);
        }
        QVERIFY(UiSnapshotPlan::restoreThemeKeys(keys));
        QSettings s = themeStore();
        // For the row that stored nothing, restoring has to remove the two keys again; writing
        // some default back would fail here.
        QCOMPARE(s.contains(QStringLiteral("theme/name")), stored);
        QCOMPARE(s.contains(QStringLiteral("theme/darkMode")), stored);
        if (stored)
            QCOMPARE(s.value(QStringLiteral("theme/name")).toInt(), 2);
    }

    void runs_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("gallery") << false;
        QTest::newRow("store") << true;
    }

    // Each run writes exactly its pictures, overwriting older ones, and
    // leaves the shop's database and theme as they were.
    void runs()
    {
        QFETCH(bool, store);
        TestEnv::clearSettings();
        // Stored afresh: the same theme again would store nothing.
        ThemeManager::instance()->setTheme(AppTheme::Light);
        ThemeManager::instance()->setTheme(AppTheme::Classic);
        QCOMPARE(themeStore().value(QStringLiteral("theme/name")).toInt(), int(AppTheme::Classic));
        const QString folder = TestEnv::newFolder(QStringLiteral("pictures")) + QStringLiteral("/new/deeper");
        const QStringList expected = store ? UiSnapshotPlan::storeFiles() : UiSnapshotPlan::galleryFiles();
        // The counts are fixed here because the expected names come from the plan itself: a
        // picture dropped from the plan would otherwise go unnoticed.
        QCOMPARE(expected.size(), store ? 4 : 20);
        QVERIFY(QDir().mkpath(folder));
        {
            // Junk under the first expected name: left in place it would fail the size and format
            // checks in checkPictures, so passing means it was overwritten.
            QFile old(QDir(folder).filePath(expected.first()));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("not a picture");
        }

        QCOMPARE(runUiSnapshots(folder, store), 0);

        QSize size;
        checkPictures(folder, expected, &size);
        if (store) {
            // The payment and preferences pictures are drawn over the whole window.
            QCOMPARE(QImage(QDir(folder).filePath(QStringLiteral("02-payment.png"))).size(), size);
            QCOMPARE(QImage(QDir(folder).filePath(QStringLiteral("03-preferences.png"))).size(), size);
        }
        QCOMPARE(digestOf(realDatabase), realDigest);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("QuorvanePOS"));
        QCOMPARE(themeStore().value(QStringLiteral("theme/name")).toInt(), int(AppTheme::Classic));
        QCOMPARE(ThemeManager::instance()->theme(), AppTheme::Classic);
        const QString throwAway = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/QuorvanePOS/QuorvanePOS-uisnapshots");
        QVERIFY(!QFileInfo::exists(throwAway));
    }

    void failures_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("database cannot be set up") << 3;
        QTest::newRow("sign-in fails") << 4;
    }

    void failures()
    {
        QFETCH(int, code);
        TestEnv::clearSettings();
        const QString folder = TestEnv::newFolder(QStringLiteral("failed"));
        std::function<void()> hook;
        QString demoFolder;
        std::function<void(const QString&)> before = [&demoFolder](const QString& data) { demoFolder = data; };
        if (code == 3) {
            // A folder where the demo shop's database file should be.
            before = [&demoFolder](const QString& data) {
                demoFolder = data;
                // mkpath creates both levels, so pos_database.db becomes a folder with something
                // in it, which can be neither opened as a file nor removed by a plain delete.
                QDir().mkpath(data + QStringLiteral("/pos_database.db/in-the-way"));
            };
        } else {
            // A QSqlQuery without arguments uses the default connection, so this reaches the shop
            // the run has open there. With no active user left, the sign-in is expected to fail.
            hook = [] { QSqlQuery().exec(QStringLiteral("UPDATE users SET is_active = 0")); };
        }
        QCOMPARE(runUiSnapshots(folder, false, hook, before), code);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        QVERIFY(!demoFolder.isEmpty());
        // The temporary shop has to be removed on the failing paths too, not just after a good
        // run.
        QVERIFY(!QFileInfo::exists(demoFolder));
        QCOMPARE(digestOf(realDatabase), realDigest);
    }
};

QUORVANE_TEST_MAIN(TestUiSnapshots)
#include "tst_uisnapshots.moc"
