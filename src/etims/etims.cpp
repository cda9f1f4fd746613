/*
 * Answers for a till without a control unit by writing a row to etims_log the first time a sale is
 * handed in and returning an unsuccessful result. initSchema() has to create the table first:
 * without it the count query cannot run, and the sale is answered but not logged.
 */
#include "etims/etims.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

StubEtimsClient::StubEtimsClient(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool StubEtimsClient::initSchema()
{
    QSqlQuery query(m_db);
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS etims_log ("
                                     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "sale_id INTEGER NOT NULL, "
                                     "status TEXT NOT NULL, "
                                     "message TEXT, "
                                     "logged_at TEXT NOT NULL)"));
}

EtimsTransmitResult StubEtimsClient::transmitSale(int saleId)
{
    QSqlQuery count(m_db);
    if (count.prepare(QStringLiteral("SELECT COUNT(*) FROM etims_log WHERE sale_id = ?"))) {
        count.addBindValue(saleId);
        // The table has no unique constraint on sale_id, so this check is what keeps a sale to one
        // row: a second call for sale 12 counts 1 and inserts nothing.
        if (count.exec() && count.next() && count.value(0).toInt() == 0) {
            QSqlQuery insert(m_db);
            if (insert.prepare(QStringLiteral("INSERT INTO etims_log (sale_id, status, message, logged_at) "
                                              "VALUES (?, 'stubbed', ?, ?)"))) {
                insert.addBindValue(saleId);
                insert.addBindValue(QStringLiteral("eTIMS device not onboarded; invoice queued locally."));
                insert.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
                insert.exec();
            }
        }
    }
    // ok and reference keep their defaults, so the answer reads as not filed.
    EtimsTransmitResult result;
    result.message = QCoreApplication::translate(
        "StubEtimsClient", "eTIMS not onboarded — invoice recorded locally only. Onboard a KRA OSCU/VSCU device to "
                           "enable transmission.");
    return result;
}
