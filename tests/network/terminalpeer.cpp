// A terminal till's hub sync without windows, run as its own process by
// the hub sync tests:
//   terminalpeer DATABASE PORT
// opens the database file, pairs the sync agent with the hub on
// 127.0.0.1:PORT, runs one Sync Now and prints "FINISHED <ok> <summary>"
// when the cycle ends.

#include "data/database.h"
#include "support/peerstart.h"
#include "network/hubsyncagent.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PeerTill till;
    if (const int failed = till.open(2))
        return failed;
    Database& database = till.database;
    const QStringList args = app.arguments();
    HubSyncAgent agent(database);
    TerminalConfig config;
    config.enabled = true;
    config.hubHost = QStringLiteral("127.0.0.1");
    config.hubPort = quint16(args.at(2).toUInt());
    config.bearerToken = QStringLiteral("tok123");
    config.terminalId = QStringLiteral("T");
    config.terminalName = QStringLiteral("Front");
    agent.setConfig(config);
    QObject::connect(&agent, &HubSyncAgent::syncFinished, &app, [&app](bool ok, const QString& summary) {
        std::printf("FINISHED %d %s\n", ok ? 1 : 0, qPrintable(summary));
        std::fflush(stdout);
        app.quit();
    });
    agent.syncNow();
    return app.exec();
}
