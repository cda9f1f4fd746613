/*
 * Checks a cash-register shift against a real test database: opening, selling, voiding, closing,
 * history and table upgrade. Each test gets a fresh database in init(), builds a ShiftManager on
 * it through rebuild(), drives it through its public calls, then compares the record in memory
 * with what raw SQL finds in the Shifts table. Building a second manager on the same connection
 * stands in for a program restart, so state that lives only in memory shows up as a failure. The
 * last tests share one file between two connections and then between two processes; for the latter
 * the executable starts itself again as a seller, which main() tells apart by its first argument.
 */
#include "data/salerepository.h"
#include "fileconnection.h"
#include "selling/shiftmanager.h"
#include "support/rawsql.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

using RawSql::exec;
using RawSql::scalar;

// Qt::ISODate on a local time writes whole seconds and no offset, the same form the manager
// stores, so hand-made rows compare with real ones. Called at 14:00:00, isoAgo(3600) gives a text
// ending in T13:00:00.
QString isoAgo(qint64 seconds)
{
    return QDateTime::currentDateTime().addSecs(-seconds).toString(Qt::ISODate);
}

// Counts open and closed shifts alike, so a refused open that still left a row behind is noticed.
int rowCount()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Shifts")).toInt();
}

} // namespace

// QTest runs each private slot as a test, except init() and cleanup(), which wrap the tests, and
// the _data slots, which feed rows to the test of the same name. A new test therefore has to be
// declared among the private slots to run at all.
class TestShiftManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and also before each data row, so the rows of one test never see one
    // another's shifts.
    void init();
    void cleanup();

    void firstStartHasNoShift();
    void openShiftSurvivesRestart();
    void timesAreStoredAsLocalIsoText();
    void secondOpenAndCloseWithoutShiftAreRefused();
    void closeStoresFiguresAndResetsCurrent();
    void newestOfSeveralOpenRowsIsReopened();
    void openStateFollowsCloseTime();
    void historyCoversTheLastDays();
    void saleWithoutShiftChangesNothing();
    void voidLowersOnlyTheSalesTotal();
    void cashierNameIsStoredAsPassed_data();
    void cashierNameIsStoredAsPassed();
    void expectedCashCountsOnlyDrawerCash();
    void longShiftStaysOnTheCent();
    void olderTableGainsTheCashColumn();
    void twoManagersOnOneFileShareTheShift();
    void twoProcessesSellingInOneShiftAddUp();

    void shiftSaleFigures_data();
    void shiftSaleFigures();

private:
    // Owns the database that m_db points into. It is declared first, so it is destroyed after
    // m_db.
    std::unique_ptr<TestDatabase> m_t;
    QSqlDatabase m_db;
    // Gives a manager that knows nothing but what the database holds. Earlier managers may still
    // be alive on the same connection; the tests use this to compare a running manager with a
    // freshly loaded one.
    std::unique_ptr<ShiftManager> rebuild()
    {
        return std::make_unique<ShiftManager>(m_db);
    }
};

void TestShiftManager::init()
{
    m_t = std::make_unique<TestDatabase>();
    m_db = m_t->db().connection();
}

void TestShiftManager::cleanup()
{
    // QSqlDatabase is a shared handle, so this copy is let go before its owner is destroyed. In
    // the other order the handle would outlive the test database it belongs to.
    m_db = QSqlDatabase();
    m_t.reset();
}

void TestShiftManager::firstStartHasNoShift()
{
    auto shifts = rebuild();
    QVERIFY(m_db.tables().contains(QStringLiteral("Shifts")));
    // An id of -1 together with isOpen false is how the manager says that there is no shift;
    // building it creates the table but no row.
    QCOMPARE(shifts->currentShift().shiftId, -1);
    QVERIFY(!shifts->currentShift().isOpen);
    QCOMPARE(rowCount(), 0);
}

