/*
 * Checks the customer directory's rules: searching, saving, topping up store credit and
 * deactivating. Searching works on a plain list without a database. The other tests build a fresh
 * till, sign in a role, call the Customers function and then read the customer back through the
 * repository, so that both the reported outcome and the stored row are compared. Setup rows go in
 * directly, ahead of the sign-in, and so do not depend on the role under test.
 */
#include "backoffice/backofficeforms.h"
#include "backoffice/customers.h"

#include "backofficefixture.h"

#include <QtTest>

using namespace BackofficeFixture;

class TestCustomers : public QObject
{
    Q_OBJECT

private slots:
    // The signed-in user sits in a singleton and would otherwise carry over into the next test or
    // data row.
    void cleanup() { UserManager::instance()->logout(); }

    void filter_data();
    void filter();
    void saveTidiesTheForm();
    void duplicatePhoneShowsTheStoreError();
    void topUp_data();
    void topUp();
    void rightsGuardTheDirectory_data();
    void rightsGuardTheDirectory();
};

// The positions refer to the four customers built in filter(): 0 ANNA, 1 Joanne, 2 Bob, 3 Mary
// Kim. Adding or moving one there changes the expected numbers here.
void TestCustomers::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("empty: everyone") << "" << QList<int>{0, 1, 2, 3};
    QTest::newRow("any case, inside the name") << "ann" << QList<int>{0, 1};
    QTest::newRow("phone digits") << "0722" << QList<int>{2};
    QTest::newRow("blanks are typed text") << " " << QList<int>{2, 3}; // "0722 123" and "Mary Kim"
}

void TestCustomers::filter()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, positions);
    QList<Customer> list;
    for (const auto& [name, phone] : {std::pair{"ANNA", "0711"}, std::pair{"Joanne", ""}, std::pair{"Bob", "0722 123"},
                                      std::pair{"Mary Kim", ""}}) {
        Customer c;
        c.name = QString::fromLatin1(name);
        c.phone = QString::fromLatin1(phone);
        list << c;
    }
    // The filter returns positions in the given list, not customers, and keeps the list's order.
    // "ann" gives 0 and 1 because it also sits inside "Joanne".
    const QVector<int> shown = Customers::filter(list, text);
    QCOMPARE(QList<int>(shown.begin(), shown.end()), positions);
}

void TestCustomers::saveTidiesTheForm()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    Customer c;
    // A name of blanks counts as missing, which shows that the text is trimmed before it is
    // checked.
    c.name = QStringLiteral("   ");
    CustomerOutcome out = Customers::save(db, c);
    QVERIFY(!out.ok);
    QCOMPARE(out.error, QStringLiteral("Customer name is required."));

    c.name = QStringLiteral("  Anna Wanjiru ");
    c.phone = QStringLiteral(" 0711 ");
    // The PIN is trimmed and also put in capitals, so the stored text has the form checked below.
    c.taxPin = QStringLiteral(" p051234567x ");
    QVERIFY(Customers::save(db, c).ok);
    Customer stored = db.customers()->getAllCustomers(false).first();
    QCOMPARE(stored.name, QStringLiteral("Anna Wanjiru"));
    QCOMPARE(stored.phone, QStringLiteral("0711"));
    QCOMPARE(stored.taxPin, QStringLiteral("P051234567X"));
    // The accepted form is a letter, nine digits and a letter: P, 051234567, X. The second text
    // has just eight digits and is refused.
    QVERIFY(BackofficeForms::isKraPinForm(stored.taxPin));
    QVERIFY(!BackofficeForms::isKraPinForm(QStringLiteral("P05123456X")));

    stored.name = QStringLiteral("Anna W.");
    // This customer carries the id it was stored with, so save() updates that row; the final count
    // of one shows that no second customer was added.
    QVERIFY(Customers::save(db, stored).ok);
    QCOMPARE(db.customers()->getCustomerById(stored.id).name, QStringLiteral("Anna W."));
    QCOMPARE(db.customers()->getAllCustomers(true).size(), 1);
}

