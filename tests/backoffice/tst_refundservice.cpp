/*
 * Sales of known make-up are recorded on a fresh till and refunded, and the tests check that each
 * part of the payment goes back the way it came: cash from the drawer, card and mobile money
 * through their channel, store credit and points to the customer. The same split is followed
 * through the outcome, the refunds row, the customer, the stock, the ledger and the printed text,
 * which must agree. The usual order is to record the sale, sign in, refund, then compare. Money is
 * counted in hundredths, and one loyalty point is worth 0.10, or 10 hundredths.
 */
#include "backoffice/refundservice.h"

#include "backofficefixture.h"
#include "reports/zreport.h"

#include <QtTest>

using namespace BackofficeFixture;

// The signed-in user and the refunded hook are process-wide and not part of the database, so a
// fresh till does not reset them; init and cleanup do.
class TestRefundService : public QObject
{
    Q_OBJECT

private slots:
    // The refusal row with nobody signed in never calls signIn and counts on starting from here
    // without a user.
    void init() { UserManager::instance()->logout(); }
    void cleanup()
    {
        // Tests install a hook that captures a local list by reference. It must be gone before the
        // next test refunds anything, or it would write to a list that no longer exists. Doing
        // this in cleanup covers tests that stop at a failed check.
        RefundService::setRefundedHook({});
        UserManager::instance()->logout();
    }

    void tendersGoBackWhereTheyCameFrom_data();
    void tendersGoBackWhereTheyCameFrom();
    void secondRefundIsRefused();
    void refusals_data();
    void refusals();
    void earnedPointsAlreadySpentStayAtZero_data();
    void earnedPointsAlreadySpentStayAtZero();
    void creditAndPointsOfACustomerGoneArePaidInCash();
    void cashOnHandMatchesTheDrawer_data();
    void cashOnHandMatchesTheDrawer();
    void accountPartOfAPushedSaleIsToldAsTheTerminals_data();
    void accountPartOfAPushedSaleIsToldAsTheTerminals();
    void pushedSaleNamesItsTerminalBeforeTheRefund_data();
    void pushedSaleNamesItsTerminalBeforeTheRefund();
};

void TestRefundService::tendersGoBackWhereTheyCameFrom_data()
{
    // The first five columns describe the sale, the last five what the refund must give. Names and
    // types have to match the QFETCH calls in the test.
    QTest::addColumn<bool>("withCustomer");
    QTest::addColumn<QList<SalePayment>>("payments");
    QTest::addColumn<Money>("creditUsed");
    QTest::addColumn<int>("pointsSpent");
    QTest::addColumn<Money>("changeDue");
    QTest::addColumn<Money>("money");
    QTest::addColumn<Money>("creditBack");
    // Compared only when there is a customer; the walk-in rows fill in 500 just to complete the
    // row.
    QTest::addColumn<int>("pointsAfter");
    QTest::addColumn<Money>("cash");
    QTest::addColumn<QString>("paidOut");

    // The sale: 2 Bread at 60.00 and 1 Milk at 55.00, total 175.00, which
    // earns a customer one point. The customer starts with 100.00 credit
    // and 500 points.
    const SalePayment cash{QStringLiteral("Cash"), 17500, {}};
    // Only the cash part leaves the drawer; card and M-Pesa go back the way they came.
    const QString allCash = QStringLiteral("Paid out: KSh 175.00 in cash from the drawer");
    // 10000 + 7500 = 17500 is all money, but only the 10000 comes out of the drawer.
    QTest::newRow("walk-in, cash and card")
        << false << QList<SalePayment>{{QStringLiteral("Cash"), 10000, {}}, {QStringLiteral("Card"), 7500, QStringLiteral("4821")}}
        << Money(0) << 0 << Money(0) << Money(17500) << Money(0) << 500 << Money(10000)
        << QStringLiteral("Paid out: KSh 175.00 (KSh 100.00 in cash from the drawer, KSh 75.00 back to the card)");
    // Nothing was paid in cash, so the drawer gives nothing and the text leaves cash out
    // altogether.
    QTest::newRow("walk-in, card alone")
        << false << QList<SalePayment>{{QStringLiteral("Card"), 17500, QStringLiteral("4821")}} << Money(0) << 0
        << Money(0) << Money(17500) << Money(0) << 500 << Money(0)
        << QStringLiteral("Paid out: KSh 175.00 (KSh 175.00 back to the card)");
    // The customer handed over 20000 and got 2500 back at the sale, so the refund is the 17500
    // that was kept, not the 20000 tendered.
    QTest::newRow("walk-in, cash with change") << false << QList<SalePayment>{{QStringLiteral("Cash"), 20000, {}}}
                                               << Money(0) << 0 << Money(2500) << Money(17500) << Money(0) << 500
                                               << Money(17500) << allCash;
    // The change comes off the cash and not the card: 15000 - 5000 = 10000 from the drawer, with
    // the full 7500 back to the card.
    QTest::newRow("walk-in, card and cash with change")
        << false << QList<SalePayment>{{QStringLiteral("Card"), 7500, {}}, {QStringLiteral("Cash"), 15000, {}}}
        << Money(0) << 0 << Money(5000) << Money(17500) << Money(0) << 500 << Money(10000)
        << QStringLiteral("Paid out: KSh 175.00 (KSh 100.00 in cash from the drawer, KSh 75.00 back to the card)");
    // The points go from 500 to 501 with the sale and back to 500 with the refund.
    QTest::newRow("customer, cash only: earned point taken back")
        << true << QList<SalePayment>{cash} << Money(0) << 0 << Money(0) << Money(17500) << Money(0) << 500
        << Money(17500) << allCash;
    // 12500 in cash and 5000 of credit make the 17500. The credit goes back to the account, so the
    // money paid out is only 12500.
    QTest::newRow("customer, part on store credit")
        << true << QList<SalePayment>{{QStringLiteral("Cash"), 12500, {}}} << Money(5000) << 0 << Money(0)
        << Money(12500) << Money(5000) << 500 << Money(12500)
        << QStringLiteral("Paid out: KSh 125.00 in cash from the drawer");
    // 11500 by mobile money + 5000 credit + 100 points worth 1000 = 17500. The points run 500 -
    // 100 + 1 = 401 after the sale, then 401 + 100 - 1 = 500 after the refund.
    QTest::newRow("customer, points spent and credit")
        << true << QList<SalePayment>{{QStringLiteral("Mobile Money"), 11500, QStringLiteral("UJGCVA4F93")}}
        << Money(5000) << 100 << Money(0) << Money(11500) << Money(5000) << 500 << Money(0)
        << QStringLiteral("Paid out: KSh 115.00 (KSh 115.00 back by Mobile Money)");
}

