/*
 * Checks the client that stands in for eTIMS while no device is onboarded: a sale is never
 * reported as sent, but it is queued once in etims_log. Each test opens a TestDatabase first,
 * because the client and logRows() both work on the default connection. initSchema() has to run
 * before transmitSale() can log anything.
 */
#include "etims/etims.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>

class TestStubEtimsClient : public QObject
{
    Q_OBJECT

    static int logRows(const QString& where = QStringLiteral("1 = 1"))
    {
        // Gives -1 when the query fails, so a missing table is told apart from an empty one, which
        // gives 0.
        QSqlQuery q;
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM etims_log WHERE ") + where) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private slots:
    void logsEachSaleOnce()
    {
        TestDatabase db;
        StubEtimsClient client(QSqlDatabase::database());
        QVERIFY(!client.isOnboarded());
        QVERIFY(client.initSchema());
        // Three calls for two different sales: the repeat of sale 7 must not add a row, so 2 are
        // left.
        const EtimsTransmitResult first = client.transmitSale(7);
        const EtimsTransmitResult second = client.transmitSale(7);
        client.transmitSale(8);
        QCOMPARE(logRows(), 2);
        QCOMPARE(logRows(QStringLiteral("status = 'stubbed' AND message = 'eTIMS device not onboarded; invoice "
                                        "queued locally.'")),
                 2);
        for (const EtimsTransmitResult& r : {first, second}) {
            QVERIFY(!r.ok);
            QVERIFY(r.reference.isEmpty());
            QCOMPARE(r.message, QStringLiteral("eTIMS not onboarded — invoice recorded locally only. Onboard a KRA "
                                               "OSCU/VSCU device to enable transmission."));
        }
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT logged_at FROM etims_log")) && q.next());
        QVERIFY(QDateTime::fromString(q.value(0).toString(), Qt::ISODate).isValid());
        // With a trailing Z, Qt would read the time as UTC; the log holds it without that mark.
        QVERIFY(!q.value(0).toString().endsWith('Z'));
        QVERIFY(!client.isOnboarded());
    }

    void withoutTableWritesNothing()
    {
        TestDatabase db;
        StubEtimsClient client(QSqlDatabase::database());
        const EtimsTransmitResult r = client.transmitSale(1);
        QVERIFY(!r.ok);
        QVERIFY(r.message.startsWith(QStringLiteral("eTIMS not onboarded")));
        // The query itself fails here, so transmitSale() has not created the table on its own.
        QCOMPARE(logRows(), -1);
    }
};

QUORVANE_TEST_MAIN(TestStubEtimsClient)
#include "tst_etims.moc"
