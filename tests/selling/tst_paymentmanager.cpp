/*
 * Exercises PaymentManager against throwaway SQLite databases: tenders go in through recordPayment
 * or as raw rows and are read back as history, summaries, daily totals and shift totals. A test
 * that touches stored payments first builds a TestDatabase and then a manager on its connection,
 * since constructing the manager is what creates the PaymentRecords table. Input comes from small
 * builders, and failures are judged by the return value, the paymentRecorded signal and the rows
 * left behind. Times are mostly local, so the tests depend on the time zone of the process.
 */
#include "selling/paymentmanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "fileconnection.h"
#include "tablesnapshot.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>

// Lets a PaymentMethod travel inside a QVariant, which the typed "method" column of
// storedNamesReadBack_data and its QFETCH need in order to compile.
Q_DECLARE_METATYPE(PaymentMethod)

namespace {

// Checks nothing, so a NaN amount passes straight through; the failure tests rely on that.
PaymentRecord tender(PaymentMethod method, double amount, const QDateTime& when, const QString& ref = {},
                     const QString& notes = {})
{
    PaymentRecord r;
    r.method = method;
    r.amount = amount;
    r.reference = ref;
    r.notes = notes;
    r.timestamp = when;
    return r;
}

// Without a time spec QDateTime means local time, so the moment this yields shifts with the zone
// of the process, while the calendar day stays the one given.
QDateTime local(int y, int m, int d, int h, int min, int sec)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, sec));
}

// Returns -1 when the query fails, so a missing table cannot pass for an empty one in a comparison
// with 0.
int rowCount(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Writes a row past the manager, so the method can be text that no PaymentMethod value produces.
// The PaymentRecords table must exist already. QVERIFY2 leaves a function with a plain return, so
// this must stay void, and after a failed insert the calling test still runs on.
void insertRaw(QSqlDatabase db, int transactionId, const QString& method, double amount, const QString& time)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO PaymentRecords (TransactionID, PaymentMethod, Amount, Timestamp) "
                             "VALUES (?, ?, ?, ?)"));
    q.addBindValue(transactionId);
    q.addBindValue(method);
    q.addBindValue(amount);
    q.addBindValue(time);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

} // namespace

class TestPaymentManager : public QObject
{
    Q_OBJECT

private slots:
    void tableAppearsOnlyWithTheManagerAndTouchesNothingElse();
    void methodNamesAndColours_data();
    void methodNamesAndColours();
    void storedNamesReadBack_data();
    void storedNamesReadBack();
    void paymentsRoundTripThroughTheFile();
    void emptyTenderListStillReportsTheTotal();
    void failedTenderStoresNothingOfTheTransaction();
    void failedTenderInsideCallersTransactionKeepsIt();
    void totalsFollowTheLocalDay();
    void dayWithoutRecordsHasEightZeroKeys();
    void shiftSummaryNeedsTransactionsTable();
    void shiftSummaryAddsNamesThatFallUnderOther();
};

void TestPaymentManager::tableAppearsOnlyWithTheManagerAndTouchesNothingElse()
{
    TestDatabase t(true, true);
    QSqlDatabase db = t->connection();
    // The manager is built and destroyed inside the lambda, so the check covers whatever its
    // constructor does to the schema.
    checkOnlyTablesAppear(db, {QStringLiteral("PaymentRecords")}, [&db] { PaymentManager manager(db); });
}

void TestPaymentManager::methodNamesAndColours_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    QTest::newRow("cash") << 0 << "Cash" << "#4caf50";
    QTest::newRow("card") << 1 << "Card" << "#2196f3";
    QTest::newRow("mobile money") << 2 << "Mobile Money" << "#9c27b0";
    QTest::newRow("bank transfer") << 3 << "Bank Transfer" << "#ff9800";
    QTest::newRow("check") << 4 << "Check" << "#795548";
    QTest::newRow("gift card") << 5 << "Gift Card" << "#e91e63";
    QTest::newRow("store credit") << 6 << "Store Credit" << "#00bcd4";
    QTest::newRow("other") << 7 << "Other" << "#9e9e9e";
    // Values on both sides of the valid range 0 to 7 must fall back to the name and colour of
    // Other.
    QTest::newRow("out of range") << 42 << "Other" << "#9e9e9e";
    QTest::newRow("negative") << -1 << "Other" << "#9e9e9e";
}

