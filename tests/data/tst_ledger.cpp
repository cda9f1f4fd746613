/*
 * Checks a double-entry ledger from its seeded chart of accounts through posting, reversal, lookup
 * and reporting. Entries are written as compact text that parseLines() turns into lines, and the
 * describe() overloads turn results back into text so that a whole list is compared at once. Tests
 * that need stored data create a TestDatabase first and then call initSchema() before posting.
 * Some checks go through the Ledger methods and others read the tables with SQL, which pins the
 * stored form as well as the returned one.
 */
#include "data/ledger.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

using TestSql::scalar;

// "1000:500:0:memo; 4000:0:500" -> lines (account:debit:credit[:memo], the memo may hold colons).
QList<GLLine> parseLines(const QString& text)
{
    // Fields left out fall back to an empty string or 0, since value() tolerates an index past the
    // end. "1000:500:0" therefore gives an empty memo.
    QList<GLLine> lines;
    // Empty text must give an empty list, which the "no lines" case depends on. A semicolon always
    // ends a line, so a memo cannot hold one.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.trimmed().split(QLatin1Char(':'));
        // Joining from the fourth field on restores colons inside the memo: "1000:11600:0:Sale
        // tender: Cash" splits into five fields, and the last two become "Sale tender: Cash"
        // again.
        lines.append({f.value(0), f.value(1).toLongLong(), f.value(2).toLongLong(), f.mid(3).join(QLatin1Char(':'))});
    }
    return lines;
}

// Writes four fields even when the memo is empty, so a line without one ends in a colon, as in
// "4000:0:500:". Both sides of a comparison must go through this form.
QString describe(const QList<GLLine>& lines)
{
    QStringList parts;
    for (const GLLine& l : lines)
        parts << QStringLiteral("%1:%2:%3:%4").arg(l.account).arg(l.debit).arg(l.credit).arg(l.memo);
    return parts.join(QStringLiteral("; "));
}

// Gives code, debit/credit and balance, for example "1000 11600/20200=-8600". Name and type are
// not included and need checks of their own.
QString describe(const QList<TrialRow>& rows)
{
    QStringList parts;
    for (const TrialRow& r : rows)
        parts << QStringLiteral("%1 %2/%3=%4").arg(r.code).arg(r.debit).arg(r.credit).arg(r.balance);
    return parts.join(QStringLiteral("; "));
}

} // namespace

// The _data slots supply the rows for the slots of the same base name, which run once per row. No
// ledger or database is shared between runs; tests that need them create their own as locals.
class TestLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chartOfAccounts_data();
    void chartOfAccounts();
    void initSchemaKeepsShopChanges();
    void typeTexts_data();
    void typeTexts();
    void refusesBadEntries_data();
    void refusesBadEntries();
    void storesEntryAsPosted();
    void reversalSwapsSides();
    void reversalOfEmptyEntryFails();
    void findEntryTakesNewest();
    void trialBalanceOfFixture();
    void balanceSignByType_data();
    void balanceSignByType();
    void journalLinesInPostingOrder();
};

void TestLedger::chartOfAccounts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // Holds 21 accounts, the number that chartOfAccounts() compares against, so adding or removing
    // one here means changing that count as well.
    const char* const chart[][3] = {
        {"1000", "Cash on Hand", "Asset"},          {"1010", "M-Pesa / Mobile Money", "Asset"},
        {"1020", "Bank", "Asset"},                  {"1100", "Accounts Receivable", "Asset"},
        {"1200", "Inventory", "Asset"},             {"1300", "VAT Input (recoverable)", "Asset"},
        {"2000", "Accounts Payable", "Liability"},  {"2100", "VAT Output (payable)", "Liability"},
        {"2200", "PAYE Payable", "Liability"},      {"2210", "SHIF Payable", "Liability"},
        {"2220", "NSSF Payable", "Liability"},      {"2230", "Housing Levy Payable", "Liability"},
        {"2300", "Net Pay Payable", "Liability"},   {"3000", "Owner's Equity", "Equity"},
        {"3100", "Retained Earnings", "Equity"},    {"4000", "Sales Revenue", "Income"},
        {"5000", "Cost of Goods Sold", "Expense"},  {"6000", "Wages & Salaries", "Expense"},
        {"6100", "Rent", "Expense"},                {"6200", "Utilities", "Expense"},
        {"6300", "Other Expenses", "Expense"},
    };
    for (const auto& row : chart)
        QTest::newRow(row[0]) << row[0] << row[1] << row[2];
}

