/*
 * Checks which accounts, sides, amounts and memos the journal builders give for sales, refunds,
 * expenses and purchases, with money held as whole hundredths. A data row spells its tenders as
 * text, parseTenders turns them into builder input, and describe turns the resulting lines back
 * into text that must match in content and order. The payment dialog mixes are checked by balance
 * and per-account sums instead, and are the one group also posted through Ledger. That posting
 * needs the database and schema from initTestCase, which Qt Test calls ahead of the test
 * functions; the entries then pile up in that one database.
 */
#include "data/ledger.h"
#include "data/salejournal.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QtTest>
#include <limits>
#include <memory>

namespace {

// "Cash=11600; M-Pesa=6600" -> tenders.
QList<SaleTender> parseTenders(const QString& text)
{
    // Keeps the order of the text, which matters because the expected journals list tenders in
    // that order. Empty text gives an empty list, since empty parts are skipped, and so stands for
    // a sale without tenders.
    QList<SaleTender> tenders;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Trimming removes the blank after the semicolon; otherwise the second tender of
        // "Cash=5000; M-Pesa=6600" would be named " M-Pesa" and its memo would no longer match.
        const QStringList f = part.trimmed().split(QLatin1Char('='));
        // value() gives an empty string for a missing field and toLongLong gives 0 for text that
        // is no number, so a mistyped row yields a zero tender and not a parse error.
        tenders.append({f.value(0), f.value(1).toLongLong()});
    }
    return tenders;
}

// One line per entry: "Dr 1000 11600 Sale tender: Cash".
QStringList describe(const QList<GLLine>& lines)
{
    // Prints one side per line, the debit side if it is non-zero. A line with both sides at zero
    // reads as "Dr ... 0", and a credit hidden behind a debit does not show here, which is why
    // saleJournal tests the sides separately.
    QStringList out;
    for (const GLLine& l : lines) {
        const bool isDebit = l.debit != 0 || l.credit == 0;
        // The first call fills %1 and %2 together, the next the amount, and the memo goes in last,
        // so a percent sign followed by a digit inside a memo is not taken for a placeholder.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(isDebit ? QStringLiteral("Dr") : QStringLiteral("Cr"), l.account)
                   .arg(isDebit ? l.debit : l.credit)
                   .arg(l.memo);
    }
    return out;
}

// Totals of the two sides of a journal; the entry balances when they are equal. An empty journal
// gives 0 and 0 and so counts as balanced.
struct Sides
{
    Money debits = 0;
    Money credits = 0;
};

Sides sidesOf(const QList<GLLine>& lines)
{
    Sides s;
    for (const GLLine& l : lines) {
        s.debits += l.debit;
        s.credits += l.credit;
    }
    return s;
}

// Sums debits alone, not the net of the account: a drawer debited 5000 and credited 3400 gives
// 5000 here and 3400 from creditedTo. That lets a test see change given apart from cash taken.
Money debitedTo(const QList<GLLine>& lines, const QString& account)
{
    Money sum = 0;
    for (const GLLine& l : lines) {
        if (l.account == account)
            sum += l.debit;
    }
    return sum;
}

Money creditedTo(const QList<GLLine>& lines, const QString& account)
{
    Money sum = 0;
    for (const GLLine& l : lines) {
        if (l.account == account)
            sum += l.credit;
    }
    return sum;
}

} // namespace

// Each test function runs once for every row of the function with the same name plus _data, and Qt
// Test pairs the two by that suffix, so they must be renamed together.
class TestSaleJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tenderAccount_data();
    void tenderAccount();
    void expenseAccountByCategory_data();
    void expenseAccountByCategory();
    void saleJournal_data();
    void saleJournal();
    void paymentDialogMixesPost_data();
    void paymentDialogMixesPost();
    void refundJournal_data();
    void refundJournal();
    void expenseJournal_data();
    void expenseJournal();
    void purchaseJournal_data();
    void purchaseJournal();

private:
    // One ledger that every generated tender mix is posted to.
    std::unique_ptr<TestDatabase> m_db;
};