void TestShiftManager::openShiftSurvivesRestart()
{
    int openedId = 0;
    {
        // The inner block destroys this manager before the next one is built, so everything
        // checked below has to come from the table.
        auto shifts = rebuild();
        QSignalSpy opened(shifts.get(), &ShiftManager::shiftOpened);
        QVERIFY(shifts->openShift(QStringLiteral("Amina"), 2000));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("Amina"));
        openedId = shifts->currentShift().shiftId;
        QVERIFY(openedId > 0);
        // The figures are the sale amount, the discount and the cash that stays in the drawer. The
        // two sales give 1500 + 230.5 = 1730.5 in total and 20 in discounts, but 1500 in cash,
        // because the second one brought none.
        shifts->recordSale({1500, 0, 1500});
        shifts->recordSale({230.5, 20, 0});
    }
    auto shifts = rebuild();
    const ShiftRecord& s = shifts->currentShift();
    QVERIFY(s.isOpen);
    QCOMPARE(s.shiftId, openedId);
    QCOMPARE(s.cashierName, QStringLiteral("Amina"));
    QCOMPARE(s.transactionCount, 2);
    QCOMPARE(s.totalSales, 1730.5);
    QCOMPARE(s.totalDiscounts, 20.0);
    QCOMPARE(s.openingFloat, 2000.0);
    QCOMPARE(s.closingFloat, 0.0);
    QCOMPARE(s.cashSales, 1500.0);
    QVERIFY(s.notes.isEmpty());
    QVERIFY(s.openedAt.isValid());
    QVERIFY(!s.closedAt.isValid());
}

void TestShiftManager::timesAreStoredAsLocalIsoText()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 0));
    QVERIFY(shifts->closeShift(0, QString()));
    // The pattern is anchored at both ends, so milliseconds, a trailing Z or a UTC offset would
    // all fail it.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
    const QString opened = scalar(QStringLiteral("SELECT OpenedAt FROM Shifts")).toString();
    const QString closed = scalar(QStringLiteral("SELECT ClosedAt FROM Shifts")).toString();
    QVERIFY2(form.match(opened).hasMatch(), qPrintable(opened));
    QVERIFY2(form.match(closed).hasMatch(), qPrintable(closed));
    // Local wall time (Nairobi in the tests), not UTC.
    const QDateTime stored = QDateTime::fromString(opened, Qt::ISODate);
    // Text without an offset is parsed as local time. Nairobi is three hours ahead of UTC, so a
    // UTC time stored by mistake would be about 10800 seconds off, far beyond the 60 allowed for a
    // slow run.
    QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestShiftManager::secondOpenAndCloseWithoutShiftAreRefused()
{
    auto shifts = rebuild();
    QVERIFY(!shifts->closeShift(100, QStringLiteral("nothing open")));
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 500));
    // The spy is attached after the first open, so its count covers the refused one alone.
    QSignalSpy opened(shifts.get(), &ShiftManager::shiftOpened);
    QVERIFY(!shifts->openShift(QStringLiteral("Brian"), 100));
    QCOMPARE(opened.count(), 0);
    QCOMPARE(rowCount(), 1);
    QCOMPARE(shifts->currentShift().cashierName, QStringLiteral("Amina"));
}