void TestRefundService::tendersGoBackWhereTheyCameFrom()
{
    QFETCH(bool, withCustomer);
    QFETCH(QList<SalePayment>, payments);
    QFETCH(Money, creditUsed);
    QFETCH(int, pointsSpent);
    QFETCH(Money, changeDue);
    QFETCH(Money, money);
    QFETCH(Money, creditBack);
    QFETCH(int, pointsAfter);
    QFETCH(Money, cash);
    QFETCH(QString, paidOut);

    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QSqlDatabase c = db.connection();
    const int bread = SalesFixture::addProduct(c, QStringLiteral("Bread"), 6000, 4000, 10);
    const int milk = SalesFixture::addProduct(c, QStringLiteral("Milk"), 5500, 4000, 10);
    // Customer id 0 makes the sale a walk-in.
    const int customer = withCustomer ? addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0700"), 10000, 500) : 0;

    SaleSpec spec;
    // Each line holds product, name, quantity, unit price and unit cost: 2 * 6000 + 5500 = 17500.
    spec.lines = {{bread, QStringLiteral("Bread"), 2, 6000, 4000}, {milk, QStringLiteral("Milk"), 1, 5500, 4000}};
    spec.payments = payments;
    spec.customerId = customer;
    spec.storeCreditUsed = creditUsed;
    spec.pointsRedeemed = pointsSpent;
    spec.changeDue = changeDue;
    const int saleId = recordSale(db, spec);
    QVERIFY(saleId > 0);

    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    QList<int> hooked;
    RefundService::setRefundedHook([&](int id) { hooked << id; });
    RefundService service(db);
    // The reason is padded on purpose: the refund row must hold it trimmed, as "damaged".
    const RefundOutcome outcome = service.refund(saleId, QStringLiteral("  damaged  "));
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.ledgerWarning, QString());
    // The hook runs once, with the sale's id.
    QCOMPARE(hooked, QList<int>{saleId});

    // The split, in the outcome and in the refund row.
    QCOMPARE(outcome.split.total, Money(17500));
    QCOMPARE(outcome.split.money, money);
    QCOMPARE(outcome.split.storeCredit, creditBack);
    // Points returned are the ones spent on this sale. The one it earned is counted apart, as
    // points reversed.
    QCOMPARE(outcome.split.pointsReturned, withCustomer ? pointsSpent : 0);
    QCOMPARE(outcome.split.cash, cash);
    // Only the first line tells of the money; lines on credit and points follow it for a customer.
    QCOMPARE(RefundService::splitText(outcome.split).split(QLatin1Char('\n')).first(), paidOut);
    QSqlQuery row(c);
    QVERIFY(row.exec(QStringLiteral("SELECT total_refunded, money_refunded, store_credit_returned, points_returned, "
                                    "points_reversed, reason, processed_by, cash_refunded FROM refunds")));
    // The database is fresh, so the single row in refunds is this one and the query needs no
    // filter.
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toLongLong(), 17500);
    QCOMPARE(row.value(1).toLongLong(), money);
    QCOMPARE(row.value(2).toLongLong(), creditBack);
    QCOMPARE(row.value(3).toInt(), withCustomer ? pointsSpent : 0);
    QCOMPARE(row.value(4).toInt(), withCustomer ? 1 : 0);
    QCOMPARE(row.value(5).toString(), QStringLiteral("damaged"));
    QCOMPARE(row.value(6).toString(), QStringLiteral("manager")); // the user name, not the full name
    QCOMPARE(row.value(7).toLongLong(), cash);

    // The customer's balances are back where they were, less the earned point.
    if (withCustomer) {
        const Customer after = db.customers()->getCustomerById(customer);
        QCOMPARE(after.storeCredit, Money(10000));
        QCOMPARE(after.loyaltyPoints, pointsAfter);
    }

    // Stock back with one movement row per line under the user name.
    QCOMPARE(SalesFixture::stockOf(c, bread), 10);
    QCOMPARE(SalesFixture::stockOf(c, milk), 10);
    const QList<Database::StockAdjustment> moves = db.products()->getStockHistory(bread, 5);
    // The one movement is the refund's, with +2; the sale itself leaves no row in this history.
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].changeQty, 2);
    QCOMPARE(moves[0].adjustedBy, QStringLiteral("manager"));
    QCOMPARE(moves[0].reason, QStringLiteral("Refund for Sale #%1").arg(saleId));

    // The reversal undoes the sale's journal account by account.
    QString detail;
    // This holds for these rows because the change came out of cash that was tendered. A bill
    // overpaid by card or M-Pesa leaves a difference between drawer and channel, which
    // cashOnHandMatchesTheDrawer covers.
    QVERIFY2(ledgerNetsToZero(&detail), qPrintable(detail));
    // The reversal takes out of Cash on Hand what the drawer paid out.
    Ledger ledger;
    // Credits less debits on account 1000 give the net cash leaving the drawer. For the card-only
    // row this must come to 0, even though 17500 was refunded.
    Money cashOut = 0;
    for (const GLLine& l : ledger.entryLines(ledger.findEntry(QStringLiteral("refund"),
                                                              QStringLiteral("Refund of Sale #%1").arg(saleId)))) {
        if (l.account == QLatin1String("1000"))
            cashOut += l.credit - l.debit;
    }
    QCOMPARE(cashOut, cash);
    QCOMPARE(SalesFixture::scalar(c, QStringLiteral("SELECT COUNT(*) FROM gl_entries WHERE source = 'refund'")).toInt(), 1);

    // lastActivity also hands back the user the entry was logged under.
    QString user;
    const QString details = lastActivity(QStringLiteral("Refund Processed"), &user);
    QCOMPARE(user, QStringLiteral("manager"));
    QVERIFY2(details.startsWith(QStringLiteral("Sale #%1, Amount: ").arg(saleId)), qPrintable(details));
}