void TestSaleJournal::initTestCase()
{
    // Ledger is built without a database argument, so the test database comes first. It is held in
    // the member because a local one would be destroyed when this function returns, before the
    // first entry is posted.
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(Ledger().initSchema());
}

void TestSaleJournal::tenderAccount_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("account");
    // Pins how free-form method names are sorted: case does not matter, "Mobile Bank" goes to 1010
    // although it also names a bank, and names that match nothing, such as "Store Credit" or the
    // empty string, fall back to 1000.
    const char* const rows[][2] = {
        {"Cash", "1000"},          {"Card", "1020"},           {"Mobile Money", "1010"},
        {"Airtel Money", "1010"},  {"Pochi la Biashara", "1010"}, {"Bank Transfer", "1020"},
        {"Cheque", "1020"},        {"M-PESA Paybill", "1010"},  {"Mobile money", "1010"},
        {"VISA", "1020"},          {"Mastercard", "1020"},      {"Bank transfer", "1020"},
        {"", "1000"},              {"Mobile Bank", "1010"},     {"Store Credit", "1000"},
    };
    // The first character of an empty name is the terminator, so the test on it picks "empty" as
    // the label; the empty string itself still goes into the data.
    for (const auto& row : rows)
        QTest::newRow(*row[0] ? row[0] : "empty") << row[0] << row[1];
}

void TestSaleJournal::tenderAccount()
{
    QFETCH(QString, method);
    QFETCH(QString, account);
    QCOMPARE(saleTenderAccount(method), account);
}

void TestSaleJournal::expenseAccountByCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("account");
    // Pins matching on parts of words and its order. "Parent company fee" lands on 6100 because
    // "Parent" contains "rent", and "Rent and power" shows that rent is decided before the
    // utilities of 6200. A category that matches nothing, or is empty, goes to 6300.
    const char* const rows[][2] = {
        {"Shop rent", "6100"},   {"RENT", "6100"},       {"Parent company fee", "6100"},
        {"Electricity", "6200"}, {"Water bill", "6200"}, {"Internet", "6200"},
        {"Staff lunch", "6000"}, {"Salaries", "6000"},   {"Payroll", "6000"},
        {"Stationery", "6300"},  {"", "6300"},           {"Rent and power", "6100"},
    };
    for (const auto& row : rows)
        QTest::newRow(*row[0] ? row[0] : "empty") << row[0] << row[1];
}

void TestSaleJournal::expenseAccountByCategory()
{
    QFETCH(QString, category);
    QFETCH(QString, account);
    QCOMPARE(expenseAccount(category), account);
}