void TestShiftManager::closeStoresFiguresAndResetsCurrent()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 2000));
    shifts->recordSale({300, 10, 300});
    const int id = shifts->currentShift().shiftId;

    ShiftRecord seen;
    // Both values start out such that the checks below fail if the signal never arrives: a default
    // record and an open flag of true.
    bool openWhenSeen = true;
    // The connection is direct, so this runs inside closeShift(). It records what a listener sees
    // at that moment: the closed record as the argument, while the manager itself already reports
    // no open shift. Emitting before the reset would turn openWhenSeen true.
    connect(shifts.get(), &ShiftManager::shiftClosed, this, [&](const ShiftRecord& r) {
        seen = r;
        openWhenSeen = shifts->currentShift().isOpen;
    });
    // The float and sales make 2000 + 300 = 2300, and 2290.5 is counted, hence the 9.50 in the
    // note. The note is stored as given.
    QVERIFY(shifts->closeShift(2290.5, QStringLiteral("short by 9.50")));

    QVERIFY(!openWhenSeen);
    QCOMPARE(seen.shiftId, id);
    QVERIFY(!seen.isOpen);
    QCOMPARE(seen.closingFloat, 2290.5);
    QCOMPARE(seen.notes, QStringLiteral("short by 9.50"));
    QVERIFY(seen.closedAt.isValid());
    QCOMPARE(seen.totalSales, 300.0);

    QCOMPARE(shifts->currentShift().shiftId, -1);
    QVERIFY(!shifts->currentShift().isOpen);

    const ShiftRecord stored = shifts->getShift(id);
    QCOMPARE(stored.shiftId, id);
    QVERIFY(!stored.isOpen);
    QCOMPARE(stored.closingFloat, 2290.5);
    QCOMPARE(stored.notes, QStringLiteral("short by 9.50"));
    // The table keeps whole seconds, so the record sent with the signal must do so too. A closing
    // time of 12:00:05.400 in memory would differ from the 12:00:05 read back.
    QCOMPARE(stored.closedAt, seen.closedAt);
    QCOMPARE(stored.openedAt, seen.openedAt);
    QCOMPARE(stored.totalDiscounts, 10.0);
    QCOMPARE(stored.transactionCount, 1);
    QCOMPARE(scalar(QStringLiteral("SELECT IsOpen FROM Shifts")).toInt(), 0);

    // An id that is not in the table gives a record with shiftId -1, the same mark as for no
    // shift.
    QCOMPARE(shifts->getShift(id + 1).shiftId, -1);
    // A closed shift is not picked up again.
    QCOMPARE(rebuild()->currentShift().shiftId, -1);
}

void TestShiftManager::newestOfSeveralOpenRowsIsReopened()
{
    // The manager is thrown away at once; building it is what creates the Shifts table for the
    // insert below.
    rebuild();
    // Both rows carry the same opening time, so the time cannot decide between them and the higher
    // ShiftID has to.
    QVERIFY(exec(QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpeningFloat, OpenedAt, IsOpen) VALUES "
                                "(4, 'Older', 100, '%1', 1), (9, 'Newer', 200, '%1', 1)")
                     .arg(isoAgo(3600))));
    auto shifts = rebuild();
    QCOMPARE(shifts->currentShift().shiftId, 9);
    QCOMPARE(shifts->currentShift().cashierName, QStringLiteral("Newer"));
    QVERIFY(shifts->closeShift(200, QString()));
    // Closing touches the row of the current shift alone; the older open row keeps its flag.
    QCOMPARE(scalar(QStringLiteral("SELECT IsOpen FROM Shifts WHERE ShiftID = 4")).toInt(), 1);
}

void TestShiftManager::openStateFollowsCloseTime()
{
    auto shifts = rebuild();
    // In each row the IsOpen flag contradicts the closing time. Rows 1 and 2 are flagged closed
    // but have no time, or an unreadable one, and count as open; row 3 is flagged open but has a
    // valid time and counts as closed.
    QVERIFY(exec(QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpenedAt, ClosedAt, IsOpen) VALUES "
                                "(1, 'A', '%1', NULL, 0), (2, 'B', '%1', 'not a time', 0), (3, 'C', '%1', '%2', 1)")
                     .arg(isoAgo(7200), isoAgo(3600))));
    QVERIFY(shifts->getShift(1).isOpen);
    QVERIFY(shifts->getShift(2).isOpen);
    QVERIFY(!shifts->getShift(3).isOpen);
}

void TestShiftManager::historyCoversTheLastDays()
{
    auto shifts = rebuild();
    // The shifts were opened 30 hours, 23 hours and 10 minutes ago. The opening time decides: row
    // 1 falls outside one day although it is still open, while a window of two days takes in all
    // three.
    QVERIFY(exec(QStringLiteral("INSERT INTO Shifts (ShiftID, CashierName, OpenedAt, ClosedAt, IsOpen) VALUES "
                                "(1, 'long open', '%1', NULL, 1), (2, 'yesterday', '%2', '%3', 0), "
                                "(3, 'today', '%3', NULL, 1)")
                     .arg(isoAgo(30 * 3600), isoAgo(23 * 3600), isoAgo(600))));
    const QList<ShiftRecord> day = shifts->getShiftHistory(1);
    QCOMPARE(day.size(), 2);
    // The newest shift comes first.
    QCOMPARE(day.at(0).shiftId, 3);
    QVERIFY(day.at(0).isOpen);
    QCOMPARE(day.at(1).shiftId, 2);
    QVERIFY(!day.at(1).isOpen);
    QCOMPARE(shifts->getShiftHistory(2).size(), 3);
    // Zero days gives an empty list, even though one shift was opened only ten minutes ago.
    QVERIFY(shifts->getShiftHistory(0).isEmpty());
}

