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
};

QTEST_GUILESS_MAIN(TestWorkClaim)
#include "tst_workclaim.moc"