void TestRefundService::secondRefundIsRefused()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    const int tea = SalesFixture::addProduct(db.connection(), QStringLiteral("Tea"), 1000, 500, 5);
    SaleSpec spec;
    spec.lines = {{tea, QStringLiteral("Tea"), 1, 1000, 500}};
    spec.payments = {{QStringLiteral("Cash"), 1000, {}}};
    const int saleId = recordSale(db, spec);
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    RefundService service(db);
    QVERIFY(service.refund(saleId, QStringLiteral("return")).ok);
    const RefundOutcome again = service.refund(saleId, QStringLiteral("return"));
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("Sale #%1 has already been refunded").arg(saleId));
    // 5 - 1 + 1 = 5; a second refund taking effect would make it 6, with a second row in refunds.
    QCOMPARE(SalesFixture::stockOf(db.connection(), tea), 5);
    QCOMPARE(SalesFixture::rowCount(db.connection(), QStringLiteral("refunds")), 1);
}

void TestRefundService::refusals_data()
{
    // An empty role means that nobody signs in.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("error");
    QTest::newRow("cashier has no Adjust Stock") << "Cashier" << "return"
                                                 << "You do not have permission to process refunds.";
    QTest::newRow("nobody signed in") << "" << "return" << "You do not have permission to process refunds.";
    // The manager has the right to refund, so what stops this one is the reason, which is blank
    // once trimmed.
    QTest::newRow("blank reason") << "Manager" << "   " << "A reason is required to process a refund.";
}

