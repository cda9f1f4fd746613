#include "data/workclaim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What take() gives in a child process that runs as an ordinary user (when
// started as root), so that file modes hold for it as they do at a shop.
int takeAsOrdinaryUser(const QString& databasePath, const QString& job)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        WorkClaim claim(databasePath, job);
        ::_exit(static_cast<int>(claim.take()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A claim taken in a child process and held there until release(): a
// second program copy on the same file.
class ClaimInChild
{
public:
    ~ClaimInChild() { release(); }

    // Runs as an ordinary account when asked (and when started as root).
    bool start(const QString& databasePath, const QString& job, bool asOrdinaryUser)
    {
        int answer[2];
        int hold[2];
        if (::pipe(answer) != 0 || ::pipe(hold) != 0)
            return false;
        m_child = ::fork();
        if (m_child < 0)
            return false;
        if (m_child == 0) {
            ::close(answer[0]);
            ::close(hold[1]);
            if (asOrdinaryUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(100);
            WorkClaim claim(databasePath, job);
            const int outcome = static_cast<int>(claim.take());
            const QByteArray line = QByteArray::number(outcome) + ' ' + claim.lastError().toUtf8();
            if (::write(answer[1], line.constData(), size_t(line.size())) < 0)
                ::_exit(101);
            ::close(answer[1]);
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        QByteArray line;
        char buffer[512];
        for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
            line.append(buffer, n);
        ::close(answer[0]);
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return false;
        outcome = line.left(space).toInt();
        error = QString::fromUtf8(line.mid(space + 1));
        return true;
    }

    void release()
    {
        if (m_child <= 0)
            return;
        ::close(m_hold);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
    }

    int outcome = -1;
    QString error;

private:
    pid_t m_child = -1;
    int m_hold = -1;
};

} // namespace

class TestWorkClaim : public QObject
{
    Q_OBJECT

private slots:
    // A lock file the user made read-only still decides which copy does the
    // work: the lock needs no write access, and the file is left as it is.
    void aReadOnlyLockFileStillClaims()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString database = dir.filePath(QStringLiteral("shop till.db"));
        const QString lock = WorkClaim::lockPathFor(database, QStringLiteral("hub-sync"));
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0 || ::geteuid() != 0);
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0444) == 0);

        QCOMPARE(takeAsOrdinaryUser(database, QStringLiteral("hub-sync")),
                 static_cast<int>(WorkClaim::Outcome::Taken));

        // Held here, the read-only file still keeps a second copy out.
        WorkClaim here(database, QStringLiteral("hub-sync"));
        QCOMPARE(here.take(), WorkClaim::Outcome::Taken);
        QCOMPARE(takeAsOrdinaryUser(database, QStringLiteral("hub-sync")),
                 static_cast<int>(WorkClaim::Outcome::HeldElsewhere));
        QCOMPARE(QFileInfo(lock).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // A lock file that cannot be made says why.
    void aLockFileThatCannotBeMadeSaysWhy()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("missing folder"));
        WorkClaim claim(folder + QStringLiteral("/till.db"), QStringLiteral("daily-backup"));
        QCOMPARE(claim.take(), WorkClaim::Outcome::Failed);
        QVERIFY(claim.lastError().contains(claim.lockPath()));
        QVERIFY(!claim.isHeld());
    }

    // A claim that fails for a reason other than another copy holding it
    // names the lock file and what the owner does about it.
    void aLockFileInTheWaySaysWhatToDo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("advice");
        QTest::newRow("a folder in its place") << QStringLiteral("folder") << QStringLiteral("remove that folder");
        QTest::newRow("another account's file") << QStringLiteral("foreign") << QStringLiteral("another account");
    }

    void aLockFileInTheWaySaysWhatToDo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, advice);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("needs root to leave a file of another account");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QString database = dir.filePath(QStringLiteral("till.db"));
        const QString lock = WorkClaim::lockPathFor(database, QStringLiteral("filing-sender"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock));
        } else {
            // Left by a start with sudo: root's own, owner-only.
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        }

        ClaimInChild shop;
        QVERIFY(shop.start(database, QStringLiteral("filing-sender"), true));
        QCOMPARE(shop.outcome, static_cast<int>(WorkClaim::Outcome::Failed));
        QVERIFY2(shop.error.contains(lock), qPrintable(shop.error));
        QVERIFY2(shop.error.contains(advice), qPrintable(shop.error));
        QVERIFY2(!shop.error.contains(QLatin1String("errno")), qPrintable(shop.error));
        // Whatever was in the way is left as it was.
        QCOMPARE(QFileInfo(lock).isDir(), kind == QLatin1String("folder"));
    }

    // A lock file removed while its claim is held is no longer a lock: the
    // holder sees that and takes the claim again, so only one copy works.
    void aLockFileDeletedWhileHeldIsTakenAgain()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString database = dir.filePath(QStringLiteral("till.db"));
        WorkClaim here(database, QStringLiteral("schedule-7"));
        QCOMPARE(here.take(), WorkClaim::Outcome::Taken);
        QVERIFY(QFile::remove(here.lockPath()));

        ClaimInChild other;
        QVERIFY(other.start(database, QStringLiteral("schedule-7"), false));
        QCOMPARE(other.outcome, static_cast<int>(WorkClaim::Outcome::Taken));
        QCOMPARE(here.take(), WorkClaim::Outcome::HeldElsewhere);
        QVERIFY(!here.isHeld());
        other.release();

        // Deleted with nobody else about: taken again on a file at its path.
        QCOMPARE(here.take(), WorkClaim::Outcome::Taken);
        QVERIFY(QFile::remove(here.lockPath()));
        QCOMPARE(here.take(), WorkClaim::Outcome::Taken);
        QVERIFY(QFileInfo::exists(here.lockPath()));
        ClaimInChild late;
        QVERIFY(late.start(database, QStringLiteral("schedule-7"), false));
        QCOMPARE(late.outcome, static_cast<int>(WorkClaim::Outcome::HeldElsewhere));
    }
};

QTEST_GUILESS_MAIN(TestWorkClaim)
#include "tst_workclaim.moc"