void TestShiftManager::saleWithoutShiftChangesNothing()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 100));
    QVERIFY(shifts->closeShift(100, QString()));
    // The closed row is still in the table, so this also shows that late sales and voids are not
    // added to the last shift.
    shifts->recordSale({999, 9, 999});
    shifts->recordVoid(50);
    QCOMPARE(shifts->currentShift().totalSales, 0.0);
    QCOMPARE(shifts->currentShift().transactionCount, 0);
    QCOMPARE(scalar(QStringLiteral("SELECT TotalSales FROM Shifts")).toDouble(), 0.0);
    QCOMPARE(scalar(QStringLiteral("SELECT TransactionCount FROM Shifts")).toInt(), 0);
}

void TestShiftManager::voidLowersOnlyTheSalesTotal()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 0));
    shifts->recordSale({200, 5, 200});
    shifts->recordSale({100, 0, 100});
    shifts->recordSale({200, 0, 200});
    // The total goes 200 + 100 + 200 - 100 = 400. The count stays at 3 and the discounts at 5,
    // since a void takes back neither the transaction nor its discount.
    shifts->recordVoid(100);
    QCOMPARE(shifts->currentShift().totalSales, 400.0);
    QCOMPARE(shifts->currentShift().transactionCount, 3);
    QCOMPARE(shifts->currentShift().totalDiscounts, 5.0);
    QCOMPARE(scalar(QStringLiteral("SELECT TotalSales FROM Shifts")).toDouble(), 400.0);
    QCOMPARE(scalar(QStringLiteral("SELECT TransactionCount FROM Shifts")).toInt(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT TotalDiscounts FROM Shifts")).toDouble(), 5.0);
}

void TestShiftManager::cashierNameIsStoredAsPassed_data()
{
    QTest::addColumn<QString>("name");
    // A default QString is null, not just empty, and Qt binds a null string as SQL NULL. The
    // stored name has to be empty text all the same.
    QTest::newRow("empty") << QString();
    QTest::newRow("padded") << QStringLiteral("  Amina  ");
    // The quote and the statement after it must arrive as plain characters of the name. The test
    // then reads the name back from the same table.
    QTest::newRow("quote") << QStringLiteral("O'Neil'); DROP TABLE Shifts; --");
}

void TestShiftManager::cashierNameIsStoredAsPassed()
{
    QFETCH(QString, name);
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(name, 10));
    const QVariant stored = scalar(QStringLiteral("SELECT CashierName FROM Shifts"));
    // toString() turns NULL into an empty string, so the comparison below could not tell the two
    // apart; this check does.
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.toString(), name.isNull() ? QStringLiteral("") : name);
    QCOMPARE(rebuild()->currentShift().cashierName, stored.toString());
}

void TestShiftManager::expectedCashCountsOnlyDrawerCash()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 2000));
    // A cash sale of 123.45 paid with 500, and a card sale of 800.
    shifts->recordSale(shiftSaleOf(12345, 0, 50000, 37655, {{QStringLiteral("Cash"), 12345, {}}},
                                   QStringLiteral("Cash")));
    // The card sale raises the total by 800 to 923.45 and leaves the drawer cash at 123.45. The
    // 376.55 change of the first sale is already taken off the 500 handed over.
    shifts->recordSale(shiftSaleOf(80000, 0, 80000, 0, {{QStringLiteral("Card"), 80000, QStringLiteral("A1")}},
                                   QStringLiteral("Card")));
    QCOMPARE(shifts->currentShift().totalSales, 923.45);
    QCOMPARE(shifts->currentShift().cashSales, 123.45);
    QCOMPARE(rebuild()->currentShift().cashSales, 123.45);
}