void TestPaymentManager::methodNamesAndColours()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QFETCH(QString, colour);
    // The column holds plain ints so that 42 and -1, which have no enumerator, can be handed over
    // as well.
    const auto method = static_cast<PaymentMethod>(value);
    QCOMPARE(PaymentManager::paymentMethodName(method), name);
    // QColor::name() gives "#rrggbb" in lower case, so the expected colours have to be written in
    // lower case too.
    QCOMPARE(PaymentManager::paymentMethodColor(method).name(), colour);
    QVERIFY(PaymentManager::paymentMethodIcon(method).isEmpty());
}

void TestPaymentManager::storedNamesReadBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<PaymentMethod>("method");
    QTest::newRow("Cash") << "Cash" << PaymentMethod::Cash;
    QTest::newRow("Mobile Money") << "Mobile Money" << PaymentMethod::MobileMoney;
    QTest::newRow("Store Credit") << "Store Credit" << PaymentMethod::StoreCredit;
    // Stored names match exactly: case is not folded and blanks are not trimmed, so "cash" and
    // "Card " both read back as Other instead of being refused.
    QTest::newRow("lower case") << "cash" << PaymentMethod::Other;
    QTest::newRow("trailing blank") << "Card " << PaymentMethod::Other;
    QTest::newRow("empty") << "" << PaymentMethod::Other;
    QTest::newRow("unknown") << "Voucher" << PaymentMethod::Other;
}

void TestPaymentManager::storedNamesReadBack()
{
    QFETCH(QString, stored);
    QFETCH(PaymentMethod, method);
    TestDatabase t;
    QSqlDatabase db = t->connection();
    // Has to come before insertRaw, because the table the row goes into appears with the manager.
    PaymentManager manager(db);
    insertRaw(db, 9, stored, 4.5, QStringLiteral("2024-05-01T10:00:00"));

    const QList<PaymentRecord> history = manager.getPaymentHistory(9);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().method, method);
}

void TestPaymentManager::paymentsRoundTripThroughTheFile()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    const QList<PaymentRecord> tenders = {
        tender(PaymentMethod::MobileMoney, 150.25, local(2024, 5, 1, 10, 0, 0), "QK12AB34CD", "till 2"),
        tender(PaymentMethod::Cash, 49.75, local(2024, 5, 1, 9, 59, 0)),
        tender(PaymentMethod::GiftCard, 20.0, local(2024, 5, 1, 10, 0, 0), "GC-77"),
    };
    {
        PaymentManager writer(db);
        QSignalSpy recorded(&writer, &PaymentManager::paymentRecorded);
        // Three tenders make one signal, not three: it carries the transaction id and the total of
        // the whole payment, 150.25 + 49.75 + 20.0 = 220.0.
        QVERIFY(writer.recordPayment(31, PaymentSummary{tenders, 220.0}));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().at(0).toInt(), 31);
        QCOMPARE(recorded.first().at(1).toDouble(), 220.0);
        // A second transaction timed before every tender of 31. If reading ignored the transaction
        // id, this card payment would turn up first in the list below.
        QVERIFY(writer.recordPayment(32, PaymentSummary{{tender(PaymentMethod::Card, 5.0, local(2024, 5, 1, 8, 0, 0))},
                                                        5.0}));
    }

    // A second connection on the same file sees what was stored.
    {
        FileConnection file(t.path(), QStringLiteral("reader"));
        QVERIFY(file.isOpen());
        // The reference points into the FileConnection, so that object must outlive the reader;
        // declaring it first in the block ensures this.
        QSqlDatabase& other = file.db();
        PaymentManager reader(other);
        const PaymentSummary back = reader.getPaymentSummary(31);
        QCOMPARE(back.payments.size(), 3);
        // Oldest first; equal times keep the order they were recorded in.
        const QList<int> order = {1, 0, 2};
        // Each entry of order is an index into tenders: the 09:59 cash tender (1) comes first,
        // then the two from 10:00, mobile money (0) before gift card (2).
        for (int i = 0; i < order.size(); ++i) {
            const PaymentRecord& want = tenders.at(order.at(i));
            const PaymentRecord& got = back.payments.at(i);
            QCOMPARE(got.method, want.method);
            QCOMPARE(got.amount, want.amount);
            QCOMPARE(got.reference, want.reference);
            QCOMPARE(got.notes, want.notes);
            QCOMPARE(got.timestamp, want.timestamp);
        }
        QCOMPARE(back.totalPaid, 220.0);
        QCOMPARE(reader.getPaymentSummary(32).totalPaid, 5.0);
        QVERIFY(reader.getPaymentHistory(33).isEmpty());
        // An unknown transaction yields an empty list and a zero total, not an error.
        QCOMPARE(reader.getPaymentSummary(33).totalPaid, 0.0);
    }
}

