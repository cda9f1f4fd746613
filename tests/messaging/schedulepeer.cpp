// A second program copy's schedule engine, run as its own process by the
// schedule tests:
//   schedulepeer DATABASE CLOCK
// opens the database file, registers the SMS provider (its address comes
// from the installation settings the test wrote), prints "READY", waits
// for a line on standard input, runs one tick at CLOCK (ISO local time)
// and prints "FIRED <id> <ok>" for each firing it made.

#include "data/database.h"
#include "support/peerstart.h"
#include "messaging/schedulemanager.h"
#include "messaging/whatsappmanager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PeerTill till;
    if (const int failed = till.open(2))
        return failed;
    Database& database = till.database;
    const QStringList args = app.arguments();
    ScheduleManager engine(database);
    if (!engine.initDatabase())
        return 4;
    AfricasTalkingProvider sms;
    sms.apiKey = QStringLiteral("peer-key");
    sms.username = QStringLiteral("shop");
    engine.registerProvider(&sms);
    const QDateTime clock = QDateTime::fromString(args.at(2), Qt::ISODate);
    engine.setClock([clock] { return clock; });
    QObject::connect(&engine, &ScheduleManager::scheduleFired, &app, [&app](int id, bool ok) {
        std::printf("FIRED %d %d\n", id, ok ? 1 : 0);
        std::fflush(stdout);
        app.quit();
    });

    std::printf("READY\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    engine.onTick();
    // The copy that did not claim the slot has nothing to wait for.
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    return app.exec();
}
