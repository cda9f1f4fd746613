#include "data/database.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));

    Database database;
    QTextStream out(stdout);
    if (!database.initialize(true)) {
        QTextStream(stderr) << "Failed to initialize database: " << database.getLastError() << Qt::endl;
        return 1;
    }
    out << "Database ready at " << database.databasePath() << Qt::endl;
    return 0;
}
