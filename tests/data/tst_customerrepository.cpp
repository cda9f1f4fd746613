/*
 * Runs CustomerRepository against a database and checks what it stores, what it returns and which
 * error text it leaves. Each slot run builds its own TestDatabase, adds customers through the
 * repository and sets balances with raw SQL. Results are read back through the repository, or with
 * raw SQL where the stored column itself matters. Together the slots fix which calls treat an
 * unknown id as success and which refuse it.
 */
#include "data/customerrepository.h"
#include "data/database.h"
#include "support/rawsql.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

using RawSql::exec;
using RawSql::scalar;

Customer makeCustomer(const QString& name, const QString& phone = QString())
{
    Customer c;
    c.name = name;
    c.phone = phone;
    c.email = name.toLower() + QStringLiteral("@example.com");
    c.address = QStringLiteral("Box 1");
    return c;
}

// Returns 0 when the add is refused. The repository reports only success, so the id is looked up
// as the highest one, which holds while nothing else adds customers in between.
int addCustomer(CustomerRepository* repo, const Customer& c)
{
    if (!repo->addCustomer(c))
        return 0;
    return scalar(QStringLiteral("SELECT MAX(id) FROM customers")).toInt();
}

// Gives a customer a balance directly; the repository never sets one.
void setBalances(int id, int points, Money credit)
{
    // A failing QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling slot runs on.
    QVERIFY(exec(QStringLiteral("UPDATE customers SET loyalty_points = %1, store_credit = %2 WHERE id = %3")
                     .arg(points)
                     .arg(credit)
                     .arg(id)));
}

} // namespace

class TestCustomerRepository : public QObject
{
    Q_OBJECT

private slots:
    void roundTripAndDefaults();
    void unknownIdGivesDefaultRecord();
    void customersWithoutPhoneCoexist();
    void writeFailuresCarryPrefix_data();
    void writeFailuresCarryPrefix();
    void updateLeavesBalancesAlone();
    void deactivatedCustomerStaysFindable();
    void redeemLoyaltyPoints_data();
    void redeemLoyaltyPoints();
    void storeCreditMayGoNegative();
};

void TestCustomerRepository::roundTripAndDefaults()
{
    TestDatabase t;
    CustomerRepository* repo = t->customers();
    Customer c = makeCustomer(QStringLiteral("Wanjiru"), QStringLiteral("0712345678"));
    // Blanks and the tab around the PIN must be gone when it is read back.
    c.taxPin = QStringLiteral("  P051234567X \t");
    const int id = addCustomer(repo, c);
    QVERIFY2(id > 0, qPrintable(repo->getLastError()));

    const Customer back = repo->getCustomerById(id);
    QCOMPARE(back.id, id);
    QCOMPARE(back.name, QStringLiteral("Wanjiru"));
    QCOMPARE(back.phone, QStringLiteral("0712345678"));
    QCOMPARE(back.email, QStringLiteral("wanjiru@example.com"));
    QCOMPARE(back.address, QStringLiteral("Box 1"));
    QCOMPARE(back.taxPin, QStringLiteral("P051234567X"));
    QCOMPARE(back.loyaltyPoints, 0);
    QCOMPARE(back.storeCredit, Money(0));
    QVERIFY(back.isActive);
    QVERIFY(!back.createdAt.isEmpty());

    // A NULL tax PIN (rows from before the column existed) reads as empty.
    QVERIFY(exec(QStringLiteral("UPDATE customers SET tax_pin = NULL WHERE id = %1").arg(id)));
    // QString comparison treats null and empty alike, so this accepts either.
    QCOMPARE(repo->getCustomerById(id).taxPin, QString());

    // The phone lookup trims what it is given.
    QCOMPARE(repo->getCustomerByPhone(QStringLiteral(" 0712345678 ")).id, id);
}

void TestCustomerRepository::unknownIdGivesDefaultRecord()
{
    // An id of 0 is the sign that nothing was found. The default record says isActive is true, so
    // that flag cannot be used to tell whether a customer exists.
    TestDatabase t;
    const Customer c = t->customers()->getCustomerById(77);
    QCOMPARE(c.id, 0);
    QVERIFY(c.name.isEmpty());
    QVERIFY(c.isActive);
    QCOMPARE(c.storeCredit, Money(0));
}