void TestLedger::chartOfAccounts()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, type);
    TestDatabase t;
    Ledger ledger;
    QVERIFY2(ledger.initSchema(), qPrintable(ledger.getLastError()));
    const QList<GLAccount> accounts = ledger.accounts();
    QCOMPARE(accounts.size(), 21);
    // The strict comparison checks two things at once: accounts come sorted by code, and no code
    // appears twice.
    for (int i = 1; i < accounts.size(); ++i)
        QVERIFY(accounts[i - 1].code < accounts[i].code);
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const GLAccount& a) { return a.code == code; });
    QVERIFY(found != accounts.end());
    QCOMPARE(found->name, name);
    QCOMPARE(Ledger::accountTypeName(found->type), type);
    // Reads the type text straight from the table, because the check above would also pass if the
    // stored text differed but was mapped back consistently.
    QCOMPARE(scalar("SELECT type FROM gl_accounts WHERE code = ?", {code}).toString(), type);
}

void TestLedger::initSchemaKeepsShopChanges()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // A query built without arguments uses Qt's default connection, so this relies on the
    // TestDatabase above having opened that one.
    QSqlQuery q;
    QVERIFY(q.exec("UPDATE gl_accounts SET name = 'Shop Rent' WHERE code = '6100'"));
    QVERIFY(q.exec("INSERT INTO gl_accounts VALUES ('1030', 'Petty Cash', 'Asset')"));
    // The schema is set up again from a fresh object and from the one already used. Neither call
    // may restore the seeded name, drop the added account or seed duplicates: 21 accounts plus the
    // new one stay 22.
    QVERIFY(Ledger().initSchema());
    QVERIFY(ledger.initSchema());
    QCOMPARE(scalar("SELECT name FROM gl_accounts WHERE code = '6100'").toString(), QStringLiteral("Shop Rent"));
    QCOMPARE(ledger.accounts().size(), 22);
    QVERIFY(ledger.accountExists("1030"));
    QVERIFY(!ledger.accountExists("9999"));
}

void TestLedger::typeTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    QTest::newRow("Asset") << "Asset" << int(AccountType::Asset);
    QTest::newRow("Liability") << "Liability" << int(AccountType::Liability);
    QTest::newRow("Equity") << "Equity" << int(AccountType::Equity);
    QTest::newRow("Income") << "Income" << int(AccountType::Income);
    QTest::newRow("Expense") << "Expense" << int(AccountType::Expense);
    // Keys are matched with regard to case, and text that matches none falls back to Asset instead
    // of reporting an error.
    QTest::newRow("other case reads as Asset") << "income" << int(AccountType::Asset);
    QTest::newRow("empty reads as Asset") << "" << int(AccountType::Asset);
}

void TestLedger::typeTexts()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    QCOMPARE(int(Ledger::typeFromKey(key)), type);
    // Only proper keys can make the round trip. "income" and the empty key both read as Asset,
    // whose name differs from the key. The empty test comes first because at(0) needs a character.
    if (!key.isEmpty() && key.at(0).isUpper())
        QCOMPARE(Ledger::accountTypeName(AccountType(type)), key);
    // A number outside the enum is named like an Asset too, matching the fallback for unknown
    // keys.
    QCOMPARE(Ledger::accountTypeName(AccountType(42)), QStringLiteral("Asset"));
}

void TestLedger::refusesBadEntries_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("error");
    QTest::newRow("no lines") << "" << "A journal entry needs at least two lines.";
    QTest::newRow("one line") << "1000:500:0" << "A journal entry needs at least two lines.";
    QTest::newRow("unbalanced by one cent")
        << "1000:500:0; 4000:0:499" << "Entry is not balanced (debits 500 != credits 499 cents).";
    // Zero equals zero, so this entry passes the balance rule and needs a rule of its own.
    QTest::newRow("all lines zero") << "1000:0:0; 4000:0:0" << "Entry total is zero.";
    // Credits come to 499 against debits of 500, so the entry is unbalanced as well. The expected
    // text shows that line amounts are checked before the totals are compared.
    QTest::newRow("negative on third line after two good ones")
        << "1000:500:0; 4000:0:500; 2100:0:-1" << "Line amounts cannot be negative.";
    // Lines are checked in order and the first bad one decides the message, even when a later line
    // breaks another rule.
    QTest::newRow("unknown account reported before later negative")
        << "9999:500:0; 4000:-5:0" << "Unknown account: 9999";
    // The totals balance at 500 each, so only a check on the single line can catch this.
    QTest::newRow("both sides on one line") << "1000:500:500; 4000:0:0" << "A line cannot be both a debit and a credit.";
    // Saturated sums would compare equal although the debits are one cent more.
    QTest::newRow("debits beyond the 64-bit range")
        << "1000:9223372036854775807:0; 1010:1:0; 4000:0:9223372036854775807"
        << "Entry total is beyond the range of amounts.";
    // Both sides exceed the largest 64-bit value by one. Being equal does not help, since the
    // range has to be checked apart from the balance.
    QTest::newRow("balanced but beyond the 64-bit range")
        << "1000:9223372036854775807:0; 1010:1:0; 4000:0:9223372036854775807; 2100:0:1"
        << "Entry total is beyond the range of amounts.";
    // Both totals are -500 and would balance, so the sign must be checked on the lines themselves.
    QTest::newRow("negative debit balancing a negative credit") << "1000:-500:0; 4000:0:-500"
                                                              << "Line amounts cannot be negative.";
}

