#include "data/database.h"
#include "salesfixture.h"
#include "support/testdatabase.h"
#include "support/busyworkers.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "data/dailybackup.h"
#include "data/workclaim.h"

#include <memory>
#include <thread>


namespace {

QSettings tillSettings()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

QString lastDate()
{
    return tillSettings().value(QStringLiteral("backup/lastDate")).toString();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs `work` with a connection of its own on `file`.
template <typename Work>
void withConnection(const QString& file, const QString& name, Work work)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int salesIn(const QString& file)
{
    int count = -1;
    withConnection(file, QStringLiteral("count-sales"), [&](QSqlDatabase db) {
        count = SalesFixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
    });
    return count;
}

// A row that breaks a CHECK constraint: the integrity check of any page copy
// of this database reports it.
void breakCheckConstraint(QSqlDatabase db)
{
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO suppliers (name) VALUES ('S')")));
    QVERIFY(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO purchase_orders (supplier_id, status) VALUES (1, 'Lost')")));
    QVERIFY(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = OFF")));
}

} // namespace

class TestDatabaseBackup : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void backupFolderLiesBesideTheDatabase()
    {
        TestDatabase t;
        QCOMPARE(t->backupDirectory(), QFileInfo(t.path()).absolutePath() + QStringLiteral("/backups"));
    }

    void dailyCopyIsMadeOncePerDay()
    {
        TestDatabase t;
        QString path;
        QVERIFY2(t->backupIfDue(10, &path), qPrintable(t->getLastError()));
        QCOMPARE(QFileInfo(path).absolutePath(), t->backupDirectory());
        QVERIFY2(QRegularExpression(QStringLiteral("^pos_database_\\d{8}_\\d{6}\\.db$"))
                     .match(QFileInfo(path).fileName())
                     .hasMatch(),
                 qPrintable(path));
        QCOMPARE(QFileInfo(path).fileName().mid(13, 8), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY(t->verifyBackup(path));
        QCOMPARE(lastDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(entries(t->backupDirectory()), QStringList({QFileInfo(path).fileName()}));

        QString second;
        QVERIFY(t->backupIfDue(10, &second));
        QVERIFY(second.isEmpty());
        QCOMPARE(entries(t->backupDirectory()).size(), 1);
    }

    void newLocalDayMakesANewCopy()
    {
        TestDatabase t;
        tillSettings().setValue(QStringLiteral("backup/lastDate"),
                                QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
        QString path;
        QVERIFY(t->backupIfDue(10, &path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(lastDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Ten copies dated ahead of today (the clock was once set forward): the
    // new copy sorts first by name but is kept, and an older one goes.
    void newCopyOutlivesCopiesDatedLater()
    {
        TestDatabase t;
        const QString folder = t->backupDirectory();
        QVERIFY(QDir().mkpath(folder));
        QStringList future;
        for (int day = 1; day <= 10; ++day)
            future << QStringLiteral("pos_database_209901%1_120000.db").arg(day, 2, 10, QLatin1Char('0'));
        for (const QString& name : future)
            touch(folder + QLatin1Char('/') + name);

        QString path;
        QVERIFY(t->backupIfDue(10, &path));
        QVERIFY(QFileInfo::exists(path));
        QStringList expected = future.mid(1);
        expected << QFileInfo(path).fileName();
        expected.sort();
        QCOMPARE(entries(folder), expected);
    }

    void failedDailyCopyLeavesTheMarkerForTheNextStart()
    {
        TestDatabase t;
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        tillSettings().setValue(QStringLiteral("backup/lastDate"), yesterday);
        touch(t->backupDirectory()); // a plain file where the folder should go

        QString path = QStringLiteral("untouched");
        QVERIFY(!t->backupIfDue(10, &path));
        QCOMPARE(t->getLastError(), QStringLiteral("Could not create backup directory: ") + t->backupDirectory());
        QCOMPARE(path, QStringLiteral("untouched"));
        QCOMPARE(lastDate(), yesterday);

        QVERIFY(QFile::remove(t->backupDirectory()));
        QVERIFY(t->backupIfDue(10, &path));
        QVERIFY(QFileInfo::exists(path));
    }

    void closedDatabaseIsNotCopied()
    {
        TestDatabase t(false);
        QVERIFY(!t->backupTo(TestEnv::newFolder()));
        QCOMPARE(t->getLastError(), QStringLiteral("Cannot back up: database is not open"));
    }

    void copyHoldsSalesCommittedWhileAnotherConnectionReads()
    {
        TestDatabase t;
        QSqlDatabase live = t->connection();
        const int product = SalesFixture::addProduct(live, QStringLiteral("Milk"), 6000, 4500, 5);
        QVERIFY(SalesFixture::addSale(live, "2024-05-01 08:00:00", 6000, "Cash",
                                      {{product, QStringLiteral("Milk"), 1, 6000, 4500}}) > 0);

        withConnection(t.path(), QStringLiteral("reader"), [&](QSqlDatabase reader) {
            // The reader's open snapshot stops any checkpoint from emptying
            // the write-ahead log, so the newest sale lives only in the log.
            QSqlQuery read(reader);
            QVERIFY(read.exec(QStringLiteral("BEGIN")));
            QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM sales")) && read.next());
            QCOMPARE(read.value(0).toInt(), 1);

            QVERIFY(SalesFixture::addSale(live, "2024-05-01 08:05:00", 12000, "Cash",
                                          {{product, QStringLiteral("Milk"), 2, 6000, 4500}}) > 0);

            const QString folder = TestEnv::newFolder(QStringLiteral("copies"));
            QString path;
            QVERIFY2(t->backupTo(folder, &path), qPrintable(t->getLastError()));
            QCOMPARE(salesIn(path), 2);
            // One self-contained file and nothing half-written beside it.
            QCOMPARE(entries(folder), QStringList({QFileInfo(path).fileName()}));

            QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM sales")) && read.next());
            QCOMPARE(read.value(0).toInt(), 1);
            read.finish();
            QVERIFY(read.exec(QStringLiteral("COMMIT")));
        });
    }

    // The start-up's backup: the copy and its check run on a worker, and
    // only a passed check puts it in place, rotates and marks.
    void startedBackupIsPlacedOnlyAfterItsCheck()
    {
        TestDatabase t;
        QDir().mkpath(t->backupDirectory());
        for (int i = 0; i < 3; ++i)
            touch(t->backupDirectory() + QStringLiteral("/pos_database_2024010%1_000000.db").arg(i + 1));
        QObject context;
        int calls = 0;
        bool passed = false;
        QString placed;
        bool started = false;
        QString why;
        QVERIFY2(startDailyBackup(t.db(), 2, &context,
                                     [&](bool ok, const QString& path, const QString&) {
                                         ++calls;
                                         passed = ok;
                                         placed = path;
                                     },
                                     &started, &why),
                 qPrintable(why));
        QVERIFY(started);
        // Nothing is rotated or marked before the check has answered.
        QVERIFY(lastDate().isEmpty());
        QCOMPARE(entries(t->backupDirectory()).filter(QStringLiteral("pos_database_2024")).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
        QVERIFY(passed);
        QVERIFY(t->verifyBackup(placed));
        QCOMPARE(entries(t->backupDirectory()),
                 QStringList({QStringLiteral("pos_database_20240103_000000.db"), QFileInfo(placed).fileName()}));
        QCOMPARE(lastDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

        // Done for today: nothing is started again.
        QVERIFY(startDailyBackup(t.db(), 2, &context, [&](bool, const QString&, const QString&) { ++calls; }, &started));
        QVERIFY(!started);
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // The full check still runs on the worker: a damaged copy is found,
    // never kept, and the day is not marked, so the next start tries again.
    void startedBackupOfADamagedFileIsNotKept()
    {
        TestDatabase t;
        breakCheckConstraint(t->connection());
        QObject context;
        int calls = 0;
        bool passed = true;
        QString reason;
        QVERIFY(startDailyBackup(t.db(), 10, &context, [&](bool ok, const QString&, const QString& why) {
            ++calls;
            passed = ok;
            reason = why;
        }));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
        QVERIFY(!passed);
        QVERIFY2(reason.startsWith(
                     QStringLiteral("Backup copy failed integrity check: Backup corrupted: CHECK constraint failed")),
                 qPrintable(reason));
        QVERIFY(entries(t->backupDirectory()).isEmpty());
        QVERIFY(lastDate().isEmpty());
        // The day's claim ended with the failed copy: the next start tries.
        WorkClaim next(t->databasePath(), QStringLiteral("daily-backup"));
        QCOMPARE(next.take(), WorkClaim::Outcome::Taken);
    }

    // The start goes on while the copy waits for a worker: with every
    // worker busy nothing of the copy exists yet, and once one is free the
    // backup still runs, checks and stands.
    void startUpDoesNotWaitForTheDaysCopy()
    {
        TestDatabase t;
        SalesFixture::addProduct(t->connection(), QStringLiteral("Milk"), 12000, 9000, 50);
        BusyWorkers workers;
        QObject context;
        bool finished = false;
        bool passed = false;
        QString placed;
        bool started = false;
        QString why;
        QVERIFY2(startDailyBackup(t.db(), 10, &context,
                                     [&](bool ok, const QString& path, const QString&) {
                                         finished = true;
                                         passed = ok;
                                         placed = path;
                                     },
                                     &started, &why),
                 qPrintable(why));
        QVERIFY(started);
        QTest::qWait(50);
        QVERIFY(!finished);
        QVERIFY(entries(t->backupDirectory()).isEmpty());

        workers.release();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
        QVERIFY(passed);
        QVERIFY(t->verifyBackup(placed));
        QCOMPARE(entries(t->backupDirectory()), QStringList{QFileInfo(placed).fileName()});
        QCOMPARE(lastDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Another program copy on the same file claimed today's backup first:
    // this one makes none (and so uploads none).
    void dayClaimedByAnotherCopyIsNotBackedUpTwice()
    {
        TestDatabase t;
        WorkClaim other(t->databasePath(), QStringLiteral("daily-backup"));
        QCOMPARE(other.take(), WorkClaim::Outcome::Taken);
        QObject context;
        int calls = 0;
        bool started = true;
        QVERIFY(startDailyBackup(t.db(), 10, &context, [&](bool, const QString&, const QString&) { ++calls; },
                                 &started));
        QVERIFY(!started);
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        QVERIFY(entries(t->backupDirectory()).isEmpty());
    }

    // A program copy killed while its start-up backup was under way, started
    // again at once, makes the day's backup now: the day counted as done
    // only once a copy stood, and what the killed copy left is gone.
    void copyKilledDuringItsBackupMakesItAtTheNextStart()
    {
        TestDatabase t;
        SalesFixture::addProduct(t->connection(), QStringLiteral("Milk"), 12000, 9000, 50);
        const QString folder = t->backupDirectory();
        auto run = [&](const QStringList& extra) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(BACKUPPEER_PATH), QStringList{t.path()} + extra);
            return process;
        };
        std::unique_ptr<QProcess> killed = run({QStringLiteral("hold")});
        QVERIFY(killed->waitForReadyRead(60000));
        QVERIFY2(killed->readLine().startsWith("STARTED"), qPrintable(killed->readAllStandardError()));
        // Whatever stage the copy reached, its side files are left as a kill
        // mid-copy leaves them.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList({QStringLiteral("*.partial")}).isEmpty(), 60000);
        const QString partial = folder + QLatin1Char('/') + QDir(folder).entryList({QStringLiteral("*.partial")}).first();
        for (const char* side : {"-journal", "-wal", "-shm"})
            touch(partial + QLatin1String(side));
        killed->kill();
        QVERIFY(killed->waitForFinished(30000));
        QVERIFY(lastDate().isEmpty());

        std::unique_ptr<QProcess> restarted = run({});
        QVERIFY(restarted->waitForFinished(60000));
        QCOMPARE(restarted->readAllStandardOutput().trimmed(), QByteArray("DONE 1"));
        QCOMPARE(lastDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        const QStringList left = entries(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^pos_database_\\d{8}_\\d{6}\\.db$")).match(left.first()).hasMatch(),
                 qPrintable(left.first()));
        QVERIFY(t->verifyBackup(folder + QLatin1Char('/') + left.first()));

        // Done for the day: the next start makes none, and still clears what
        // a killed copy left.
        const QString stale = folder + QStringLiteral("/pos_database_20260101_000000.db.partial");
        touch(stale);
        touch(stale + QStringLiteral("-journal"));
        touch(folder + QStringLiteral("/pos_database_20260102_000000.db.partial-wal"));
        std::unique_ptr<QProcess> later = run({});
        QVERIFY(later->waitForFinished(60000));
        QVERIFY(later->readAllStandardOutput().startsWith("NOTHING"));
        QCOMPARE(entries(folder), left);
    }

    void backupNowSurvivesACopyStartedMeanwhile_data()
    {
        QTest::addColumn<bool>("claimedElsewhere"); // another copy holds the day's claim as Backup Now starts
        QTest::addColumn<QByteArray>("peerSays");
        // Backup Now holds the claim: the copy started meanwhile leaves the
        // day's copy to it.
        QTest::newRow("started while Backup Now copies") << false << QByteArray("NOTHING");
        // Backup Now copies without the claim; the copy started once its
        // holder let go takes it and makes the day's copy.
        QTest::newRow("started once the claim's holder let go") << true << QByteArray("DONE 1");
    }

    // A copy of the program started while "Backup Now" makes its copy never
    // takes the copy in the making for what a killed one left.
    void backupNowSurvivesACopyStartedMeanwhile()
    {
        QFETCH(bool, claimedElsewhere);
        QFETCH(QByteArray, peerSays);
        TestDatabase t;
        // Big enough that the copy is still being made when the other copy
        // starts its backup.
        withConnection(t.path(), QStringLiteral("filler"), [](QSqlDatabase db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE filler(bytes BLOB)")));
            QVERIFY(db.transaction());
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO filler VALUES (randomblob(65536))")));
            for (int i = 0; i < 640; ++i)
                QVERIFY(q.exec());
            QVERIFY(db.commit());
        });
        const QString folder = t->backupDirectory();
        WorkClaim holder(t->databasePath(), QStringLiteral("daily-backup"));
        if (claimedElsewhere)
            QCOMPARE(holder.take(), WorkClaim::Outcome::Taken);
        QProcess other;
        other.start(QStringLiteral(BACKUPPEER_PATH),
                    {t.path(), claimedElsewhere ? QStringLiteral("after-release") : QStringLiteral("after-partial")});
        QVERIFY(other.waitForReadyRead(60000));
        QVERIFY2(other.readLine().startsWith("READY"), qPrintable(other.readAllStandardError()));
        // The holder lets go once Backup Now's copy is under way.
        std::thread letGo([&] {
            QDeadlineTimer ceiling(60000);
            while (QDir(folder).entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty() && !ceiling.hasExpired())
                QThread::usleep(200);
            holder.release();
        });

        QString path;
        const bool copied = t->backupTo(folder, &path);
        letGo.join();
        QVERIFY2(copied, qPrintable(t->getLastError()));
        QVERIFY(other.waitForFinished(60000));
        QVERIFY(t->verifyBackup(path));
        QVERIFY2(other.readAllStandardOutput().trimmed().startsWith(peerSays), "the other copy did otherwise");
        // Copies only: no copy in the making or its lock is left behind.
        for (const QString& name : entries(folder))
            QVERIFY2(QRegularExpression(QStringLiteral("^pos_database_\\d{8}_\\d{6}\\.db$")).match(name).hasMatch(),
                     qPrintable(name));
    }

    // An interrupted backup's ".partial" file is removed by the next one.
    void leftoverPartialIsRemovedByTheNextBackup()
    {
        TestDatabase t;
        const QString folder = t->backupDirectory();
        QDir().mkpath(folder);
        touch(folder + QStringLiteral("/pos_database_20240101_000000.db.partial"), QByteArray(4096, 'x'));
        touch(folder + QStringLiteral("/notes.partial"));
        QString path;
        QVERIFY2(t->backupTo(folder, &path), qPrintable(t->getLastError()));
        QCOMPARE(entries(folder), QStringList({QStringLiteral("notes.partial"), QFileInfo(path).fileName()}));
    }

    void damagedCopyIsDeletedAndReported()
    {
        TestDatabase t;
        const QString folder = TestEnv::newFolder(QStringLiteral("copies"));
        const QString good = folder + QStringLiteral("/pos_database_20240101_000000.db");
        QVERIFY(t->backupTo(folder));
        const QStringList before = entries(folder);
        QCOMPARE(before.size(), 1);
        QVERIFY(QFile::rename(folder + QLatin1Char('/') + before.first(), good));

        breakCheckConstraint(t->connection());
        QString path;
        QVERIFY(!t->backupTo(folder, &path));
        QVERIFY2(t->getLastError().startsWith(
                     QStringLiteral("Backup copy failed integrity check: Backup corrupted: CHECK constraint failed")),
                 qPrintable(t->getLastError()));
        QVERIFY(path.isEmpty());
        // The earlier good copy stays, and nothing of the failed one is left.
        QCOMPARE(entries(folder), QStringList({QFileInfo(good).fileName()}));
        QVERIFY(t->verifyBackup(good));
    }

    void failedDailyCopyDoesNotRotateOrMark()
    {
        TestDatabase t;
        QDir().mkpath(t->backupDirectory());
        for (int i = 0; i < 3; ++i)
            touch(t->backupDirectory() + QStringLiteral("/pos_database_2024010%1_000000.db").arg(i + 1));
        breakCheckConstraint(t->connection());

        QVERIFY(!t->backupIfDue(1));
        QVERIFY(t->getLastError().startsWith(QStringLiteral("Backup copy failed integrity check: ")));
        QCOMPARE(entries(t->backupDirectory()).size(), 3);
        QVERIFY(lastDate().isEmpty());
    }

    void verifyReportsWhyACopyIsBad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("reasonStart");
        QTest::newRow("missing file") << QByteArray() << false << QStringLiteral("Cannot open backup file: ");
        QTest::newRow("not a database") << QByteArray(8192, 'z') << true
                                        << QStringLiteral("integrity_check failed: ");
    }

    void verifyReportsWhyACopyIsBad()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        QFETCH(QString, reasonStart);
        TestDatabase t;
        const QString file = TestEnv::newFolder() + QStringLiteral("/copy.db");
        if (create)
            touch(file, content);

        QString reason;
        QVERIFY(!t->verifyBackup(file, &reason));
        QVERIFY2(reason.startsWith(reasonStart), qPrintable(reason));
        QCOMPARE(QFileInfo::exists(file), create);
        QVERIFY(!t->verifyBackup(file)); // no place for the reason is fine too
        QVERIFY(t->isOpen());
    }

    void verifyNamesTheFirstProblem()
    {
        TestDatabase t;
        const QString folder = TestEnv::newFolder(QStringLiteral("copies"));
        breakCheckConstraint(t->connection());
        const QString file = folder + QStringLiteral("/raw.db");
        QSqlQuery q(t->connection());
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(file);
        QVERIFY(q.exec());

        QString reason;
        QVERIFY(!t->verifyBackup(file, &reason));
        QCOMPARE(reason, QStringLiteral("Backup corrupted: CHECK constraint failed in purchase_orders"));
    }

    void rotationDeletesOnlyTheOldestCopies_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("copiesLeft");
        QTest::newRow("ten of twelve") << 10 << 10;
        QTest::newRow("more than there are") << 20 << 12;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative") << -3 << 0;
    }

    void rotationDeletesOnlyTheOldestCopies()
    {
        QFETCH(int, keep);
        QFETCH(int, copiesLeft);
        TestDatabase t;
        const QString folder = TestEnv::newFolder(QStringLiteral("copies"));
        QStringList copies;
        for (int day = 1; day <= 12; ++day)
            copies << QStringLiteral("pos_database_202403%1_120000.db").arg(day, 2, 10, QLatin1Char('0'));
        // Written newest first, so the order on disk says nothing.
        for (auto it = copies.crbegin(); it != copies.crend(); ++it)
            touch(folder + QLatin1Char('/') + *it);
        const QStringList others = {"notes.db", "pos_database_20240301_120000.db.partial", "pos_database.db",
                                    "pos_database_20240101_000000.txt", "my_pos_database_20200101_000000.db"};
        for (const QString& name : others)
            touch(folder + QLatin1Char('/') + name);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("pos_database_20000101_000000.db")));

        t->rotateBackups(folder, keep);

        QStringList expected = copies.mid(copies.size() - copiesLeft) + others;
        expected << QStringLiteral("pos_database_20000101_000000.db");
        expected.sort();
        QCOMPARE(entries(folder), expected);
    }
};

QUORVANE_TEST_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