// A thousand sales of 0.10 add up to 100.00 exactly, in memory and stored,
// so the shift keeps the cents its sales hold.
void TestShiftManager::longShiftStaysOnTheCent()
{
    auto shifts = rebuild();
    QVERIFY(shifts->openShift(QStringLiteral("Amina"), 1000.0));
    for (int i = 0; i < 1000; ++i)
        shifts->recordSale(shiftSaleOf(10, 0, 10, 0, {}, QStringLiteral("Cash")));
    // Exact comparisons: QCOMPARE would forgive a drift of a few ulps.
    QVERIFY(shifts->currentShift().cashSales == 100.0);
    QVERIFY(shifts->currentShift().totalSales == 100.0);
    QVERIFY(shifts->currentShift().openingFloat + shifts->currentShift().cashSales == 1100.0);
    QVERIFY(rebuild()->currentShift().cashSales == 100.0);
}

void TestShiftManager::olderTableGainsTheCashColumn()
{
    // This layout has no CashSales column, so the manager must add it to the existing table and
    // keep the row.
    QVERIFY(exec(QStringLiteral("CREATE TABLE Shifts (ShiftID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "CashierName TEXT NOT NULL, OpeningFloat REAL NOT NULL DEFAULT 0, "
                                "ClosingFloat REAL NOT NULL DEFAULT 0, TotalSales REAL NOT NULL DEFAULT 0, "
                                "TotalDiscounts REAL NOT NULL DEFAULT 0, TransactionCount INTEGER NOT NULL DEFAULT 0, "
                                "OpenedAt TEXT NOT NULL, ClosedAt TEXT, IsOpen INTEGER NOT NULL DEFAULT 1, Notes TEXT)")));
    // IsOpen defaults to 1 and ClosedAt stays NULL, so the manager takes this row up as the
    // current shift.
    QVERIFY(exec(QStringLiteral("INSERT INTO Shifts (CashierName, OpeningFloat, TotalSales, OpenedAt) "
                                "VALUES ('Amina', 1000, 250, '%1')")
                     .arg(isoAgo(60))));
    auto shifts = rebuild();
    QVERIFY(shifts->currentShift().isOpen);
    QCOMPARE(shifts->currentShift().totalSales, 250.0);
    // Cash from sales made before the column existed is not known, so it starts at 0 rather than
    // at the 250 of the total. The next sale then makes it 50, not 300.
    QCOMPARE(shifts->currentShift().cashSales, 0.0);
    shifts->recordSale({50, 0, 50});
    QCOMPARE(scalar(QStringLiteral("SELECT CashSales FROM Shifts")).toDouble(), 50.0);
}

