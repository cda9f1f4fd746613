/*
 * Tests take a purchase order from draft to receipt or cancellation on a fresh till database, then
 * read stock, cost price, ledger balances and the activity log to see what the step left behind.
 * The database tests build an Orders fixture first and sign a user in after it, since creating,
 * receiving and cancelling are refused without the right. A receipt has two parts that can end
 * differently: the stock change stands even when the ledger posting fails, and that failure comes
 * back as a warning beside a successful outcome.
 */
#include "backoffice/purchaseorders.h"

#include "accounting/vat.h"
#include "backofficefixture.h"
#include "data/purchaseorderrepository.h"
#include "data/supplierrepository.h"

#include <QtTest>

using namespace BackofficeFixture;

namespace {

// Adds one supplier and two products: 3 sugar at a cost of 9.00 and 10 flour at 12.00. The members
// rely on their declaration order: db refers to what till owns and c comes from db, so till must
// be built first and destroyed last.
struct Orders
{
    Orders()
        : till(TillFixture::freshTill())
        , db(till->db())
        , c(db.connection())
    {
        Supplier s;
        s.name = QStringLiteral("Acme");
        db.suppliers()->addSupplier(s);
        supplier = db.suppliers()->getAllSuppliers(false).first().id;
        sugar = SalesFixture::addProduct(c, QStringLiteral("Sugar"), 1500, 900, 3);
        flour = SalesFixture::addProduct(c, QStringLiteral("Flour"), 2000, 1200, 10);
        Vat vat(c);
        vat.initSchema();
    }

    Money cost(int id) { return SalesFixture::scalar(c, QStringLiteral("SELECT cost_price FROM products WHERE id = %1").arg(id)).toLongLong(); }
    Money balance(const QString& account)
    {
        // Inventory (1200) and the payable (2000) both read as positive after a receipt, although
        // they sit on opposite sides of the journal. The date range is wide enough to take in
        // entries posted today.
        Ledger ledger(c);
        return ledger.accountBalance(account, QDate(2000, 1, 1), QDate(2100, 1, 1));
    }

    std::unique_ptr<TestDatabase> till;
    Database& db;
    QSqlDatabase c;
    int supplier = 0;
    int sugar = 0;
    int flour = 0;
};

} // namespace

class TestPurchaseOrders : public QObject
{
    Q_OBJECT

private slots:
    // The signed-in user sits in a singleton that outlives the test, so it is cleared after each
    // function and data row, also when one fails.
    void cleanup() { UserManager::instance()->logout(); }

    void draftRoundsAndNeverMerges();
    void raisedReceivedAndPosted_data();
    void raisedReceivedAndPosted();
    void secondReceiptAndCancelAreRefused();
    void failedPostingIsShownAndLogged();
    void withoutTheRightNothingChanges();
    void itemsText();
};

void TestPurchaseOrders::draftRoundsAndNeverMerges()
{
    PurchaseOrderDraft draft;
    draft.addLine(1, QStringLiteral("Sugar"), 12, 8.505); // 850.5 hundredths -> 851
    draft.addLine(1, QStringLiteral("Sugar"), 1, 0.004);
    QCOMPARE(draft.lines().size(), 2);
    QCOMPARE(draft.lines().at(0).unitCost, Money(851));
    // The subtotal uses the rounded unit cost: 851 * 12 = 10212, where 8.505 * 12 would give
    // 10206.
    QCOMPARE(draft.lines().at(0).subtotal, Money(851 * 12));
    // 0.4 hundredths rounds down to 0, and the line is still kept.
    QCOMPARE(draft.lines().at(1).unitCost, Money(0));
    QCOMPARE(draft.total(), Money(851 * 12));
    QVERIFY(draft.removeLine(0));
    // An index past the end is refused and leaves the remaining line alone.
    QVERIFY(!draft.removeLine(5));
    QCOMPARE(draft.lines().size(), 1);
}