void TestSaleJournal::saleJournal_data()
{
    // The values of each row below are streamed in the order of these columns, and the types must
    // match exactly; that is why the plain zeros are wrapped in qint64.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<QString>("tenders");
    QTest::addColumn<qint64>("credit");
    // An amount of money, not a number of points: 4000 here together with 6000 in cash settles a
    // bill of 10000.
    QTest::addColumn<qint64>("points");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<QStringList>("lines");

    // Revenue is the total less tax, 11600 - 1600 = 10000. The cost adds a pair that balances by
    // itself, so both sides come to 18600.
    QTest::newRow("cash sale with tax and cost")
        << qint64(11600) << qint64(1600) << "Cash=11600" << qint64(0) << qint64(0) << qint64(0) << qint64(7000)
        << QStringList{"Dr 1000 11600 Sale tender: Cash", "Cr 4000 10000 Sales revenue", "Cr 2100 1600 Output VAT",
                       "Dr 5000 7000 Cost of goods sold", "Cr 1200 7000 Inventory reduction"};
    // A cost of zero leaves out the whole pair on 5000 and 1200, not just one half of it.
    QTest::newRow("split cash and M-Pesa keeps tender order")
        << qint64(11600) << qint64(1600) << "Cash=5000; M-Pesa=6600" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 5000 Sale tender: Cash", "Dr 1010 6600 Sale tender: M-Pesa",
                       "Cr 4000 10000 Sales revenue", "Cr 2100 1600 Output VAT"};
    // Airtel Money and Mobile Money share account 1010 but stay two lines, so the memo still tells
    // which method brought in what. Revenue is 40000 - 5517 = 34483.
    QTest::newRow("four tenders of the payment dialog")
        << qint64(40000) << qint64(5517) << "Airtel Money=5000; Card=10000; Mobile Money=15000; Cash=10000"
        << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1010 5000 Sale tender: Airtel Money", "Dr 1020 10000 Sale tender: Card",
                       "Dr 1010 15000 Sale tender: Mobile Money", "Dr 1000 10000 Sale tender: Cash",
                       "Cr 4000 34483 Sales revenue", "Cr 2100 5517 Output VAT"};
    QTest::newRow("store credit covers the rest")
        << qint64(10000) << qint64(0) << "Cash=6000" << qint64(4000) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 6000 Sale tender: Cash", "Dr 1100 4000 Store credit / on account",
                       "Cr 4000 10000 Sales revenue"};
    // With nothing tendered the uncovered 10000 is debited to 1100 under its own memo, which tells
    // it apart from store credit on the same account.
    QTest::newRow("no tenders puts all on account")
        << qint64(10000) << qint64(0) << "" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1100 10000 On account", "Cr 4000 10000 Sales revenue"};
    // The card is debited for the full 12000, not for the bill, and the 400 handed over is a
    // credit on the drawer: 12000 = 400 + 10000 + 1600.
    QTest::newRow("card above the bill pays change from cash")
        << qint64(11600) << qint64(1600) << "Card=12000" << qint64(0) << qint64(0) << qint64(400) << qint64(0)
        << QStringList{"Dr 1020 12000 Sale tender: Card", "Cr 1000 400 Change given", "Cr 4000 10000 Sales revenue",
                       "Cr 2100 1600 Output VAT"};
    // The change is the excess of all tenders together, 3000 + 8000 - 10000 = 1000, and it leaves
    // the drawer although no cash came in.
    QTest::newRow("mobile money above a split bill")
        << qint64(10000) << qint64(0) << "Card=3000; Mobile Money=8000" << qint64(0) << qint64(0) << qint64(1000)
        << qint64(0)
        << QStringList{"Dr 1020 3000 Sale tender: Card", "Dr 1010 8000 Sale tender: Mobile Money",
                       "Cr 1000 1000 Change given", "Cr 4000 10000 Sales revenue"};
    // 100.00 bill, 40.00 of store credit, the card typed at 70.00 where 60.00
    // was left: the credit is debited in full and the 10.00 handed back
    // leaves the drawer.
    QTest::newRow("store credit and a card above what was left")
        << qint64(10000) << qint64(0) << "Card=7000" << qint64(4000) << qint64(0) << qint64(1000) << qint64(0)
        << QStringList{"Dr 1020 7000 Sale tender: Card", "Dr 1100 4000 Store credit / on account",
                       "Cr 1000 1000 Change given", "Cr 4000 10000 Sales revenue"};
    QTest::newRow("redeemed points pay part")
        << qint64(10000) << qint64(0) << "Cash=6000" << qint64(0) << qint64(4000) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 6000 Sale tender: Cash", "Dr 1100 4000 Loyalty points redeemed",
                       "Cr 4000 10000 Sales revenue"};
    // Fixes the order of the lines: tenders, credit, points, change, revenue, tax. The debits are
    // 5000 + 3000 + 4000 = 12000, which is the bill of 11600 plus 400 in change.
    QTest::newRow("credit, points and mobile money above the rest")
        << qint64(11600) << qint64(1600) << "Mobile Money=5000" << qint64(3000) << qint64(4000) << qint64(400)
        << qint64(0)
        << QStringList{"Dr 1010 5000 Sale tender: Mobile Money", "Dr 1100 3000 Store credit / on account",
                       "Dr 1100 4000 Loyalty points redeemed", "Cr 1000 400 Change given",
                       "Cr 4000 10000 Sales revenue", "Cr 2100 1600 Output VAT"};
    // Cash and credit cover 7000 of 10000, so 3000 remains on account. Both the credit and the
    // remainder debit 1100, yet as two lines with different memos.
    QTest::newRow("credit with part on account")
        << qint64(10000) << qint64(0) << "Cash=5000" << qint64(2000) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 5000 Sale tender: Cash", "Dr 1100 2000 Store credit / on account",
                       "Dr 1100 3000 On account", "Cr 4000 10000 Sales revenue"};
    // The negative cheque must be ignored in the covered sum too: counted, it would bring 5000
    // down to 4990 and add an on-account line of 10.
    QTest::newRow("zero and negative tenders are skipped")
        << qint64(5000) << qint64(0) << "Card=0; Cash=5000; Cheque=-10" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 5000 Sale tender: Cash", "Cr 4000 5000 Sales revenue"};
    // A bill of zero has no revenue, tax or tender lines, but the goods still leave stock at their
    // cost.
    QTest::newRow("fully discounted with cost")
        << qint64(0) << qint64(0) << "" << qint64(0) << qint64(0) << qint64(0) << qint64(3000)
        << QStringList{"Dr 5000 3000 Cost of goods sold", "Cr 1200 3000 Inventory reduction"};
    QTest::newRow("nothing at all") << qint64(0) << qint64(0) << "" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << QStringList{};
    // Revenue is taken as the difference, 9999 - 1379 = 8620, so rounding in the tax cannot
    // unbalance the entry.
    QTest::newRow("rounded tax of a discounted bill")
        << qint64(9999) << qint64(1379) << "Cash=9999" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 9999 Sale tender: Cash", "Cr 4000 8620 Sales revenue", "Cr 2100 1379 Output VAT"};
    // The net is 1600 - 1600 = 0, and a zero amount gets no revenue line.
    QTest::newRow("tax only sale")
        << qint64(1600) << qint64(1600) << "Cash=1600" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{"Dr 1000 1600 Sale tender: Cash", "Cr 2100 1600 Output VAT"};
    // With a tax of -100 the revenue would be the maximum plus 100, which does not fit in 64 bits.
    // The expected revenue stays at the maximum, and the negative tax yields no line on 2100.
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("revenue saturates instead of wrapping")
        << max << qint64(-100) << QStringLiteral("Cash=%1").arg(max) << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QStringList{QStringLiteral("Dr 1000 %1 Sale tender: Cash").arg(max),
                       QStringLiteral("Cr 4000 %1 Sales revenue").arg(max)};
}