void TestRefundService::refusals()
{
    QFETCH(QString, role);
    QFETCH(QString, reason);
    QFETCH(QString, error);
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    const int tea = SalesFixture::addProduct(db.connection(), QStringLiteral("Tea"), 1000, 500, 5);
    SaleSpec spec;
    spec.lines = {{tea, QStringLiteral("Tea"), 1, 1000, 500}};
    spec.payments = {{QStringLiteral("Cash"), 1000, {}}};
    const int saleId = recordSale(db, spec);
    if (!role.isEmpty())
        QVERIFY(TillFixture::signIn(role));
    const RefundOutcome outcome = RefundService(db).refund(saleId, reason);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.error, error);
    QVERIFY(!db.refunds()->isRefunded(saleId));
    // Still 4: the sold tea is not put back when the refund is refused.
    QCOMPARE(SalesFixture::stockOf(db.connection(), tea), 4);
}

void TestRefundService::earnedPointsAlreadySpentStayAtZero_data()
{
    QTest::addColumn<int>("pointsSpent");
    // The balance the customer is set to just before the refund, whatever the sale left. Points
    // taken back are limited by this plus the points the refund returns.
    QTest::addColumn<int>("heldAtRefund");
    QTest::addColumn<int>("takenBack");
    QTest::addColumn<int>("pointsAfter");
    QTest::addColumn<QStringList>("pointLines");
    // A sale of 1,100.00 earns 11 points; the customer starts with 20.
    QTest::newRow("all still held") << 0 << 31 << 11 << 20 << QStringList{"Loyalty points taken back: 11"};
    // Nothing is held, so nothing is taken; the balance stops at 0 and does not fall to -11.
    QTest::newRow("all spent") << 0 << 0 << 0 << 0
                               << QStringList{"Loyalty points not taken back (already spent): 11"};
    // 4 of the 11 can be taken and the other 7 are reported as lost.
    QTest::newRow("part spent") << 0 << 4 << 4 << 0
                                << QStringList{"Loyalty points taken back: 4",
                                               "Loyalty points not taken back (already spent): 7"};
    // 5 points spent on the sale come back first and cover 5 of the 11.
    QTest::newRow("spent points given back") << 5 << 3 << 8 << 0
                                             << QStringList{"Loyalty points returned: 5 (worth KSh 0.50)",
                                                            "Loyalty points taken back: 8",
                                                            "Loyalty points not taken back (already spent): 3"};
}

void TestRefundService::earnedPointsAlreadySpentStayAtZero()
{
    QFETCH(int, pointsSpent);
    QFETCH(int, heldAtRefund);
    QFETCH(int, takenBack);
    QFETCH(int, pointsAfter);
    QFETCH(QStringList, pointLines);
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QSqlDatabase c = db.connection();
    const int radio = SalesFixture::addProduct(c, QStringLiteral("Radio"), 110000, 60000, 3);
    const int customer = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0700"), 0, 20);
    SaleSpec spec;
    spec.lines = {{radio, QStringLiteral("Radio"), 1, 110000, 60000}};
    // Each point spent pays 10 hundredths, so 5 points leave 110000 - 50 = 109950 to pay in cash.
    spec.payments = {{QStringLiteral("Cash"), 110000 - pointsSpent * 10, {}}};
    spec.customerId = customer;
    spec.pointsRedeemed = pointsSpent;
    const int saleId = recordSale(db, spec);
    QVERIFY(saleId > 0);
    // The expected figures all start from 11 earned points. That also holds for the row that pays
    // 0.50 of the bill with points, so points count on the sale's total and not on the cash paid.
    QCOMPARE(SalesFixture::scalar(c, QStringLiteral("SELECT loyalty_points_earned FROM sales")).toInt(), 11);
    // Whatever the customer spent since leaves this many.
    QVERIFY(QSqlQuery(c).exec(QStringLiteral("UPDATE customers SET loyalty_points = %1").arg(heldAtRefund)));

    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const RefundOutcome outcome = RefundService(db).refund(saleId, QStringLiteral("return"));
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // With 5 points returned and 3 held, 8 are there to take: min(11, 3 + 5) = 8, which leaves 0
    // held and 3 not taken back.
    QCOMPARE(outcome.split.pointsReversed, takenBack);
    QCOMPARE(db.customers()->getCustomerById(customer).loyaltyPoints, pointsAfter);
    QCOMPARE(SalesFixture::scalar(c, QStringLiteral("SELECT points_reversed FROM refunds")).toInt(), takenBack);
    QStringList lines = RefundService::splitText(outcome.split).split(QLatin1Char('\n'));
    lines.removeFirst(); // the money
    // The lists must match exactly, so a line for zero points, such as "taken back: 0", would fail
    // here.
    QCOMPARE(lines, pointLines);
}