void TestPurchaseOrders::raisedReceivedAndPosted_data()
{
    QTest::addColumn<QString>("sugarCode");
    QTest::addColumn<QString>("flourCode");
    QTest::addColumn<Money>("inputVat");
    // 12 sugar at 8.50 (102.00) and 5 flour at 11.60 (58.00): 160.00 in all.
    QTest::newRow("both standard") << "standard" << "standard" << Money(2207);  // 16/116 of 160.00
    // 10200 * 16 / 116 = 1406.9, rounded to 1407; the flour's 58.00 carries no VAT.
    QTest::newRow("flour exempt") << "standard" << "exempt" << Money(1407);     // of 102.00
    QTest::newRow("all zero and exempt") << "zero" << "exempt" << Money(0);
}

void TestPurchaseOrders::raisedReceivedAndPosted()
{
    QFETCH(QString, sugarCode);
    QFETCH(QString, flourCode);
    QFETCH(Money, inputVat);
    Orders o;
    Vat vat(o.c);
    // The codes must be set before the receipt, because its posting splits out the VAT by them.
    vat.setProductTaxCode(o.sugar, taxCodeFromString(sugarCode));
    vat.setProductTaxCode(o.flour, taxCodeFromString(flourCode));
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));

    PurchaseOrderDraft draft;
    draft.addLine(o.sugar, QStringLiteral("Sugar"), 12, 8.50);
    draft.addLine(o.flour, QStringLiteral("Flour"), 5, 11.60);
    const PurchaseOrderOutcome created = PurchaseOrders::create(o.db, o.supplier, draft);
    QVERIFY2(created.ok, qPrintable(created.error));
    const PurchaseOrder pending = o.db.purchaseOrders()->getPurchaseOrderById(created.orderId);
    QCOMPARE(pending.status, QStringLiteral("Pending"));
    QCOMPARE(pending.createdBy, QStringLiteral("manager"));
    // 12 * 850 + 5 * 1160 = 10200 + 5800.
    QCOMPARE(pending.total, Money(16000));
    QCOMPARE(pending.notes, QString());

    const PurchaseOrderOutcome received = PurchaseOrders::receive(o.db, created.orderId);
    QVERIFY2(received.ok, qPrintable(received.error));
    QCOMPARE(received.ledgerWarning, QString());
    QCOMPARE(SalesFixture::stockOf(o.c, o.sugar), 15);
    // The order's cost replaces the old 900. An average weighted by stock would give (3 * 900 + 12
    // * 850) / 15 = 860.
    QCOMPARE(o.cost(o.sugar), Money(850));
    QCOMPARE(SalesFixture::stockOf(o.c, o.flour), 15);
    const QList<Database::StockAdjustment> moves = o.db.products()->getStockHistory(o.sugar, 5);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].reason, QStringLiteral("PO #%1 Receipt").arg(created.orderId));
    QCOMPARE(moves[0].adjustedBy, QStringLiteral("manager"));

    // The purchase journal: inventory net of VAT, the VAT, and the payable.
    QCOMPARE(o.balance(QStringLiteral("1200")), Money(16000 - inputVat));
    // Order costs include VAT. With both products at the standard rate, 13793 goes to inventory
    // and 2207 here, which together make the 16000 owed to the supplier.
    QCOMPARE(o.balance(QStringLiteral("1300")), inputVat);
    QCOMPARE(o.balance(QStringLiteral("2000")), Money(16000));
    Ledger ledger(o.c);
    Money debit = 0, credit = 0;
    for (const TrialRow& row : ledger.trialBalance(QDate(2000, 1, 1), QDate(2100, 1, 1))) {
        debit += row.debit;
        credit += row.credit;
    }
    QCOMPARE(debit, credit);
    QCOMPARE(lastActivity(QStringLiteral("Purchase Order Received")),
             QStringLiteral("PO #%1, Total: KSh 160.00").arg(created.orderId));
}