void TestSaleJournal::saleJournal()
{
    QFETCH(qint64, total);
    QFETCH(qint64, tax);
    QFETCH(QString, tenders);
    QFETCH(qint64, credit);
    QFETCH(qint64, points);
    QFETCH(qint64, change);
    QFETCH(qint64, cost);
    QFETCH(QStringList, lines);
    const QList<GLLine> journal = buildSaleJournal(total, tax, parseTenders(tenders), credit, points, change, cost);
    QCOMPARE(describe(journal), lines);
    // describe shows just one side of a line, so the text comparison cannot catch a line with both
    // sides filled. This loop does, and it also rules out negative amounts.
    for (const GLLine& l : journal)
        QVERIFY(l.debit >= 0 && l.credit >= 0 && (l.debit == 0 || l.credit == 0));
}

// Every tender mix the payment dialog can hand over: non-cash tenders as
// typed (possibly above the bill), cash only as the part of the bill it
// settles, store credit already taken off. Each must post, and each tender
// account must show exactly what was taken.
void TestSaleJournal::paymentDialogMixesPost_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("credit");
    QTest::addColumn<QString>("tenders");

    const qint64 total = 23200; // 232.00 with 32.00 VAT
    // Nothing, a part, the whole bill and more than the bill. With 3200 of credit used, 20000 is
    // due, so the 23200 is an overpayment as well.
    const QList<qint64> nonCashAmounts = {0, 5000, 23200, 30000};
    const QStringList others = {"Airtel Money", "Pochi la Biashara", "Bank Transfer", "Cheque"};
    // Without credit 23200 is due, with it 20000; the journal total stays 23200 in both cases.
    for (const qint64 credit : {qint64(0), qint64(3200)}) {
        const qint64 due = total - credit;
        for (const qint64 card : nonCashAmounts)
            for (const qint64 mobile : nonCashAmounts)
                for (int o = 0; o < others.size(); ++o)
                    for (const qint64 other : {qint64(0), qint64(1000)})
                        for (const bool cashTicked : {false, true}) {
                            // Cash is left out because it never exceeds what the others leave
                            // open. For example, card 5000, mobile 0 and other 0 come to 5000,
                            // which is short of 23200 and is kept only when cash is ticked.
                            const qint64 nonCash = card + mobile + other;
                            if (!cashTicked && nonCash < due)
                                continue; // the dialog refuses to close
                            // Keeps the zero amount for the first method name alone; otherwise the
                            // same mix would come up once for each name in the list.
                            if (other == 0 && o > 0)
                                continue; // the method does not matter without an amount
                            QStringList parts;
                            if (other > 0)
                                parts << QStringLiteral("%1=%2").arg(others[o]).arg(other);
                            if (card > 0)
                                parts << QStringLiteral("Card=%1").arg(card);
                            if (mobile > 0)
                                parts << QStringLiteral("Mobile Money=%1").arg(mobile);
                            // With credit 3200, card 5000, mobile 5000 and another 1000, the cash
                            // part is 20000 - 11000 = 9000. Once the other tenders reach the
                            // amount due it is held at zero, so no negative cash tender arises.
                            const qint64 cashDue = std::max<qint64>(0, due - nonCash);
                            if (cashTicked && cashDue > 0)
                                parts << QStringLiteral("Cash=%1").arg(cashDue);
                            const QString tenders = parts.join(QStringLiteral("; "));
                            // addRow formats the label during the call, so the temporary buffer
                            // behind qPrintable has to last only for this statement.
                            QTest::addRow("credit %lld: %s", credit, qPrintable(tenders.isEmpty() ? "none" : tenders))
                                << total << credit << tenders;
                        }
    }
}