void TestCustomerRepository::customersWithoutPhoneCoexist()
{
    TestDatabase t;
    CustomerRepository* repo = t->customers();
    // One phone is empty and the other null; both must be stored as NULL. A UNIQUE column accepts
    // many NULLs but only one empty string, so the second such customer would otherwise be
    // refused.
    QVERIFY(addCustomer(repo, makeCustomer(QStringLiteral("A"), QLatin1String(""))) > 0);
    QVERIFY(addCustomer(repo, makeCustomer(QStringLiteral("B"))) > 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE phone IS NULL")).toInt(), 2);
    // A lookup without a number must not pick one of the customers who have none.
    QCOMPARE(repo->getCustomerByPhone(QString()).id, 0);
}

void TestCustomerRepository::writeFailuresCarryPrefix_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");

    // The expected text is the repository's prefix followed by the database's own message, here
    // from the UNIQUE constraint and below from the trigger.
    QTest::newRow("add with taken phone") << "add" << "Failed to add customer: UNIQUE constraint failed: customers.phone";
    QTest::newRow("update to taken phone")
        << "update" << "Failed to update customer: UNIQUE constraint failed: customers.phone";
    QTest::newRow("deactivate refused") << "deactivate" << "Failed to deactivate customer: customers frozen";
    QTest::newRow("store credit refused") << "credit" << "Failed to adjust store credit: customers frozen";
    QTest::newRow("redeem refused") << "redeem" << "Failed to redeem loyalty points: customers frozen";
}

void TestCustomerRepository::writeFailuresCarryPrefix()
{
    QFETCH(QString, operation);
    QFETCH(QString, expected);

    TestDatabase t;
    CustomerRepository* repo = t->customers();
    const int first = addCustomer(repo, makeCustomer(QStringLiteral("First"), QStringLiteral("0700000001")));
    const int second = addCustomer(repo, makeCustomer(QStringLiteral("Second"), QStringLiteral("0700000002")));
    // Has to come before the trigger, which would abort this update too. The 50 points cover the
    // 10 redeemed later, so that case gets past the balance check and fails on the write.
    setBalances(first, 50, 1000);
    // Joins the customers into one string to compare before and after. IFNULL is needed because
    // joining with NULL gives NULL, and group_concat leaves NULLs out.
    const auto snapshot = [] {
        return scalar(QStringLiteral("SELECT group_concat(name || '/' || IFNULL(phone, '-') || '/' || is_active || '/' "
                                     "|| loyalty_points || '/' || store_credit) FROM customers"))
            .toString();
    };
    const QString before = snapshot();
    // Fires only for updates that name is_active or store_credit in their SET list. The "update"
    // case must therefore not write those columns, or it would report the trigger instead of the
    // taken phone.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE OF is_active, store_credit ON customers "
                                "BEGIN SELECT RAISE(ABORT, 'customers frozen'); END")));

    bool ok = true;
    if (operation == QLatin1String("add")) {
        ok = repo->addCustomer(makeCustomer(QStringLiteral("Third"), QStringLiteral("0700000001")));
    } else if (operation == QLatin1String("update")) {
        // Starts from the stored record, so the phone is the only field that differs.
        Customer c = repo->getCustomerById(second);
        c.phone = QStringLiteral("0700000001");
        ok = repo->updateCustomer(c);
    } else if (operation == QLatin1String("deactivate")) {
        ok = repo->deactivateCustomer(first);
    } else if (operation == QLatin1String("credit")) {
        ok = repo->adjustStoreCredit(first, 500, QStringLiteral("Manual top-up"));
    } else if (operation == QLatin1String("redeem")) {
        ok = repo->redeemLoyaltyPoints(first, 10, 100);
    }
    QVERIFY(!ok);
    QCOMPARE(repo->getLastError(), expected);
    // A refused call must change nothing: the failed redeem leaves 50 points and 1000 credit, not
    // 40 points.
    QCOMPARE(snapshot(), before);
    // A later success keeps the text.
    QVERIFY(repo->getCustomerById(first).id == first);
    // A filled error text is thus no proof that the latest call failed; go by the return value.
    QCOMPARE(repo->getLastError(), expected);
}

void TestCustomerRepository::updateLeavesBalancesAlone()
{
    TestDatabase t;
    CustomerRepository* repo = t->customers();
    const int id = addCustomer(repo, makeCustomer(QStringLiteral("Otieno"), QStringLiteral("0711")));
    setBalances(id, 12, 345);
    Customer c = repo->getCustomerById(id);
    c.name = QStringLiteral("Otieno O.");
    c.phone = QString();
    c.taxPin = QStringLiteral(" A123 ");
    // These three changes must be ignored: updateCustomer leaves balances and the active flag as
    // stored, so a stale record cannot overwrite them.
    c.loyaltyPoints = 999;
    c.storeCredit = 999;
    c.isActive = false;
    QVERIFY(repo->updateCustomer(c));
    const Customer back = repo->getCustomerById(id);
    QCOMPARE(back.name, QStringLiteral("Otieno O."));
    // Asks the column itself, since comparing QStrings would not tell NULL from an empty string.
    QCOMPARE(scalar(QStringLiteral("SELECT phone IS NULL FROM customers WHERE id = %1").arg(id)).toBool(), true);
    QCOMPARE(back.taxPin, QStringLiteral("A123"));
    QCOMPARE(back.loyaltyPoints, 12);
    QCOMPARE(back.storeCredit, Money(345));
    QVERIFY(back.isActive);

    // An UPDATE that matches no row is not an SQL error, so true means that nothing failed, not
    // that a customer was changed.
    c.id = 9999;
    QVERIFY(repo->updateCustomer(c));
}