// With the customer's account gone, what credit and points paid cannot go
// back to it: it is paid out of the drawer; the M-Pesa part still goes back
// by M-Pesa. 175.00 = 115.00 M-Pesa + 50.00 credit + 100 points (10.00).
void TestRefundService::creditAndPointsOfACustomerGoneArePaidInCash()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QSqlDatabase c = db.connection();
    const int bread = SalesFixture::addProduct(c, QStringLiteral("Bread"), 6000, 4000, 10);
    const int milk = SalesFixture::addProduct(c, QStringLiteral("Milk"), 5500, 4000, 10);
    SaleSpec spec;
    spec.lines = {{bread, QStringLiteral("Bread"), 2, 6000, 4000}, {milk, QStringLiteral("Milk"), 1, 5500, 4000}};
    spec.payments = {{QStringLiteral("Mobile Money"), 11500, QStringLiteral("UJGCVA4F93")}};
    spec.customerId = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0700"), 10000, 500);
    spec.storeCreditUsed = 5000;
    spec.pointsRedeemed = 100;
    const int saleId = recordSale(db, spec);
    QVERIFY(saleId > 0);
    QVERIFY(QSqlQuery(c).exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    QVERIFY(QSqlQuery(c).exec(QStringLiteral("DELETE FROM customers")));
    // Switched on again so that the refund runs under the usual constraints.
    QVERIFY(QSqlQuery(c).exec(QStringLiteral("PRAGMA foreign_keys = ON")));

    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const RefundOutcome outcome = RefundService(db).refund(saleId, QStringLiteral("return"));
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    // The full total counts as money here. The same payments with the customer still present give
    // 11500 in money and 5000 in credit.
    QCOMPARE(outcome.split.money, Money(17500));
    // 5000 of credit + 100 points worth 1000 = 6000 from the drawer.
    QCOMPARE(outcome.split.cash, Money(6000));
    // The whole text is compared, so it must hold no line on credit or points given back.
    QCOMPARE(RefundService::splitText(outcome.split),
             QStringLiteral("Paid out: KSh 175.00 (KSh 60.00 in cash from the drawer, KSh 115.00 back by Mobile Money)"));
    QCOMPARE(SalesFixture::scalar(c, QStringLiteral("SELECT cash_refunded FROM refunds")).toLongLong(), 6000);
}