void TestSaleJournal::paymentDialogMixesPost()
{
    QFETCH(qint64, total);
    QFETCH(qint64, credit);
    QFETCH(QString, tenders);
    const QList<SaleTender> taken = parseTenders(tenders);
    Money tendered = 0;
    for (const SaleTender& t : taken)
        tendered += t.amount;
    // A non-cash tender typed above what was left is handed back from the drawer.
    const Money change = std::max<Money>(0, tendered + credit - total);
    // Tax 3200, no points, cost 15000. With credit 3200 and a card at 30000 the change is 30000 +
    // 3200 - 23200 = 10000, and each side of the journal sums to 48200.
    const QList<GLLine> lines = buildSaleJournal(total, 3200, taken, credit, 0, change, 15000);

    const Sides sides = sidesOf(lines);
    QCOMPARE(sides.debits, sides.credits);

    // Several methods share an account, so the expected amounts are summed per account: Card, Bank
    // Transfer and Cheque all count towards 1020. A key seen for the first time starts at zero.
    QMap<QString, Money> byAccount;
    for (const SaleTender& t : taken)
        byAccount[saleTenderAccount(t.method)] += t.amount;
    // value() gives zero for an account that no tender touched, so this also proves that nothing
    // was debited there.
    for (const QString& account : {QStringLiteral("1000"), QStringLiteral("1010"), QStringLiteral("1020")})
        QCOMPARE(debitedTo(lines, account), byAccount.value(account));
    // Fails if the builder were to net the change against a cash tender instead of writing it as a
    // separate credit.
    QCOMPARE(creditedTo(lines, "1000"), change);
    // Store credit is debited in full whatever else paid.
    QCOMPARE(debitedTo(lines, "1100"), credit);

    // Last step: the ledger itself must take the entry. A result above zero counts as success, and
    // each row adds one more entry to the shared database.
    Ledger ledger;
    QVERIFY2(ledger.postEntry(QDate(2024, 3, 1), "Sale #1", "sale", lines) > 0, qPrintable(ledger.getLastError()));
}