// The inputs are whole cents and the expected results are major units, so 12345 becomes 123.45. In
// the rows with tenders, the drawer cash equals the amount paid, less the tenders that are not
// cash, less the change.
void TestShiftManager::shiftSaleFigures_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<QList<SalePayment>>("payments");
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("discountMajor");
    QTest::addColumn<double>("cashIn");

    const QString cash = QStringLiteral("Cash");
    const QString card = QStringLiteral("Card");
    QTest::newRow("cash with change") << qint64(12345) << qint64(0) << qint64(50000) << qint64(37655)
                                      << QList<SalePayment>{{cash, 12345, {}}} << cash << 123.45 << 0.0 << 123.45;
    // Change leaves the drawer although the card brought no cash in, so the figure goes negative:
    // 15000 - 15000 - 2655 = -2655 cents.
    QTest::newRow("card above the bill, change from the drawer")
        << qint64(12345) << qint64(0) << qint64(15000) << qint64(2655) << QList<SalePayment>{{card, 15000, {}}}
        << card << 123.45 << 0.0 << -26.55;
    // The cash tender lists what was kept, 2345, while paid includes the full 12345 handed over.
    // Taking the change off the listed tender would count it twice; 22345 - 10000 - 10000 = 2345
    // is right.
    QTest::newRow("card and cash, cash given too high")
        << qint64(12345) << qint64(0) << qint64(22345) << qint64(10000)
        << QList<SalePayment>{{card, 10000, {}}, {cash, 2345, {}}} << QStringLiteral("Cash + Card") << 123.45 << 0.0
        << 23.45;
    QTest::newRow("mobile money and airtel")
        << qint64(30000) << qint64(1050) << qint64(30000) << qint64(0)
        << QList<SalePayment>{{QStringLiteral("Mobile Money"), 20000, QStringLiteral("QK1")},
                              {QStringLiteral("Airtel Money"), 10000, QStringLiteral("AT1")}}
        << QStringLiteral("Mobile Money + Airtel Money") << 300.0 << 10.5 << 0.0;
    // With no tenders listed the method name decides: cash puts 1000 - 1 = 999 cents in the
    // drawer, while card and store credit put in nothing.
    QTest::newRow("no tenders, cash method") << qint64(999) << qint64(1) << qint64(1000) << qint64(1)
                                             << QList<SalePayment>{} << cash << 9.99 << 0.01 << 9.99;
    QTest::newRow("no tenders, card method") << qint64(999) << qint64(0) << qint64(999) << qint64(0)
                                             << QList<SalePayment>{} << card << 9.99 << 0.0 << 0.0;
    QTest::newRow("store credit only") << qint64(1235) << qint64(0) << qint64(0) << qint64(0) << QList<SalePayment>{}
                                       << QStringLiteral("Store Credit") << 12.35 << 0.0 << 0.0;
    QTest::newRow("cents are kept") << qint64(1) << qint64(99) << qint64(1) << qint64(0)
                                    << QList<SalePayment>{{cash, 1, {}}} << cash << 0.01 << 0.99 << 0.01;
}

void TestShiftManager::shiftSaleFigures()
{
    QFETCH(qint64, total);
    QFETCH(qint64, discount);
    QFETCH(qint64, paid);
    QFETCH(qint64, change);
    QFETCH(QList<SalePayment>, payments);
    QFETCH(QString, method);
    QFETCH(double, amount);
    QFETCH(double, discountMajor);
    QFETCH(double, cashIn);

    const ShiftSale s = shiftSaleOf(total, discount, paid, change, payments, method);
    // QCOMPARE on doubles allows a tiny relative error, which absorbs the conversion from cents,
    // but an expected 0.0 is matched by an exact zero only.
    QCOMPARE(s.amount, amount);
    QCOMPARE(s.discount, discountMajor);
    QCOMPARE(s.cashIn, cashIn);
}

// Two managers over two connections to one file, as two copies of the
// program on one shop file: each sees what the other opened, sold and closed.
void TestShiftManager::twoManagersOnOneFileShareTheShift()
{
    FileConnection other(m_t->path(), QStringLiteral("second copy"));
    QVERIFY(other.isOpen());
    // SQLite then waits up to five seconds for the other connection's lock instead of failing at
    // once.
    QSqlQuery(other.db()).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    auto here = rebuild();
    ShiftManager there(other.db()); // built before any shift was open

    QVERIFY(here->openShift(QStringLiteral("Amina"), 1000));
    const int id = here->currentShift().shiftId;
    // No call or signal has reached this manager since it was built, so the answer has to come
    // from the file and not from its memory.
    QVERIFY(there.currentShift().isOpen);
    QCOMPARE(there.currentShift().shiftId, id);

    // Opening again from the second copy takes the shift that is open.
    QSignalSpy opened(&there, &ShiftManager::shiftOpened);
    QVERIFY(!there.openShift(QStringLiteral("Brian"), 50));
    QCOMPARE(opened.count(), 0);
    // The refusal names the cashier who holds the shift, not the one who asked.
    QVERIFY(there.lastError().contains(QStringLiteral("Amina")));
    QCOMPARE(there.currentShift().shiftId, id);
    QCOMPARE(rowCount(), 1);

    // Three rounds give six sales: 300.30 + 150.15 = 450.45 in total, 3 in discounts and 300.30 in
    // cash. A manager that wrote back its own totals, instead of adding to the stored ones, would
    // lose the other's sales.
    for (int i = 0; i < 3; ++i) {
        here->recordSale({100.10, 1, 100.10});
        there.recordSale({50.05, 0, 0});
    }
    for (const ShiftManager* m : {here.get(), &there}) {
        QCOMPARE(m->currentShift().transactionCount, 6);
        QCOMPARE(m->currentShift().totalSales, 450.45);
        QCOMPARE(m->currentShift().totalDiscounts, 3.0);
        QCOMPARE(m->currentShift().cashSales, 300.30);
    }

    // The close carries both copies' sales; the other copy then has no shift
    // and a sale there adds to nothing.
    QSignalSpy closed(&there, &ShiftManager::shiftClosed);
    QVERIFY(there.closeShift(1300, QString()));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<ShiftRecord>().transactionCount, 6);
    QVERIFY(!here->currentShift().isOpen);
    // The first manager opened the shift, yet it can no longer close it once the second one has.
    QVERIFY(!here->closeShift(0, QString()));
    here->recordSale({999, 0, 999});
    QCOMPARE(scalar(QStringLiteral("SELECT TransactionCount FROM Shifts")).toInt(), 6);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Shifts WHERE IsOpen = 1")).toInt(), 0);
}

