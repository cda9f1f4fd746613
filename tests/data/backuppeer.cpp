// A program copy's start-up backup without windows, run as its own process
// by the backup tests:
//   backuppeer DATABASE [hold]
// opens the database file and starts the day's backup. With "hold" it
// prints "STARTED" once the copy is under way and never returns to its event
// loop (so the copy is never finished there), waiting to be killed; without
// it prints "DONE <ok>" when the backup ends or "NOTHING" when none was due.

#include "data/dailybackup.h"
#include "data/database.h"
#include "support/peerstart.h"

#include <QCoreApplication>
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