void TestPaymentManager::emptyTenderListStillReportsTheTotal()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    QSignalSpy recorded(&manager, &PaymentManager::paymentRecorded);
    // The signal repeats the total handed in: summing the empty list would give 0, yet 12.5 is
    // expected. Success here means no row is written.
    QVERIFY(manager.recordPayment(5, PaymentSummary{{}, 12.5}));
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.first().at(0).toInt(), 5);
    QCOMPARE(recorded.first().at(1).toDouble(), 12.5);
    QCOMPARE(rowCount(db, QStringLiteral("PaymentRecords")), 0);
}

// The valid cash tender comes first and the failing card tender second, so a count of zero shows
// that a row already accepted is taken back with the rest.
void TestPaymentManager::failedTenderStoresNothingOfTheTransaction()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    QSignalSpy recorded(&manager, &PaymentManager::paymentRecorded);
    // SQLite stores a NaN as NULL, which the NOT NULL amount refuses.
    const PaymentSummary summary{{tender(PaymentMethod::Cash, 10.0, local(2024, 5, 1, 9, 0, 0)),
                                  tender(PaymentMethod::Card, std::nan(""), local(2024, 5, 1, 9, 0, 0))},
                                 10.0};
    // Must be set up before the call that logs. It also makes the test fail if the message never
    // comes; the pattern leaves the text after the colon open because that part is the database's
    // own.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PaymentManager\\] Error recording payment:")));
    QVERIFY(!manager.recordPayment(7, summary));
    QCOMPARE(recorded.size(), 0);
    QCOMPARE(rowCount(db, QStringLiteral("PaymentRecords")), 0);

    // The same transaction recorded again afterwards is stored once.
    QVERIFY(manager.recordPayment(7, PaymentSummary{{summary.payments.first()}, 10.0}));
    QCOMPARE(manager.getPaymentHistory(7).size(), 1);
}

void TestPaymentManager::failedTenderInsideCallersTransactionKeepsIt()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    // SQLite does not nest BEGIN, so recordPayment has to cope with a transaction that is already
    // open, and its failure may undo only its own rows.
    QVERIFY(db.transaction());
    QVERIFY(manager.recordPayment(1, PaymentSummary{{tender(PaymentMethod::Cash, 3.0, local(2024, 5, 1, 9, 0, 0))}, 3.0}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PaymentManager\\] Error recording payment:")));
    QVERIFY(!manager.recordPayment(
        2, PaymentSummary{{tender(PaymentMethod::Card, std::nan(""), local(2024, 5, 1, 9, 0, 0))}, 1.0}));
    // SQLite refuses a COMMIT when no transaction is open, so this fails if the refused payment
    // rolled back the caller's transaction.
    QVERIFY(db.commit());
    QCOMPARE(manager.getPaymentHistory(1).size(), 1);
    QCOMPARE(manager.getPaymentHistory(2).size(), 0);
}

