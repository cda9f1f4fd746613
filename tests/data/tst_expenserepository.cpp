/*
 * Checks how the expense repository stores, lists, totals and refuses categories and expenses. The
 * tests that touch data build their own TestDatabase and take the repository from it, so their
 * counts and ids rely on starting without earlier rows. Small helpers build an expense, look up a
 * category id and reduce result lists to plain strings, which lets one comparison cover both
 * content and order. Failed writes are judged by the false return first and then by the text of
 * getLastError().
 */
#include "data/database.h"
#include "data/expenserepository.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Keeps the repository's order, so comparing the result also checks how the categories were
// sorted.
QStringList categoryNames(const QList<ExpenseCategory>& list)
{
    QStringList out;
    for (const ExpenseCategory& c : list)
        out << c.name;
    return out;
}

// The tests use addExpenseCategory() only for success or failure, so the id is found again by
// name. Retired categories are searched too, and 0 means that no category has the name.
int categoryId(ExpenseRepository* repo, const QString& name)
{
    for (const ExpenseCategory& c : repo->getAllExpenseCategories(true))
        if (c.name == name)
            return c.id;
    return 0;
}

// Leaves id, categoryName and createdAt unset; expenseReadsBackWithItsCategory() expects the
// repository to supply them. Amounts are in cents, so 10000 stands for 100.00.
Expense expense(int categoryId, Money amount, const QString& description, const QDate& date)
{
    Expense e;
    e.categoryId = categoryId;
    e.amount = amount;
    e.description = description;
    e.date = date;
    e.recordedBy = QStringLiteral("manager1");
    return e;
}

QStringList descriptions(const QList<Expense>& list)
{
    QStringList out;
    for (const Expense& e : list)
        out << e.description;
    return out;
}

} // namespace