void TestRefundService::cashOnHandMatchesTheDrawer_data()
{
    QTest::addColumn<QList<SalePayment>>("payments");
    QTest::addColumn<Money>("creditUsed");
    QTest::addColumn<int>("pointsSpent");
    QTest::addColumn<Money>("changeDue");
    // A negative figure means that the drawer gave out more than it took in.
    QTest::addColumn<Money>("drawer");   // the drawer after sale and refund
    QTest::addColumn<Money>("mobile");   // 1010 after sale and refund
    QTest::addColumn<Money>("bank");     // 1020 after sale and refund
    QTest::addColumn<bool>("bookedLater"); // the ledger refused the reversal; the next start books it

    // A bill of 2,319.99 (VAT 320.00) paid above what was due by M-Pesa or
    // card, the change handed back in cash: the refund pays the bill back
    // through the channel and nothing out of the drawer, so the drawer stays
    // 680.01 short and the channel 680.01 up.
    const Money change = 300000 - 231999;
    // The sale brings 300000 into 1010 and takes 68001 of change from the drawer. The refund sends
    // 231999 back by M-Pesa, which leaves 300000 - 231999 = 68001 in 1010 and -68001 in cash.
    QTest::newRow("M-Pesa overpaid") << QList<SalePayment>{{QStringLiteral("M-Pesa"), 300000, QStringLiteral("QK12")}}
                                     << Money(0) << 0 << change << Money(-change) << change << Money(0) << false;
    // The same figures must come out when the reversal is booked afterwards, when only stored data
    // is left to work from.
    QTest::newRow("M-Pesa overpaid, booked at the next start")
        << QList<SalePayment>{{QStringLiteral("M-Pesa"), 300000, QStringLiteral("QK12")}} << Money(0) << 0 << change
        << Money(-change) << change << Money(0) << true;
    // Card money is kept in 1020, as are the bank transfers in the next row.
    QTest::newRow("card overpaid") << QList<SalePayment>{{QStringLiteral("Card"), 300000, QStringLiteral("4821")}}
                                   << Money(0) << 0 << change << Money(-change) << Money(0) << change << false;
    QTest::newRow("bank overpaid") << QList<SalePayment>{{QStringLiteral("Bank Transfer"), 300000, {}}} << Money(0)
                                   << 0 << change << Money(-change) << Money(0) << change << false;
    // Cash and M-Pesa, the cash handed over in full: the drawer keeps what
    // the cash settled and pays that back.
    QTest::newRow("cash and M-Pesa with change")
        << QList<SalePayment>{{QStringLiteral("Cash"), 100000, {}}, {QStringLiteral("M-Pesa"), 200000, QStringLiteral("QK13")}}
        << Money(0) << 0 << change << Money(0) << Money(0) << Money(0) << false;
    // Only part of the bill goes back as money: 200.00 to the customer's
    // credit and 40 points (4.00), the rest by M-Pesa; the drawer paid
    // 884.01 of change at the sale.
    QTest::newRow("M-Pesa overpaid, part on credit and points")
        << QList<SalePayment>{{QStringLiteral("M-Pesa"), 300000, QStringLiteral("QK14")}} << Money(20000) << 40
        << Money(88401) << Money(-88401) << Money(88401) << Money(0) << false;
    // Due after credit and points: 231999 - 20000 - 400 = 211599, so 300000 - 211599 = 88401 is
    // the change. The late booking has to leave the credit and points out of the money, just as a
    // booking at the refund does.
    QTest::newRow("part on credit and points, booked at the next start")
        << QList<SalePayment>{{QStringLiteral("M-Pesa"), 300000, QStringLiteral("QK14")}} << Money(20000) << 40
        << Money(88401) << Money(-88401) << Money(88401) << Money(0) << true;
}

// After a sale and its refund, Cash on Hand holds what the drawer holds and
// each channel what came in through it less what went back; revenue, VAT,
// stock and the customer accounts are back at zero.
void TestRefundService::cashOnHandMatchesTheDrawer()
{
    QFETCH(QList<SalePayment>, payments);
    QFETCH(Money, creditUsed);
    QFETCH(int, pointsSpent);
    QFETCH(Money, changeDue);
    QFETCH(Money, drawer);
    QFETCH(Money, mobile);
    QFETCH(Money, bank);
    QFETCH(bool, bookedLater);

    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QSqlDatabase c = db.connection();
    const int radio = SalesFixture::addProduct(c, QStringLiteral("Radio"), 231999, 150000, 5);
    SaleSpec spec;
    spec.lines = {{radio, QStringLiteral("Radio"), 1, 231999, 150000}};
    spec.payments = payments;
    // 231999 * 16 / 116 = 31999.9, rounded to 32000.
    spec.tax = 32000;
    spec.changeDue = changeDue;
    spec.storeCreditUsed = creditUsed;
    spec.pointsRedeemed = pointsSpent;
    // Credit and points need an account to come from. 50000 of credit and 100 points cover the
    // most that a row spends, 20000 and 40.
    if (creditUsed > 0 || pointsSpent > 0)
        spec.customerId = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0700"), 50000, 100);
    const int saleId = recordSale(db, spec);
    QVERIFY(saleId > 0);
    Ledger ledger;
    // The balances checked at the end are the sum of the sale's entry and its reversal, so the
    // sale must be in the ledger before the refund.
    QVERIFY(ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(saleId)) > 0);

    // The trigger stops only entries with source 'refund', so the sale's entry stays. The refund
    // itself must still succeed and say in its warning that the ledger was not updated.
    if (bookedLater)
        SalesFixture::run(c, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON gl_entries "
                                            "WHEN NEW.source = 'refund' BEGIN SELECT RAISE(ABORT, 'stopped'); END"));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    const RefundOutcome outcome = RefundService(db).refund(saleId, QStringLiteral("return"));
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.ledgerWarning.isEmpty(), !bookedLater);
    if (bookedLater) {
        // The trigger has to go first, or it would stop the late booking too. The return value
        // counts the refunds booked, here the one left open.
        SalesFixture::run(c, QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(db.refunds()->reverseRefundsLeftUnbooked(), 1);
    }

    // Wide enough to include the entries whether the reversal was booked with the refund or
    // afterwards.
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    QCOMPARE(ledger.accountBalance(QStringLiteral("1000"), from, to), drawer);
    QCOMPARE(ledger.accountBalance(QStringLiteral("1010"), from, to), mobile);
    QCOMPARE(ledger.accountBalance(QStringLiteral("1020"), from, to), bank);
    // The account number is passed as the failure message, since the loop would not otherwise tell
    // which account is off.
    for (const char* account : {"1100", "1200", "2100", "4000", "5000"})
        QVERIFY2(ledger.accountBalance(QString::fromLatin1(account), from, to) == 0, account);

    // The day's cash-up expects the same cash in the drawer as the ledger.
    if (creditUsed == 0 && pointsSpent == 0) {
        ZReportRequest day;
        day.date = QDate::currentDate();
        const ZReportData z = ZReport::build(c, day);
        // With an opening float of 0, the expected cash is what the sales brought into the drawer
        // less what refunds took out. For the overpaid M-Pesa row that is -68001, so the change
        // must count against the day's cash sales.
        QCOMPARE(ZReport::expectedCash(0, z.cashSales, z.refundCash), drawer);
    }
}