void TestPaymentManager::totalsFollowTheLocalDay()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    // Nairobi is three hours ahead of UTC: 21:30 UTC on the 10th is already
    // half past midnight on the 11th at the till.
    const QDateTime lateUtc(QDate(2024, 3, 10), QTime(21, 30), Qt::UTC);
    // Each tender counts on its own local day, even within one transaction. The 10th gets 100.0
    // cash and the card payment from exactly midnight; the 11th gets 7.5 + 2.25 = 9.75 cash.
    // Taking the late tender by its UTC date would make the 10th 107.5.
    QVERIFY(manager.recordPayment(1, PaymentSummary{{tender(PaymentMethod::Cash, 100.0, local(2024, 3, 10, 23, 59, 0)),
                                                     tender(PaymentMethod::Cash, 7.5, lateUtc),
                                                     tender(PaymentMethod::Card, 40.0, local(2024, 3, 10, 0, 0, 0)),
                                                     tender(PaymentMethod::Cash, 2.25, local(2024, 3, 11, 0, 0, 0))},
                                                    149.75}));

    QCOMPARE(manager.getTotalByMethod(PaymentMethod::Cash, QDate(2024, 3, 10)), 100.0);
    QCOMPARE(manager.getTotalByMethod(PaymentMethod::Cash, QDate(2024, 3, 11)), 9.75);
    QCOMPARE(manager.getTotalByMethod(PaymentMethod::Card, QDate(2024, 3, 10)), 40.0);
    QCOMPARE(manager.getTotalByMethod(PaymentMethod::Card, QDate(2024, 3, 11)), 0.0);

    const QMap<PaymentMethod, double> day = manager.getDailySummary(QDate(2024, 3, 10));
    // The size matters because QMap::value() returns 0.0 for a missing key too; eight entries show
    // that methods without payments are listed as well.
    QCOMPARE(day.size(), 8);
    QCOMPARE(day.value(PaymentMethod::Cash), 100.0);
    QCOMPARE(day.value(PaymentMethod::Card), 40.0);
    QCOMPARE(day.value(PaymentMethod::Other), 0.0);
}

void TestPaymentManager::dayWithoutRecordsHasEightZeroKeys()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    // Stored two days before the day asked for, so the zeros below come from the date filter and
    // not from an empty table.
    QVERIFY(manager.recordPayment(1, PaymentSummary{{tender(PaymentMethod::Cash, 5.0, local(2024, 3, 10, 12, 0, 0))}, 5.0}));

    const QMap<PaymentMethod, double> day = manager.getDailySummary(QDate(2024, 3, 12));
    QCOMPARE(day.size(), 8);
    for (int value = 0; value <= 7; ++value) {
        // Checked before the value, since a missing key would also read as 0.0.
        QVERIFY(day.contains(static_cast<PaymentMethod>(value)));
        QCOMPARE(day.value(static_cast<PaymentMethod>(value)), 0.0);
    }
}

void TestPaymentManager::shiftSummaryNeedsTransactionsTable()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    QVERIFY(manager.recordPayment(1, PaymentSummary{{tender(PaymentMethod::Cash, 5.0, local(2024, 3, 10, 12, 0, 0))}, 5.0}));
    // Recording works without a Transactions table, but the shift cannot be looked up then, and
    // the answer is an empty map.
    QVERIFY(manager.getShiftSummary(1).isEmpty());
}

void TestPaymentManager::shiftSummaryAddsNamesThatFallUnderOther()
{
    TestDatabase t;
    QSqlDatabase db = t->connection();
    PaymentManager manager(db);
    QSqlQuery q(db);
    // These two columns are enough for the shift summary, which links payments to shifts through
    // them.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Transactions (TransactionID INTEGER PRIMARY KEY, ShiftID INTEGER)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO Transactions VALUES (1, 4), (2, 4), (3, 5)")));
    const QString when = QStringLiteral("2024-03-10T12:00:00");
    insertRaw(db, 1, QStringLiteral("Cash"), 10.0, when);
    insertRaw(db, 2, QStringLiteral("Cash"), 2.5, when);
    insertRaw(db, 2, QStringLiteral("Card"), 8.0, when);
    insertRaw(db, 1, QStringLiteral("Other"), 1.0, when);
    // Voucher is no known name and falls under Other, which already has 1.0 from transaction 1.
    // The two must be added to 4.0; assigning per stored name would keep only one of them.
    insertRaw(db, 2, QStringLiteral("Voucher"), 3.0, when);
    insertRaw(db, 3, QStringLiteral("Cash"), 99.0, when);

    const QMap<PaymentMethod, double> shift = manager.getShiftSummary(4);
    // Unlike the daily summary, only methods that occur in the shift get a key. Transaction 3
    // belongs to shift 5, so its 99.0 stays out of the 12.5 cash.
    QCOMPARE(shift.size(), 3);
    QCOMPARE(shift.value(PaymentMethod::Cash), 12.5);
    QCOMPARE(shift.value(PaymentMethod::Card), 8.0);
    QCOMPARE(shift.value(PaymentMethod::Other), 4.0);
    QVERIFY(manager.getShiftSummary(6).isEmpty());
}

// A class with Q_OBJECT in a .cpp needs its generated .moc included after the definition, or its
// meta-object code is missing at link time.
QUORVANE_TEST_MAIN(TestPaymentManager)
#include "tst_paymentmanager.moc"