namespace {

constexpr int kChildSales = 150;

// A copy of the program that opens the shift (or finds it open) and sells
// kChildSales sales of 1.10 into it.
int runShiftSeller(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Qt derives per-application data paths from these two names, so they have to match the ones
    // set in main().
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    Database db;
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 3;
    }
    QSqlDatabase connection = db.connection();
    ShiftManager shifts(connection);
    // The result is ignored on purpose: of two sellers starting together one is refused and then
    // sells into the shift the other opened. What counts is the check below that a shift is open.
    shifts.openShift(QString::fromLocal8Bit(argv[2]), 100);
    if (!shifts.currentShift().isOpen)
        return 4;
    for (int i = 0; i < kChildSales; ++i)
        shifts.recordSale({1.10, 0.10, 1.10});
    return 0;
}

} // namespace

void TestShiftManager::twoProcessesSellingInOneShiftAddUp()
{
    // Creates the table before the sellers start, so they compete over opening the shift and
    // selling, not over setting up the table.
    rebuild();
    QList<QProcess*> sellers;
    for (const QString name : {QStringLiteral("Amina"), QStringLiteral("Brian")}) {
        auto* child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child's data folder at the one holding this test's database, so that both
        // sellers work on it.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_t->folder());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        // start() does not wait, so the second seller is launched while the first may still be
        // running. Waiting inside this loop would put them one after the other and test nothing
        // about sharing.
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sell-in-shift"), name});
        sellers << child;
    }
    for (QProcess* child : std::as_const(sellers)) {
        QVERIFY(child->waitForFinished(120000));
        // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
        // Codes 3 and 4 stand for a database that did not open and a shift that is not open.
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        delete child;
    }
    QCOMPARE(rowCount(), 1);
    // Takes a copy, because the manager returned by rebuild() is gone at the end of this
    // statement.
    const ShiftRecord s = rebuild()->currentShift();
    QVERIFY(s.isOpen);
    // Two sellers with 150 sales each make 300 transactions, 330.00 in sales and cash, and 30.00
    // in discounts. A single lost update would lower these figures.
    QCOMPARE(s.transactionCount, 2 * kChildSales);
    QCOMPARE(s.totalSales, 2 * kChildSales * 1.10);
    QCOMPARE(s.totalDiscounts, 2 * kChildSales * 0.10);
    QCOMPARE(s.cashSales, 2 * kChildSales * 1.10);
}

int main(int argc, char* argv[])
{
    // The seller branch comes before anything else, because it creates its own application object,
    // of which a process may have just one, and because QTest would not know this argument.
    // Testing argc > 2 also guarantees the argv[2] that runShiftSeller() reads.
    if (argc > 2 && qstrcmp(argv[1], "--sell-in-shift") == 0)
        return runShiftSeller(argc, argv);
    TestEnv::prepare();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestShiftManager tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_shiftmanager.moc"