void TestCustomerRepository::deactivatedCustomerStaysFindable()
{
    TestDatabase t;
    CustomerRepository* repo = t->customers();
    // Zed is added before Amy, so finding Amy first in the full list shows that it is not in order
    // of insertion.
    const int zed = addCustomer(repo, makeCustomer(QStringLiteral("Zed"), QStringLiteral("0722")));
    const int amy = addCustomer(repo, makeCustomer(QStringLiteral("Amy")));
    QVERIFY(repo->deactivateCustomer(zed));
    QVERIFY(repo->deactivateCustomer(4242));

    const QList<Customer> active = repo->getAllCustomers(false);
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.first().id, amy);
    const QList<Customer> all = repo->getAllCustomers(true);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().name, QStringLiteral("Amy"));

    const Customer back = repo->getCustomerById(zed);
    QCOMPARE(back.name, QStringLiteral("Zed"));
    QVERIFY(!back.isActive);
    // The phone lookup skips inactive customers while the lookup by id still finds them. The row
    // count below confirms that deactivating deletes nothing.
    QCOMPARE(repo->getCustomerByPhone(QStringLiteral("0722")).id, 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 2);
}

void TestCustomerRepository::redeemLoyaltyPoints_data()
{
    QTest::addColumn<bool>("knownCustomer");
    QTest::addColumn<int>("balance");
    QTest::addColumn<int>("points");
    // The figures in these columns carry an LL suffix because Qt Test requires the streamed type
    // to match the column type exactly; a plain 400 would be an int.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("pointsAfter");
    QTest::addColumn<qint64>("creditAfter");

    // Every run starts with 1000 credit. Redeeming exactly the balance is allowed: 40 - 40 leaves
    // 0 points, and 1000 + 400 gives 1400.
    QTest::newRow("whole balance") << true << 40 << 40 << 400LL << true << QString() << 0 << 1400LL;
    // 41 points exceed the 40 held, so neither points nor credit may move.
    QTest::newRow("one too many") << true << 40 << 41 << 410LL << false << "Insufficient loyalty points" << 40 << 1000LL;
    QTest::newRow("part of balance") << true << 40 << 25 << 250LL << true << QString() << 15 << 1250LL;
    QTest::newRow("unknown customer") << false << 40 << 1 << 10LL << false << "Customer not found" << 40 << 1000LL;
    // Negative figures would add points, or take credit away.
    QTest::newRow("negative points") << true << 40 << -10 << 100LL << false
                                     << "Loyalty points and their value cannot be negative" << 40 << 1000LL;
    QTest::newRow("negative value") << true << 40 << 10 << -100LL << false
                                    << "Loyalty points and their value cannot be negative" << 40 << 1000LL;
}

// The caller supplies the value of the points, and that amount is added to the credit as given.
void TestCustomerRepository::redeemLoyaltyPoints()
{
    QFETCH(bool, knownCustomer);
    QFETCH(int, balance);
    QFETCH(int, points);
    QFETCH(qint64, value);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, pointsAfter);
    QFETCH(qint64, creditAfter);

    TestDatabase t;
    CustomerRepository* repo = t->customers();
    const int id = addCustomer(repo, makeCustomer(QStringLiteral("Loyal")));
    setBalances(id, balance, 1000);
    // The only customer holds the highest id, so id + 1 is unknown.
    QCOMPARE(repo->redeemLoyaltyPoints(knownCustomer ? id : id + 1, points, value), ok);
    // The text is compared only after a refusal, as success is not expected to set it.
    if (!ok)
        QCOMPARE(repo->getLastError(), error);
    const Customer back = repo->getCustomerById(id);
    QCOMPARE(back.loyaltyPoints, pointsAfter);
    QCOMPARE(back.storeCredit, Money(creditAfter));
}

void TestCustomerRepository::storeCreditMayGoNegative()
{
    TestDatabase t;
    CustomerRepository* repo = t->customers();
    const int id = addCustomer(repo, makeCustomer(QStringLiteral("Debtor")));
    setBalances(id, 0, 300);
    // The amount is a signed change, not a new balance: 300 - 500 gives -200, and adding 1000 then
    // gives 800.
    QVERIFY(repo->adjustStoreCredit(id, -500, QStringLiteral("Correction")));
    QCOMPARE(repo->getCustomerById(id).storeCredit, Money(-200));
    QVERIFY(repo->adjustStoreCredit(id, 1000, QStringLiteral("Manual top-up")));
    QCOMPARE(repo->getCustomerById(id).storeCredit, Money(800));
    // An unknown id counts as success here, whereas redeemLoyaltyPoints refuses it.
    QVERIFY(repo->adjustStoreCredit(4242, 1000, QStringLiteral("Manual top-up")));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below,
// after the class.
QUORVANE_TEST_MAIN(TestCustomerRepository)
#include "tst_customerrepository.moc"