void TestLedger::refusesBadEntries()
{
    QFETCH(QString, lines);
    QFETCH(QString, error);
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // A refused entry returns -1, and the counts below show that neither a header nor some of its
    // lines stay behind.
    QCOMPARE(ledger.postEntry(QDate(2024, 3, 1), "Bad", "manual", parseLines(lines)), -1);
    QCOMPARE(ledger.getLastError(), error);
    QCOMPARE(scalar("SELECT COUNT(*) FROM gl_entries").toInt(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM gl_lines").toInt(), 0);
}

void TestLedger::storesEntryAsPosted()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // The third line is zero on both sides. That is accepted as long as the entry as a whole has a
    // total, and the line is kept.
    const QList<GLLine> lines = parseLines("1000:500:0:Till; 4000:0:500; 2100:0:0:nothing");
    const int id = ledger.postEntry(QDate(2024, 3, 1), "Sale #1", "", lines);
    QVERIFY2(id > 0, qPrintable(ledger.getLastError()));
    // The entry was posted with an empty source, which is stored as "manual".
    QCOMPARE(scalar("SELECT source FROM gl_entries WHERE id = ?", {id}).toString(), QStringLiteral("manual"));
    QCOMPARE(scalar("SELECT entry_date FROM gl_entries WHERE id = ?", {id}).toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(scalar("SELECT memo FROM gl_entries WHERE id = ?", {id}).toString(), QStringLiteral("Sale #1"));
    QVERIFY(!scalar("SELECT created_at FROM gl_entries WHERE id = ?", {id}).toString().isEmpty());
    // An empty memo is stored as NULL, yet it must read back as empty text for the comparison
    // below to hold.
    QVERIFY(scalar("SELECT memo FROM gl_lines WHERE account_code = '4000'").isNull());
    // Covers amounts, memos and line order in one comparison, including the zero line.
    QCOMPARE(describe(ledger.entryLines(id)), describe(lines));
    QVERIFY(ledger.entryLines(id + 1).isEmpty());
}

void TestLedger::reversalSwapsSides()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    const int id = ledger.postEntry(QDate(2024, 3, 1), "Sale #4", "sale",
                                    parseLines("1000:11600:0:Sale tender: Cash; 4000:0:10000; 2100:0:1600:Output VAT"));
    QVERIFY(id > 0);
    const int back = ledger.reverseEntry(id, QDate(2024, 3, 3), "Refund of Sale #4", "refund");
    QVERIFY2(back > id, qPrintable(ledger.getLastError()));
    // Lines keep their order while debit and credit change places, so 11600 moves from the debit
    // to the credit side of 1000. The prefix is added even to an empty memo, which leaves
    // "Reversal: " with its trailing space.
    QCOMPARE(describe(ledger.entryLines(back)),
             QStringLiteral("1000:0:11600:Reversal: Sale tender: Cash; 4000:10000:0:Reversal: ; "
                            "2100:1600:0:Reversal: Output VAT"));
    QCOMPARE(scalar("SELECT source || '|' || memo || '|' || entry_date FROM gl_entries WHERE id = ?", {back}).toString(),
             QStringLiteral("refund|Refund of Sale #4|2024-03-03"));
    // Nothing in the ledger itself stops a second reversal.
    QVERIFY(ledger.reverseEntry(id, QDate(2024, 3, 4), "again", "refund") > back);
    // The period ends on 3 March to leave out the second reversal, dated 4 March. The sale and its
    // first reversal then cancel out, but the three accounts are still listed.
    QVERIFY(ledger.trialBalance(QDate(2024, 3, 1), QDate(2024, 3, 3)).size() == 3);
    for (const TrialRow& row : ledger.trialBalance(QDate(2024, 3, 1), QDate(2024, 3, 3)))
        QCOMPARE(row.balance, 0);
}

void TestLedger::reversalOfEmptyEntryFails()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // Nothing was posted, so entry 77 does not exist. That is reported the same way as an entry
    // without lines, with -1 as for a refused posting.
    QCOMPARE(ledger.reverseEntry(77, QDate(2024, 3, 3), "Refund", "refund"), -1);
    QCOMPARE(ledger.getLastError(), QStringLiteral("Entry 77 has no lines to reverse."));
}