void TestCustomers::duplicatePhoneShowsTheStoreError()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    const int first = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0711"), 0, 0);
    // The number belongs to a customer who is no longer active, yet it stays taken. The cashier
    // still gets an error for it, not a silent second row.
    db.customers()->deactivateCustomer(first);
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    Customer c;
    c.name = QStringLiteral("Other");
    c.phone = QStringLiteral("0711");
    const CustomerOutcome out = Customers::save(db, c);
    QVERIFY(!out.ok);
    // Only the opening words are compared, as the rest of the message comes from the store.
    QVERIFY2(out.error.startsWith(QStringLiteral("Failed to add customer: ")), qPrintable(out.error));
}

void TestCustomers::topUp_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Money>("creditAfter");
    // The customer starts with 10000, so 12.35 adds 1235 and gives 11235. The refused rows must
    // leave the 10000 as it was.
    QTest::newRow("two decimals") << "Admin" << 12.35 << true << Money(11235);
    QTest::newRow("zero") << "Admin" << 0.0 << false << Money(10000);
    QTest::newRow("negative") << "Admin" << -5.0 << false << Money(10000);
    QTest::newRow("cashier lacks Manage Finance") << "Cashier" << 12.35 << false << Money(10000);
}

void TestCustomers::topUp()
{
    QFETCH(QString, role);
    QFETCH(double, amount);
    QFETCH(bool, ok);
    QFETCH(Money, creditAfter);
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    const int id = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0711"), 10000, 0);
    QVERIFY(TillFixture::signIn(role));
    QCOMPARE(Customers::topUp(db, id, amount).ok, ok);
    QCOMPARE(db.customers()->getCustomerById(id).storeCredit, creditAfter);
    QString user;
    // Only a top-up that went through is logged. In the refused rows the fresh till has no such
    // entry, and lastActivity() gives an empty text.
    const QString details = lastActivity(QStringLiteral("Store Credit Added"), &user);
    if (ok) {
        // The amount and the user are fixed in this text, so another successful row would need
        // 12.35 and the Admin role too, or a column of its own.
        QCOMPARE(details, QStringLiteral("Customer #%1 Anna, Amount: KSh 12.35, By: admin").arg(id));
        QCOMPARE(user, QStringLiteral("admin"));
    } else {
        QCOMPARE(details, QString());
    }
}

// Adding and editing share one right, while deactivating needs another: a cashier has the first
// and not the second.
void TestCustomers::rightsGuardTheDirectory_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("mayEdit");
    QTest::addColumn<bool>("mayDeactivate");
    QTest::newRow("admin") << "Admin" << true << true;
    QTest::newRow("manager") << "Manager" << true << true;
    QTest::newRow("cashier adds and edits at the till") << "Cashier" << true << false;
    QTest::newRow("viewer only looks") << "Viewer" << false << false;
    QTest::newRow("accountant only looks") << "Accountant" << false << false;
}

void TestCustomers::rightsGuardTheDirectory()
{
    QFETCH(QString, role);
    QFETCH(bool, mayEdit);
    QFETCH(bool, mayDeactivate);
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    const int id = addCustomer(db, QStringLiteral("Anna"), QStringLiteral("0711"), 0, 0);
    QVERIFY(TillFixture::signIn(role));

    // Starting from the stored customer keeps its id and other fields, so this is an edit of one
    // field and not a new customer.
    Customer edited = db.customers()->getCustomerById(id);
    edited.taxPin = QStringLiteral("P051234567X");
    const CustomerOutcome edit = Customers::save(db, edited);
    QCOMPARE(edit.ok, mayEdit);
    // A refusal must also leave the row alone: the PIN is still empty when the role may not edit.
    QCOMPARE(db.customers()->getCustomerById(id).taxPin, mayEdit ? QStringLiteral("P051234567X") : QString());
    if (!mayEdit)
        QCOMPARE(edit.error, QStringLiteral("You do not have permission to edit customers."));

    // Without an id, save() takes the adding path, which has to ask for the right as well.
    Customer added;
    added.name = QStringLiteral("Bob");
    QCOMPARE(Customers::save(db, added).ok, mayEdit);

    const CustomerOutcome off = Customers::deactivate(db, id);
    QCOMPARE(off.ok, mayDeactivate);
    // A deactivated customer is still found by id; only its active flag changes.
    QCOMPARE(db.customers()->getCustomerById(id).isActive, !mayDeactivate);
    if (!mayDeactivate)
        QCOMPARE(off.error, QStringLiteral("You do not have permission to deactivate customers."));
}

QUORVANE_TEST_MAIN(TestCustomers)
#include "tst_customers.moc"
