// A program copy's start-up backup without windows, run as its own process
// by the backup tests:
//   backuppeer DATABASE [hold | after-partial]
// opens the database file and starts the day's backup. With "hold" it
// prints "STARTED" once the copy is under way and never returns to its event
// loop (so the copy is never finished there), waiting to be killed; without
// it prints "DONE <ok>" when the backup ends or "NOTHING" when none was due.
// With "after-partial" it prints "READY" once the file is open and starts
// only when a copy in the making (a ".partial" file) shows in the backup
// folder: a copy started while another one backs up. With "after-release"
// it waits, after that, until no copy holds the day's claim.

#include "data/dailybackup.h"
#include "data/database.h"
#include "data/workclaim.h"
#include "support/peerstart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PeerTill till;
    if (const int failed = till.open(1))
        return failed;
    Database& database = till.database;
    const QStringList args = app.arguments();
    const bool afterRelease = args.value(2) == QLatin1String("after-release");
    if (args.value(2) == QLatin1String("after-partial") || afterRelease) {
        std::printf("READY\n");
        std::fflush(stdout);
        const QDir folder(database.backupDirectory());
        QDeadlineTimer ceiling(60000);
        while (folder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty() && !ceiling.hasExpired())
            QThread::usleep(200);
        for (WorkClaim probe(database.databasePath(), QStringLiteral("daily-backup"));
             afterRelease && probe.take() != WorkClaim::Outcome::Taken && !ceiling.hasExpired();)
            QThread::usleep(200);
    }
    bool started = false;
    QString why;
    const bool ok = startDailyBackup(
        database, 10, &app,
        [&app](bool done, const QString&, const QString&) {
            std::printf("DONE %d\n", done ? 1 : 0);
            std::fflush(stdout);
            app.quit();
        },
        &started, &why);
    if (!ok || !started) {
        std::printf("NOTHING %s\n", qPrintable(why));
        std::fflush(stdout);
        return 0;
    }
    if (args.value(2) == QLatin1String("hold")) {
        std::printf("STARTED\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    return app.exec();
}