void TestLedger::findEntryTakesNewest()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    const QList<GLLine> lines = parseLines("1000:100:0; 4000:0:100");
    const int first = ledger.postEntry(QDate(2024, 3, 1), "Sale #9", "sale", lines);
    // Posted later but dated a month earlier, so finding this one shows that "newest" goes by
    // posting and not by entry date.
    const int second = ledger.postEntry(QDate(2024, 2, 1), "Sale #9", "sale", lines);
    // Has the same memo and the highest id but another source, so a lookup by memo alone would
    // wrongly return it.
    QVERIFY(ledger.postEntry(QDate(2024, 3, 1), "Sale #9", "manual", lines) > second);
    QVERIFY(first > 0 && second > first);
    QCOMPARE(ledger.findEntry("sale", "Sale #9"), second);
    // No match gives 0, unlike the -1 of a failed posting.
    QCOMPARE(ledger.findEntry("sale", "Sale #10"), 0);
    QCOMPARE(ledger.findEntry("refund", "Sale #9"), 0);
}

void TestLedger::trialBalanceOfFixture()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // A cash sale, its cost, rent paid from the till, a small price
    // correction, and on 6 March the reversal of the cost entry.
    QVERIFY(ledger.postEntry(QDate(2024, 3, 1), "Sale #1", "sale", parseLines("1000:11600:0; 4000:0:10000; 2100:0:1600")) > 0);
    const int cost = ledger.postEntry(QDate(2024, 3, 2), "Cost", "sale", parseLines("5000:7000:0; 1200:0:7000"));
    QVERIFY(cost > 0);
    QVERIFY(ledger.postEntry(QDate(2024, 3, 5), "Rent", "expense", parseLines("6100:20000:0; 1000:0:20000")) > 0);
    QVERIFY(ledger.postEntry(QDate(2024, 3, 5), "Fix", "manual", parseLines("4000:200:0; 1000:0:200")) > 0);
    QVERIFY(ledger.reverseEntry(cost, QDate(2024, 3, 6), "Undo cost", "manual") > 0);

    // Worked by hand: cash 11600 in, 20200 out; income 10000 less 200.
    const QList<TrialRow> week = ledger.trialBalance(QDate(2024, 3, 1), QDate(2024, 3, 5));
    // Only accounts with postings in the period appear, sorted by code. The sign follows the
    // account type: 2100 shows 0/1600 as 1600, while 1200 shows 0/7000 as -7000.
    QCOMPARE(describe(week), QStringLiteral("1000 11600/20200=-8600; 1200 0/7000=-7000; 2100 0/1600=1600; "
                                            "4000 200/10000=9800; 5000 7000/0=7000; 6100 20000/0=20000"));
    Money debits = 0, credits = 0;
    for (const TrialRow& row : week) {
        debits += row.debit;
        credits += row.credit;
    }
    // Debits are 11600 + 200 + 7000 + 20000 and credits 20200 + 7000 + 1600 + 10000. Both sums
    // must agree, because only balanced entries are accepted.
    QCOMPARE(debits, 38800);
    QCOMPARE(credits, 38800);
    QCOMPARE(week[3].name, QStringLiteral("Sales Revenue"));
    QCOMPARE(int(week[3].type), int(AccountType::Income));

    // With the reversal the cost accounts still show, at balance zero.
    const QList<TrialRow> withReversal = ledger.trialBalance(QDate(2024, 3, 1), QDate(2024, 3, 6));
    QCOMPARE(describe(withReversal), QStringLiteral("1000 11600/20200=-8600; 1200 7000/7000=0; 2100 0/1600=1600; "
                                                    "4000 200/10000=9800; 5000 7000/7000=0; 6100 20000/0=20000"));
    QVERIFY(ledger.trialBalance(QDate(2024, 4, 1), QDate(2024, 4, 30)).isEmpty());
    // Start and end on the same day still include that day's entry.
    QCOMPARE(describe(ledger.trialBalance(QDate(2024, 3, 2), QDate(2024, 3, 2))),
             QStringLiteral("1200 0/7000=-7000; 5000 7000/0=7000"));

    QCOMPARE(ledger.accountBalance("1000", QDate(2024, 3, 1), QDate(2024, 3, 5)), -8600);
    QCOMPARE(ledger.accountBalance("4000", QDate(2024, 3, 1), QDate(2024, 3, 5)), 9800);
    // The only posting to 2100 is dated 1 March, one day before this range, so earlier amounts are
    // not carried in as an opening balance.
    QCOMPARE(ledger.accountBalance("2100", QDate(2024, 3, 2), QDate(2024, 3, 5)), 0);
    // An unknown code gives 0 as well, so the result alone does not tell it from an account
    // without postings.
    QCOMPARE(ledger.accountBalance("7777", QDate(2024, 3, 1), QDate(2024, 3, 5)), 0);
}