void TestSaleJournal::refundJournal_data()
{
    // Every row starts from the same bill. If the refund moves the same net amounts as the sale,
    // or the sale was partly on account, the tender lines are mirrored as "Reversal"; the other
    // rows expect lines for what was really paid out. Revenue, tax and cost are reversed the same
    // way in all of them.
    QTest::addColumn<QString>("tenders");  // the sale's, as its journal debited them
    QTest::addColumn<qint64>("credit");    // store credit the sale used
    QTest::addColumn<qint64>("points");
    QTest::addColumn<qint64>("change");    // handed back from the drawer at the sale
    QTest::addColumn<QString>("paidOut");  // what the refund paid out, by method
    QTest::addColumn<qint64>("creditBack");
    QTest::addColumn<qint64>("pointsBack");
    QTest::addColumn<QStringList>("lines");

    // A bill of 116.00 with 16.00 VAT and 70.00 cost.
    const QStringList rest{"Dr 4000 10000 Reversal: Sales revenue", "Dr 2100 1600 Reversal: Output VAT",
                           "Cr 5000 7000 Reversal: Cost of goods sold", "Dr 1200 7000 Reversal: Inventory reduction"};
    // What the refund moves matches the sale's entry: the mirror.
    QTest::newRow("cash, mirrored") << "Cash=11600" << qint64(0) << qint64(0) << qint64(0) << "Cash=11600"
                                    << qint64(0) << qint64(0)
                                    << QStringList{"Cr 1000 11600 Reversal: Sale tender: Cash"} + rest;
    // The drawer kept 5000 - 3400 = 1600 and M-Pesa 10000, which is just what the refund pays out,
    // so each line is mirrored, change included, although the two lists of tenders differ.
    QTest::newRow("cash in full and M-Pesa with change, mirrored")
        << "Cash=5000;M-Pesa=10000" << qint64(0) << qint64(0) << qint64(3400) << "M-Pesa=10000;Cash=1600"
        << qint64(0) << qint64(0)
        << QStringList{"Cr 1000 5000 Reversal: Sale tender: Cash", "Cr 1010 10000 Reversal: Sale tender: M-Pesa",
                       "Dr 1000 3400 Reversal: Change given"}
               + rest;
    // M-Pesa 150.00 on the bill, 34.00 change from the drawer: the refund
    // pays 116.00 back by M-Pesa and nothing from the drawer.
    QTest::newRow("M-Pesa overpaid") << "M-Pesa=15000" << qint64(0) << qint64(0) << qint64(3400) << "M-Pesa=11600"
                                     << qint64(0) << qint64(0)
                                     << QStringList{"Cr 1010 11600 Refund paid out: M-Pesa"} + rest;
    // The sale took 15000 + 2000 + 600 and gave 6000 back, which leaves 11600. The refund returns
    // 9000 + 2000 + 600, again 11600, but the card moves 9000 instead of 15000, so no mirror is
    // expected.
    QTest::newRow("card overpaid, part on credit and points")
        << "Card=15000" << qint64(2000) << qint64(600) << qint64(6000) << "Card=9000" << qint64(2000) << qint64(600)
        << QStringList{"Cr 1020 9000 Refund paid out: Card", "Cr 1100 2000 Refund to store credit",
                       "Cr 1100 600 Refund of loyalty points redeemed"}
               + rest;
    // A sale from a file that kept no money handed over was booked on
    // account; its refund paid the bill from the drawer, which the entry
    // never debited: the mirror takes it back off the account.
    QTest::newRow("booked on account, paid back in cash")
        << "" << qint64(0) << qint64(0) << qint64(0) << "Cash=11600" << qint64(0) << qint64(0)
        << QStringList{"Cr 1100 11600 Reversal: On account"} + rest;
    // The sale debited M-Pesa with 5000 and left 6600 on account. The mirror wins over the payout
    // of 11600: only 5000 comes off 1010 and the rest clears 1100.
    QTest::newRow("part on account, paid back by M-Pesa")
        << "M-Pesa=5000" << qint64(0) << qint64(0) << qint64(0) << "M-Pesa=11600" << qint64(0) << qint64(0)
        << QStringList{"Cr 1010 5000 Reversal: Sale tender: M-Pesa", "Cr 1100 6600 Reversal: On account"} + rest;
    // The customer's account is gone: credit and points are paid in cash.
    QTest::newRow("credit of a customer gone, paid in cash")
        << "M-Pesa=9000" << qint64(2000) << qint64(600) << qint64(0) << "M-Pesa=9000;Cash=2600" << qint64(0)
        << qint64(0)
        << QStringList{"Cr 1010 9000 Refund paid out: M-Pesa", "Cr 1000 2600 Refund paid out: Cash"} + rest;
}