void TestPurchaseOrders::secondReceiptAndCancelAreRefused()
{
    Orders o;
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    PurchaseOrderDraft draft;
    draft.addLine(o.sugar, QStringLiteral("Sugar"), 2, 9.00);
    const int id = PurchaseOrders::create(o.db, o.supplier, draft).orderId;
    QVERIFY(PurchaseOrders::receive(o.db, id).ok);
    const PurchaseOrderOutcome again = PurchaseOrders::receive(o.db, id);
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("Purchase order is not pending \u2014 already received or cancelled"));
    // 3 + 2 = 5; a second receipt taking effect would make it 7.
    QCOMPARE(SalesFixture::stockOf(o.c, o.sugar), 5);
    QCOMPARE(SalesFixture::scalar(o.c, QStringLiteral("SELECT COUNT(*) FROM gl_entries WHERE source = 'purchase'")).toInt(), 1);
    const PurchaseOrderOutcome cancel = PurchaseOrders::cancel(o.db, id);
    QVERIFY(!cancel.ok);
    QCOMPARE(cancel.error, QStringLiteral("Purchase order is not pending \u2014 cannot cancel"));

    const int second = PurchaseOrders::create(o.db, o.supplier, draft).orderId;
    QVERIFY(PurchaseOrders::cancel(o.db, second).ok);
    // A cancelled order is refused with the same text as one already received, and its 2 sugar
    // never reach the stock.
    QCOMPARE(PurchaseOrders::receive(o.db, second).error,
             QStringLiteral("Purchase order is not pending \u2014 already received or cancelled"));
    QCOMPARE(SalesFixture::stockOf(o.c, o.sugar), 5);
}

void TestPurchaseOrders::failedPostingIsShownAndLogged()
{
    Orders o;
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    PurchaseOrderDraft draft;
    draft.addLine(o.sugar, QStringLiteral("Sugar"), 2, 9.00);
    const int id = PurchaseOrders::create(o.db, o.supplier, draft).orderId;
    Ledger ledger(o.c);
    // The gl_entries table must exist before a trigger can be put on it. The trigger then aborts
    // each insert, and its message has to come through in the warning.
    ledger.initSchema();
    SalesFixture::run(o.c, QStringLiteral("CREATE TRIGGER no_posting BEFORE INSERT ON gl_entries "
                                          "BEGIN SELECT RAISE(ABORT, 'ledger closed'); END"));
    const PurchaseOrderOutcome out = PurchaseOrders::receive(o.db, id);
    QVERIFY(out.ok); // the receipt stands
    QVERIFY2(out.ledgerWarning.startsWith(QStringLiteral("Saved, but the ledger was not updated: ")),
             qPrintable(out.ledgerWarning));
    QVERIFY(out.ledgerWarning.contains(QStringLiteral("ledger closed")));
    QCOMPARE(SalesFixture::stockOf(o.c, o.sugar), 5);
    QVERIFY(lastActivity(QStringLiteral("Ledger Posting Failed")).startsWith(QStringLiteral("PO #%1 not posted to GL: ").arg(id)));
}

void TestPurchaseOrders::withoutTheRightNothingChanges()
{
    Orders o;
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    PurchaseOrderDraft draft;
    draft.addLine(o.sugar, QStringLiteral("Sugar"), 2, 9.00);
    // Admin raises this order so that the cashier has a pending one to try to receive and cancel.
    const int id = PurchaseOrders::create(o.db, o.supplier, draft).orderId;
    UserManager::instance()->logout();
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    // All three calls run, in this order, while the list is built, before the first outcome is
    // checked.
    for (const PurchaseOrderOutcome& out :
         {PurchaseOrders::create(o.db, o.supplier, draft), PurchaseOrders::receive(o.db, id), PurchaseOrders::cancel(o.db, id)}) {
        QVERIFY(!out.ok);
        QCOMPARE(out.error, QStringLiteral("You do not have permission to manage purchase orders."));
    }
    // Only Admin's order exists; the cashier's attempt to create one left no row.
    QCOMPARE(o.db.purchaseOrders()->getAllPurchaseOrders().size(), 1);
    QCOMPARE(SalesFixture::stockOf(o.c, o.sugar), 3);
}

void TestPurchaseOrders::itemsText()
{
    // The money format is shared state, so it is set to the defaults before the text is compared.
    applyMoneyFormat(BusinessSettings{});
    PurchaseOrderItem line;
    line.productName = QStringLiteral("Sugar");
    line.quantity = 12;
    line.unitCost = 850;
    line.subtotal = 10200;
    QCOMPARE(PurchaseOrders::itemsText({line}), QStringLiteral("Sugar  x12  @ KSh 8.50  = KSh 102.00\n"));
    // An empty list gives a placeholder without the line break that ends each item line.
    QCOMPARE(PurchaseOrders::itemsText({}), QStringLiteral("(no line items)"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included at the
// end of it.
QUORVANE_TEST_MAIN(TestPurchaseOrders)
#include "tst_purchaseorders.moc"
