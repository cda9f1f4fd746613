/*
 * Reads the active catalogue through a short-lived connection of its own, so callers share no
 * connection with each other.
 */
#include "data/productsnapshot.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QDebug>

#include <atomic>

ProductSnapshot readActiveProducts(const QString& databasePath)
{
    // Gives each call its own connection name, even when two threads call at once.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("productSnapshot-%1").arg(serial.fetch_add(1));
    ProductSnapshot snapshot;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(databasePath);
        // Wait out a writer's lock instead of failing at once.
        connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (connection.open()) {
            ProductRepository repository(connection);
            snapshot.products = repository.getAllProducts(&snapshot.ok);
        } else {
            qWarning() << "[ProductSnapshot] cannot open" << databasePath << connection.lastError().text();
        }
        connection.close();
    }
    // The repository and the connection must be out of scope before the name is removed.
    QSqlDatabase::removeDatabase(name);
    return snapshot;
}