// A terminal's pushed sale has no customer on this till: the credit and
// points it spent are told as the terminal's to give back, not as given
// back here.
void TestRefundService::accountPartOfAPushedSaleIsToldAsTheTerminals_data()
{
    QTest::addColumn<Money>("credit");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("text");
    // 231999 - 211599 = 20400 was paid from the account: 20000 of credit and 40 points worth 400.
    QTest::newRow("credit and points") << Money(20000) << 40
                                       << QStringLiteral("Paid out: KSh 2115.99 in cash from the drawer\n"
                                                         "Store credit to give back on the terminal that rang the "
                                                         "sale: KSh 200.00\n"
                                                         "Loyalty points to give back on the terminal that rang the "
                                                         "sale: 40 (worth KSh 4.00)");
    // The same 20400, all of it credit, leaves a points value of 0, and the text must have no
    // points line.
    QTest::newRow("credit alone") << Money(20400) << 0
                                  << QStringLiteral("Paid out: KSh 2115.99 in cash from the drawer\n"
                                                    "Store credit to give back on the terminal that rang the sale: "
                                                    "KSh 204.00");
}

void TestRefundService::accountPartOfAPushedSaleIsToldAsTheTerminals()
{
    QFETCH(Money, credit);
    QFETCH(int, points);
    QFETCH(QString, text);
    // The split is filled in by hand and names no customer, so splitText is tested alone, without
    // a database or a refund.
    RefundSplit split;
    split.saleId = 4;
    split.total = 231999;
    split.money = split.cash = 211599;
    split.storeCredit = credit;
    split.pointsReturned = points;
    // What neither money nor credit covers is the value of the points: 231999 - 211599 - 20000 =
    // 400, or 0 for the row with credit alone.
    split.pointsValue = moneySub(moneySub(split.total, split.money), credit);
    QCOMPARE(RefundService::splitText(split), text);
}

void TestRefundService::pushedSaleNamesItsTerminalBeforeTheRefund_data()
{
    QTest::addColumn<QString>("terminalId");
    QTest::addColumn<QString>("terminalName");
    QTest::addColumn<Money>("tax");
    QTest::addColumn<QString>("notice"); // %1: the sale id

    // Filled in two steps: the rows put in the terminal and pass "%1" for itself, which keeps that
    // marker for the sale id known only once the test has run. The two-argument arg() replaces
    // both markers in one pass, so a "%2" inside a terminal name is not taken for a marker.
    const QString filed = QStringLiteral("Sale #%1 was invoiced by terminal %2. Refunds are not passed between "
                                         "tills: refund it on %2 instead, so its credit note is filed there; a "
                                         "refund here files none for it.");
    // 46400 * 16 / 116 = 6400, the VAT in the sale. This sentence is expected only when the sale
    // has VAT.
    const QString vat = QStringLiteral(" This till's VAT return would then show KSh 64.00 less output VAT than the "
                                       "filed invoices.");
    QTest::newRow("named terminal") << "T-02" << "Counter 2" << Money(6400)
                                    << filed.arg(QStringLiteral("%1"), QStringLiteral("Counter 2 (T-02)")) + vat;
    // Without a name the id stands alone, with no empty name or brackets around it.
    QTest::newRow("terminal without a name") << "T-02" << "" << Money(6400)
                                             << filed.arg(QStringLiteral("%1"), QStringLiteral("T-02")) + vat;
    // A name that looks like a placeholder stays as typed.
    QTest::newRow("name holding %2") << "T-03" << "Till %2" << Money(6400)
                                     << filed.arg(QStringLiteral("%1"), QStringLiteral("Till %2 (T-03)")) + vat;
    QTest::newRow("sale without VAT") << "T-02" << "Counter 2" << Money(0)
                                      << filed.arg(QStringLiteral("%1"), QStringLiteral("Counter 2 (T-02)"));
    // No notice is expected, so this row takes the other branch of the test and is refunded at the
    // first call.
    QTest::newRow("this till's own sale") << "" << "" << Money(6400) << QString();
}