// Qt Test pairs a slot named x_data with the slot x and runs x once per row, so renaming one of a
// pair means renaming the other.
class TestExpenseRepository : public QObject
{
    Q_OBJECT

private slots:
    void categoryNamesAreTrimmedAndUnique()
    {
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        QVERIFY(repo->addExpenseCategory(QStringLiteral("  Rent \t")));
        QCOMPARE(categoryNames(repo->getAllExpenseCategories(true)), QStringList({"Rent"}));

        // The first name was stored without its blanks, so the plain "Rent" collides with it.
        QVERIFY(!repo->addExpenseCategory(QStringLiteral("Rent")));
        QVERIFY2(repo->getLastError().startsWith(QStringLiteral("Failed to add expense category: ")),
                 qPrintable(repo->getLastError()));
        // The database's own message has to survive behind the prefix, which shows that the
        // uniqueness rule caused the refusal.
        QVERIFY2(repo->getLastError().contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive),
                 qPrintable(repo->getLastError()));
        QCOMPARE(repo->getAllExpenseCategories(true).size(), 1);
    }

    void retiredCategoryLeavesActiveListButKeepsItsExpenses()
    {
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        // Added out of alphabetical order, so the sorted lists expected below cannot come from
        // insertion order.
        for (const char* name : {"Utilities", "Rent", "Wages"})
            QVERIFY(repo->addExpenseCategory(QString::fromLatin1(name)));
        const int rent = categoryId(repo, QStringLiteral("Rent"));
        QVERIFY(repo->addExpense(expense(rent, 2500000, QStringLiteral("March rent"), QDate(2024, 3, 1))));

        QVERIFY(repo->deactivateExpenseCategory(rent));
        // Passing false leaves out retired categories, while true returns both kinds.
        QCOMPARE(categoryNames(repo->getAllExpenseCategories(false)), QStringList({"Utilities", "Wages"}));
        QCOMPARE(categoryNames(repo->getAllExpenseCategories(true)), QStringList({"Rent", "Utilities", "Wages"}));
        const QList<Expense> all = repo->getAllExpenses();
        QCOMPARE(all.size(), 1);
        // The category name must still be resolved for an expense whose category is retired.
        QCOMPARE(all.first().categoryName, QStringLiteral("Rent"));
    }

    void expenseReadsBackWithItsCategory()
    {
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        QVERIFY(repo->addExpenseCategory(QStringLiteral("Utilities")));
        const int util = categoryId(repo, QStringLiteral("Utilities"));
        // The leap day is also the last day of the range read below, so the row is found only if
        // the end date is included.
        QVERIFY(repo->addExpense(expense(util, 123456, QStringLiteral("Power bill"), QDate(2024, 2, 29))));

        const QList<Expense> list = repo->getExpensesByDateRange(QDate(2024, 2, 1), QDate(2024, 2, 29));
        QCOMPARE(list.size(), 1);
        const Expense& e = list.first();
        QVERIFY(e.id > 0);
        QCOMPARE(e.categoryId, util);
        QCOMPARE(e.categoryName, QStringLiteral("Utilities"));
        QCOMPARE(e.amount, Money(123456));
        QCOMPARE(e.description, QStringLiteral("Power bill"));
        QCOMPARE(e.date, QDate(2024, 2, 29));
        QCOMPARE(e.recordedBy, QStringLiteral("manager1"));
        QVERIFY(!e.createdAt.isEmpty());
        // Reads the column directly, because a date that survives the repository's round trip does
        // not show which text form is stored.
        QSqlQuery stored(t->connection());
        QVERIFY(stored.exec(QStringLiteral("SELECT date FROM expenses")) && stored.next());
        QCOMPARE(stored.value(0).toString(), QStringLiteral("2024-02-29"));
    }

    void periodsIncludeBothEnds_data()
    {
        // Column names and types must match the QFETCH calls in the test, or the fetch fails at
        // run time.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("total");
        // Expenses on 2024-03-01 (100.00), 2024-03-15 (250.00) and 2024-03-31 (50.00), 2024-04-01 (7.00).
        QTest::newRow("whole month") << QDate(2024, 3, 1) << QDate(2024, 3, 31)
                                     << QStringList({"end", "mid", "start"}) << qint64(40000);
        QTest::newRow("single last day") << QDate(2024, 3, 31) << QDate(2024, 3, 31) << QStringList({"end"})
                                         << qint64(5000);
        QTest::newRow("day after the month") << QDate(2024, 4, 1) << QDate(2024, 4, 30)
                                             << QStringList({"next"}) << qint64(700);
        QTest::newRow("no expenses") << QDate(2024, 5, 1) << QDate(2024, 5, 31) << QStringList() << qint64(0);
        // A range whose start lies after its end yields nothing; the two dates are not swapped.
        QTest::newRow("reversed range") << QDate(2024, 3, 31) << QDate(2024, 3, 1) << QStringList() << qint64(0);
    }

    void periodsIncludeBothEnds()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        QFETCH(qint64, total);
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        QVERIFY(repo->addExpenseCategory(QStringLiteral("Other")));
        const int other = categoryId(repo, QStringLiteral("Other"));
        // The whole-month row adds up to 10000 + 25000 + 5000 = 40000 cents; the April expense of
        // 700 must stay out of it.
        QVERIFY(repo->addExpense(expense(other, 10000, QStringLiteral("start"), QDate(2024, 3, 1))));
        QVERIFY(repo->addExpense(expense(other, 25000, QStringLiteral("mid"), QDate(2024, 3, 15))));
        QVERIFY(repo->addExpense(expense(other, 5000, QStringLiteral("end"), QDate(2024, 3, 31))));
        QVERIFY(repo->addExpense(expense(other, 700, QStringLiteral("next"), QDate(2024, 4, 1))));

        QCOMPARE(descriptions(repo->getExpensesByDateRange(from, to)), expected);
        // An empty period must total 0. The qint64 column is converted because QCOMPARE wants both
        // sides to be of one type.
        QCOMPARE(repo->getTotalExpenses(from, to), Money(total));
    }

    void allExpensesNewestDayThenNewestCreatedFirst()
    {
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        QVERIFY(repo->addExpenseCategory(QStringLiteral("Other")));
        const int other = categoryId(repo, QStringLiteral("Other"));
        // Same day, created within the same second: the later insert comes first.
        QVERIFY(repo->addExpense(expense(other, 100, QStringLiteral("first of day"), QDate(2024, 6, 2))));
        // Inserted between the two expenses of 2 June, so reversed insertion order alone would put
        // it in the middle; only sorting by day first moves it to the end.
        QVERIFY(repo->addExpense(expense(other, 100, QStringLiteral("older day"), QDate(2024, 6, 1))));
        QVERIFY(repo->addExpense(expense(other, 100, QStringLiteral("second of day"), QDate(2024, 6, 2))));
        const QStringList newestFirst{"second of day", "first of day", "older day"};
        QCOMPARE(descriptions(repo->getAllExpenses()), newestFirst);
        // A period read keeps the same order for expenses of one day.
        QCOMPARE(descriptions(repo->getExpensesByDateRange(QDate(2024, 6, 1), QDate(2024, 6, 2))), newestFirst);
    }

    void failedWritesReportTheirOwnText_data()
    {
        // The number selects the write to try: 0 adds an expense, 1 adds a category and 2
        // deactivates one.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("expense with unknown category") << 0 << QStringLiteral("Failed to record expense: ");
        QTest::newRow("category on a dropped table") << 1 << QStringLiteral("Failed to add expense category: ");
        QTest::newRow("deactivate on a dropped table") << 2 << QStringLiteral("Failed to deactivate category: ");
    }

    void failedWritesReportTheirOwnText()
    {
        QFETCH(int, operation);
        QFETCH(QString, prefix);
        TestDatabase t;
        ExpenseRepository* repo = t->expenses();
        // Starts as true so that the check after the branches passes only if the chosen write
        // really returned false.
        bool ok = true;
        if (operation == 0) {
            // No category has been added, so id 77 refers to nothing and the insert must be
            // refused.
            ok = repo->addExpense(expense(77, 100, QStringLiteral("orphan"), QDate(2024, 1, 1)));
        } else {
            QSqlQuery drop(t->connection());
            // With both tables gone, the category writes fail in the database itself and not on
            // their arguments.
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE expenses")));
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE expense_categories")));
            ok = operation == 1 ? repo->addExpenseCategory(QStringLiteral("Rent"))
                                : repo->deactivateExpenseCategory(1);
        }
        QVERIFY(!ok);
        QVERIFY2(repo->getLastError().startsWith(prefix), qPrintable(repo->getLastError()));
        // Something must follow the prefix, so an error without the underlying cause would not
        // pass.
        QVERIFY(repo->getLastError().size() > prefix.size());
        // For the unknown category this shows that no row was left behind; after the drops it
        // shows that a failing read gives an empty list. The error text is checked before this
        // call, which may fail itself.
        QVERIFY(repo->getAllExpenses().isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output is included below, after the
// full class definition.
QUORVANE_TEST_MAIN(TestExpenseRepository)
#include "tst_expenserepository.moc"