void TestSaleJournal::refundJournal()
{
    QFETCH(QString, tenders);
    QFETCH(qint64, credit);
    QFETCH(qint64, points);
    QFETCH(qint64, change);
    QFETCH(QString, paidOut);
    QFETCH(qint64, creditBack);
    QFETCH(qint64, pointsBack);
    QFETCH(QStringList, lines);
    // The refund starts from lines the sale builder produced, so these amounts are tied to the
    // shared reversal lines: 11600 - 1600 = 10000 of revenue, 1600 of tax and 7000 of cost. Change
    // them together.
    const QList<GLLine> sale = buildSaleJournal(11600, 1600, parseTenders(tenders), credit, points, change, 7000);
    // Tested ahead of the refund, so that an unbalanced sale shows up here and is not blamed on
    // the reversal.
    QCOMPARE(sidesOf(sale).debits, sidesOf(sale).credits);
    const QList<GLLine> reversal = buildRefundJournal(sale, {parseTenders(paidOut), creditBack, pointsBack});
    QCOMPARE(describe(reversal), lines);
    // The payout lines are not copies of sale lines, so balance has to be proved for the reversal
    // on its own.
    QCOMPARE(sidesOf(reversal).debits, sidesOf(reversal).credits);
}

void TestSaleJournal::expenseJournal_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QStringList>("lines");
    // The category does double duty: it selects account 6100 and is also the memo of the debit.
    // The money leaves the drawer, 1000.
    QTest::newRow("rent") << "Shop rent" << qint64(50000)
                          << QStringList{"Dr 6100 50000 Shop rent", "Cr 1000 50000 Cash paid"};
    // An empty category still needs a memo, so "Expense" stands in for it, on the fallback account
    // 6300.
    QTest::newRow("no category") << "" << qint64(1250) << QStringList{"Dr 6300 1250 Expense", "Cr 1000 1250 Cash paid"};
    // Zero and negative amounts give an empty journal, not lines of zero or with the sides
    // swapped.
    QTest::newRow("zero") << "Water" << qint64(0) << QStringList{};
    QTest::newRow("negative") << "Water" << qint64(-5) << QStringList{};
}

void TestSaleJournal::expenseJournal()
{
    QFETCH(QString, category);
    QFETCH(qint64, amount);
    QFETCH(QStringList, lines);
    QCOMPARE(describe(buildExpenseJournal(category, amount)), lines);
}

void TestSaleJournal::purchaseJournal_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("vat");
    QTest::addColumn<QStringList>("lines");
    // The tax is split off the stock value, 11600 - 1600 = 10000, while the supplier is owed the
    // full 11600.
    QTest::newRow("with input VAT")
        << qint64(11600) << qint64(1600)
        << QStringList{"Dr 1200 10000 Inventory received", "Dr 1300 1600 Input VAT (recoverable)",
                       "Cr 2000 11600 Accounts payable"};
    QTest::newRow("without VAT") << qint64(5000) << qint64(0)
                                 << QStringList{"Dr 1200 5000 Inventory received", "Cr 2000 5000 Accounts payable"};
    QTest::newRow("zero total") << qint64(0) << qint64(0) << QStringList{};
    QTest::newRow("VAT above total does not balance")
        << qint64(1000) << qint64(1600)
        << QStringList{"Dr 1300 1600 Input VAT (recoverable)", "Cr 2000 1000 Accounts payable"};
}

void TestSaleJournal::purchaseJournal()
{
    QFETCH(qint64, total);
    QFETCH(qint64, vat);
    QFETCH(QStringList, lines);
    QCOMPARE(describe(buildPurchaseJournal(total, vat)), lines);
}

// The class with Q_OBJECT is declared in this source file, so the moc output included below must
// come after it; without that include the meta-object code would be missing at link time.
QUORVANE_TEST_MAIN(TestSaleJournal)
#include "tst_salejournal.moc"