// A sale a terminal pushed to the hub was invoiced, and its invoice filed,
// by that terminal: the hub files no credit note for it. The refund is
// refused with a text that says so until the user has seen it and goes on.
void TestRefundService::pushedSaleNamesItsTerminalBeforeTheRefund()
{
    QFETCH(QString, terminalId);
    QFETCH(QString, terminalName);
    QFETCH(Money, tax);
    QFETCH(QString, notice);

    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QSqlDatabase c = db.connection();
    const int flour = SalesFixture::addProduct(c, QStringLiteral("Flour"), 46400, 30000, 5);
    SaleSpec spec;
    spec.lines = {{flour, QStringLiteral("Flour"), 1, 46400, 30000}};
    spec.payments = {{QStringLiteral("Cash"), 46400, {}}};
    spec.tax = tax;
    const int saleId = recordSale(db, spec);
    QVERIFY(saleId > 0);
    QSqlQuery pushed(c);
    // The sale is recorded as this till's own and then marked as pushed. The cashier and
    // external_ref are set alike in all rows, the till's own sale included, so the notice must
    // depend on the terminal columns and not on these two.
    pushed.prepare(QStringLiteral("UPDATE sales SET terminal_id = ?, terminal_name = ?, cashier = 'mobile-sync', "
                                  "external_ref = 'key-1' WHERE id = ?"));
    pushed.addBindValue(terminalId);
    pushed.addBindValue(terminalName);
    pushed.addBindValue(saleId);
    QVERIFY(pushed.exec());
    // arg() fills the lowest-numbered marker, here %1, so a "%2" in a terminal name survives this
    // step as well.
    const QString expected = notice.isEmpty() ? QString() : notice.arg(saleId);

    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    QList<int> hooked;
    RefundService::setRefundedHook([&](int id) { hooked << id; });
    RefundService service(db);
    // The notice can be asked for before any refund is tried, and refund() must give the same text
    // as its error.
    QCOMPARE(service.terminalNotice(saleId), expected);

    // Called without the third argument, the refund counts as not yet confirmed by the user.
    const RefundOutcome refused = service.refund(saleId, QStringLiteral("return"));
    if (!expected.isEmpty()) {
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, expected);
        QVERIFY(!db.refunds()->isRefunded(saleId));
        // The refusal comes before anything is changed: the stock stays at 5 - 1 = 4, no refund
        // row is written, the hook is not called and nothing is logged.
        QCOMPARE(SalesFixture::stockOf(c, flour), 4);
        QVERIFY(hooked.isEmpty());
        QCOMPARE(lastActivity(QStringLiteral("Refund Processed")), QString());

        // The true tells the service that the user has seen the notice and wants to go on.
        const RefundOutcome done = service.refund(saleId, QStringLiteral("return"), true);
        QVERIFY2(done.ok, qPrintable(done.error));
        // The activity row keeps what the user was told.
        QVERIFY2(lastActivity(QStringLiteral("Refund Processed")).endsWith(QStringLiteral(", Credit note: ") + expected),
                 qPrintable(lastActivity(QStringLiteral("Refund Processed"))));
    } else {
        QVERIFY2(refused.ok, qPrintable(refused.error));
    }
    QVERIFY(db.refunds()->isRefunded(saleId));
    QCOMPARE(SalesFixture::stockOf(c, flour), 5);
    // Both branches end here with one refund done. For a pushed sale refund() ran twice, yet the
    // hook must have been called only for the call that succeeded.
    QCOMPARE(hooked, QList<int>{saleId});
}

QUORVANE_TEST_MAIN(TestRefundService)
#include "tst_refundservice.moc"
