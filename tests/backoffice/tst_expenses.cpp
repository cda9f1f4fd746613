/*
 * Checks how shop expenses are recorded and posted to the general ledger. A category is added
 * first, and an expense is then recorded under its id and name; recording stores the expense row
 * and posts a debit and a credit. The two parts can end differently: a failed posting gives a
 * warning while the expense stays. Changing categories or expenses needs a right that seeing
 * finance does not give. Each test works on its own till and signs in the role it needs.
 */
#include "backoffice/expenses.h"

#include "backofficefixture.h"
#include "data/expenserepository.h"

#include <QtTest>

using namespace BackofficeFixture;

class TestExpenses : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { UserManager::instance()->logout(); }

    void eachFamilyPostsToItsAccount_data();
    void eachFamilyPostsToItsAccount();
    void failedPostingIsShownAndLogged();
    void categoriesAndRights();
};

// The account follows from the category's name. Three families have an account of their own, and a
// name that fits none of them, such as Cleaning, goes to 6300.
void TestExpenses::eachFamilyPostsToItsAccount_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("account");
    QTest::newRow("rent") << "Shop Rent" << "6100";
    QTest::newRow("utilities") << "Electricity" << "6200";
    QTest::newRow("wages") << "Staff Salaries" << "6000";
    QTest::newRow("other") << "Cleaning" << "6300";
}

void TestExpenses::eachFamilyPostsToItsAccount()
{
    QFETCH(QString, category);
    QFETCH(QString, account);
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QVERIFY(TillFixture::signIn(QStringLiteral("Manager")));
    // The blanks around the name must be gone when the category is read back, since the posting
    // memo and the activity text below use the plain name.
    QVERIFY(Expenses::addCategory(db, QStringLiteral("  %1 ").arg(category)).ok);
    const ExpenseCategory cat = db.expenses()->getAllExpenseCategories(false).first();
    QCOMPARE(cat.name, category);

    // A fixed past day, and a leap day at that. A posting dated today instead would fall outside
    // the range asked for below, and no lines would be found.
    const QDate day(2024, 2, 29);
    // 1234.565 is 123456.5 in minor units and becomes 123457; the ledger lines have to carry that
    // same rounded amount.
    const ExpenseOutcome out = Expenses::record(db, cat.id, cat.name, 1234.565, QStringLiteral(" March "), day);
    QVERIFY2(out.ok, qPrintable(out.error));
    // An empty warning is how record() reports that the posting went through as well.
    QCOMPARE(out.ledgerWarning, QString());
    const QList<Expense> stored = db.expenses()->getExpensesByDateRange(day, day);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].amount, Money(123457)); // half away from zero
    QCOMPARE(stored[0].description, QStringLiteral("March"));
    // The name comes from the signed-in user, as record() is not given one.
    QCOMPARE(stored[0].recordedBy, QStringLiteral("manager"));

    // Dated with the expense's own day, debit the family's account, credit cash.
    Ledger ledger(db.connection());
    const QList<JournalLineRow> lines = ledger.journalLines(day, day);
    // One debit and one credit of the same amount, so the entry balances. The checks below rely on
    // the debit coming first.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].memo, QStringLiteral("Expense: ") + category);
    QCOMPARE(lines[0].accountCode, account);
    QCOMPARE(lines[0].debit, Money(123457));
    QCOMPARE(lines[1].accountCode, QStringLiteral("1000"));
    QCOMPARE(lines[1].credit, Money(123457));
    QVERIFY(lastActivity(QStringLiteral("Expense Recorded")).startsWith(category));
}

void TestExpenses::failedPostingIsShownAndLogged()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    QVERIFY(Expenses::addCategory(db, QStringLiteral("Rent")).ok);
    const int id = db.expenses()->getAllExpenseCategories(false).first().id;
    Ledger ledger(db.connection());
    // The ledger tables have to exist by now, because SQLite refuses a trigger on a table that is
    // not there.
    ledger.initSchema();
    // The trigger makes each insert into gl_entries fail with a known text, which can then be
    // looked for in the warning.
    SalesFixture::run(db.connection(), QStringLiteral("CREATE TRIGGER no_posting BEFORE INSERT ON gl_entries "
                                                      "BEGIN SELECT RAISE(ABORT, 'ledger closed'); END"));
    const ExpenseOutcome out = Expenses::record(db, id, QStringLiteral("Rent"), 500, QString(), QDate::currentDate());
    // The outcome is still ok, because the expense itself was saved; a caller has to look at
    // ledgerWarning to learn of the failed posting.
    QVERIFY(out.ok);
    // 39 is the length of the fixed opening, with the blank after the colon; the cause follows it.
    QCOMPARE(out.ledgerWarning.left(39), QStringLiteral("Saved, but the ledger was not updated: "));
    QVERIFY(out.ledgerWarning.contains(QStringLiteral("ledger closed")));
    // The failed posting must not take the expense row down with it.
    QCOMPARE(SalesFixture::rowCount(db.connection(), QStringLiteral("expenses")), 1);
    QVERIFY(lastActivity(QStringLiteral("Ledger Posting Failed")).startsWith(QStringLiteral("Expense not posted to GL: ")));
}

void TestExpenses::categoriesAndRights()
{
    auto till = TillFixture::freshTill();
    Database& db = till->db();
    QVERIFY(TillFixture::signIn(QStringLiteral("Admin")));
    QVERIFY(Expenses::addCategory(db, QStringLiteral("Rent")).ok);
    const ExpenseOutcome dup = Expenses::addCategory(db, QStringLiteral("Rent"));
    QVERIFY(!dup.ok);
    QVERIFY(dup.error.startsWith(QStringLiteral("Failed to add expense category: ")));
    QVERIFY(!Expenses::addCategory(db, QStringLiteral("   ")).ok);
    // Neither the duplicate nor the blank name left a row behind.
    QCOMPARE(db.expenses()->getAllExpenseCategories(true).size(), 1);
    const int id = db.expenses()->getAllExpenseCategories(false).first().id;
    QVERIFY(!Expenses::record(db, id, QStringLiteral("Rent"), 0, QString(), QDate::currentDate()).ok);

    // Viewing finance (the accountant) is not enough to change it.
    UserManager::instance()->logout();
    QVERIFY(TillFixture::signIn(QStringLiteral("Accountant")));
    // Makes sure the accountant does hold a finance right, so the refusal below is about changing
    // and not about seeing.
    QVERIFY(UserManager::instance()->hasPermission(Permission::ViewFinance));
    QCOMPARE(Expenses::record(db, id, QStringLiteral("Rent"), 10, QString(), QDate::currentDate()).error,
             QStringLiteral("You do not have permission to manage expenses."));
    QVERIFY(!Expenses::removeCategory(db, id).ok);
    QCOMPARE(db.expenses()->getAllExpenseCategories(false).size(), 1);
    UserManager::instance()->logout();
    QVERIFY(TillFixture::signIn(QStringLiteral("Cashier")));
    QVERIFY(!Expenses::record(db, id, QStringLiteral("Rent"), 10, QString(), QDate::currentDate()).ok);
    QVERIFY(!Expenses::addCategory(db, QStringLiteral("Power")).ok);
    // Covers all the attempts above at once: the zero amount, the accountant's and the cashier's
    // stored nothing.
    QCOMPARE(SalesFixture::rowCount(db.connection(), QStringLiteral("expenses")), 0);
}

QUORVANE_TEST_MAIN(TestExpenses)
#include "tst_expenses.moc"