void TestLedger::balanceSignByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("balance"); // of debits 200, credits 1000
    // Assets and expenses count debits less credits, 200 - 1000 = -800; the other three types
    // count credits less debits and give 800.
    QTest::newRow("Asset") << int(AccountType::Asset) << qint64(-800);
    QTest::newRow("Expense") << int(AccountType::Expense) << qint64(-800);
    QTest::newRow("Liability") << int(AccountType::Liability) << qint64(800);
    QTest::newRow("Equity") << int(AccountType::Equity) << qint64(800);
    QTest::newRow("Income") << int(AccountType::Income) << qint64(800);
}

void TestLedger::balanceSignByType()
{
    QFETCH(int, type);
    QFETCH(qint64, balance);
    QCOMPARE(Ledger::balanceFor(AccountType(type), 200, 1000), balance);
    // Extreme sums saturate instead of wrapping around.
    const Money max = std::numeric_limits<Money>::max();
    const Money min = std::numeric_limits<Money>::min();
    // The sign of the expected balance tells the two groups apart. For debit-side types max - min
    // runs past the top and stops at max; for the others min - max runs past the bottom and stops
    // at min.
    QCOMPARE(Ledger::balanceFor(AccountType(type), max, min), balance < 0 ? max : min);
}

void TestLedger::journalLinesInPostingOrder()
{
    TestDatabase t;
    Ledger ledger;
    QVERIFY(ledger.initSchema());
    // Posted first but dated later, so the rows must be ordered by entry date across entries and
    // not by id.
    const int late = ledger.postEntry(QDate(2024, 3, 9), "Late", "manual", parseLines("1000:100:0:a; 4000:0:100"));
    const int early = ledger.postEntry(QDate(2024, 3, 2), "Early", "sale", parseLines("1020:300:0; 4000:0:300:b"));
    QVERIFY(ledger.postEntry(QDate(2024, 4, 1), "Outside", "manual", parseLines("1000:1:0; 4000:0:1")) > 0);

    const QList<JournalLineRow> rows = ledger.journalLines(QDate(2024, 3, 1), QDate(2024, 3, 31));
    // Two entries of two lines each fall in March; the April entry is left out.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].entryId, early);
    QCOMPARE(rows[0].date, QDate(2024, 3, 2));
    QCOMPARE(rows[0].source, QStringLiteral("sale"));
    QCOMPARE(rows[0].memo, QStringLiteral("Early"));
    QCOMPARE(rows[0].accountCode, QStringLiteral("1020"));
    QCOMPARE(rows[0].accountName, QStringLiteral("Bank"));
    QCOMPARE(rows[0].debit, 300);
    // The line was posted without a memo. QString compares null and empty text as equal, so this
    // holds for either.
    QCOMPARE(rows[0].lineMemo, QString());
    QCOMPARE(rows[1].lineMemo, QStringLiteral("b"));
    QCOMPARE(rows[1].credit, 300);
    QCOMPARE(rows[2].entryId, late);
    QCOMPARE(rows[2].lineMemo, QStringLiteral("a"));
    QCOMPARE(rows[3].accountName, QStringLiteral("Sales Revenue"));
}

QUORVANE_TEST_MAIN(TestLedger)
#include "tst_ledger.moc"
