/*
 * Turns the money facts of a sale, refund, expense or purchase into balanced debit and credit
 * lines for the ledger; nothing here reads or writes the database. For a sale, the facts are first
 * settled into the tenders kept and the change from the drawer, the value of redeemed points is
 * derived from those, and the lines are built from the three together. A refund starts from the
 * lines the sale was booked with and replaces their money and customer part when the refund moved
 * other amounts. The functions share no state, so the same input gives the same lines.
 */
#include "salejournal.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct KeywordGroup
{
    // Refers to an array that lives only as long as the call passing it, so a group must not be
    // stored for later.
    std::initializer_list<const char*> keywords;
    const char* account;
};

QString accountByKeywords(const QString& text, std::initializer_list<KeywordGroup> groups, const char* fallback)
{
    // Only the text is lower-cased, so a keyword written with a capital would never match.
    const QString lower = text.toLower();
    for (const KeywordGroup& group : groups) {
        // Group order decides when several match: "Mobile bank" gives 1010, because "mobile" is
        // tried before "bank".
        for (const char* keyword : group.keywords) {
            if (lower.contains(QLatin1String(keyword)))
                return QString::fromLatin1(group.account);
        }
    }
    return QString::fromLatin1(fallback);
}

GLLine debit(const char* account, Money amount, const QString& memo)
{
    return {QString::fromLatin1(account), amount, 0, memo};
}

GLLine credit(const char* account, Money amount, const QString& memo)
{
    return {QString::fromLatin1(account), 0, amount, memo};
}

// The memo of the part of a bill nothing paid.
const char kOnAccountMemo[] = "On account";

// An entry of one line cannot balance; there is nothing to post.
QList<GLLine> postable(QList<GLLine> lines)
{
    if (lines.size() == 1)
        lines.clear();
    return lines;
}

// What the tender rows recorded as handed over (a negative row counts as 0).
Money recordedTotal(const QList<SaleTender>& tenders)
{
    Money recorded = 0;
    for (const SaleTender& t : tenders)
        recorded = moneyAdd(recorded, std::max<Money>(0, t.amount));
    return recorded;
}

} // namespace

// A method without a keyword, even an empty one, counts as cash in 1000. The refund plan relies on
// this too: it pays such a tender back out of the drawer and not through a channel.
QString saleTenderAccount(const QString& method)
{
    return accountByKeywords(method,
                             {{{"mpesa", "m-pesa", "mobile", "airtel", "pochi"}, "1010"},
                              {{"card", "visa", "master", "bank", "transfer", "cheque"}, "1020"}},
                             "1000");
}

QString expenseAccount(const QString& category)
{
    return accountByKeywords(category,
                             {{{"rent"}, "6100"},
                              {{"util", "electric", "water", "power", "internet"}, "6200"},
                              {{"wage", "salar", "payroll", "staff"}, "6000"}},
                             "6300");
}

QList<GLLine> buildSaleJournal(Money total, Money tax, const QList<SaleTender>& tenders, Money storeCreditUsed,
                               Money pointsValue, Money changeFromDrawer, Money costOfGoods)
{
    QList<GLLine> lines;
    Money covered = 0;
    for (const SaleTender& tender : tenders) {
        // Skipped tenders add nothing to the covered sum, which agrees with recordedTotal counting
        // them as 0.
        if (tender.amount <= 0)
            continue;
        lines.append({saleTenderAccount(tender.method), tender.amount, 0, QStringLiteral("Sale tender: ") + tender.method});
        covered = moneyAdd(covered, tender.amount);
    }
    if (storeCreditUsed > 0) {
        lines.append(debit("1100", storeCreditUsed, QStringLiteral("Store credit / on account")));
        covered = moneyAdd(covered, storeCreditUsed);
    }
    if (pointsValue > 0) {
        lines.append(debit("1100", pointsValue, QStringLiteral("Loyalty points redeemed")));
        covered = moneyAdd(covered, pointsValue);
    }
    // The tender was debited in full, so the change has to lower the covered sum again. Bill 800,
    // card 1000, change 200: covered is 800, nothing goes on account, and debits of 1000 meet
    // credits of 200 and 800.
    if (changeFromDrawer > 0) {
        lines.append(credit("1000", changeFromDrawer, QStringLiteral("Change given")));
        covered = moneySub(covered, changeFromDrawer);
    }
    const Money remainder = moneySub(total, covered);
    if (remainder > 0)
        lines.append(debit("1100", remainder, QString::fromLatin1(kOnAccountMemo)));

    // Revenue and VAT together credit the total. With total 1160, tax 160 and 1000 in cash, the
    // remaining 160 is debited to 1100 and both sides come to 1160.
    const Money revenue = moneySub(total, tax);
    if (revenue > 0)
        lines.append(credit("4000", revenue, QStringLiteral("Sales revenue")));
    if (tax > 0)
        lines.append(credit("2100", tax, QStringLiteral("Output VAT")));
    // This pair balances by itself, so the cost never affects whether the rest of the entry does.
    if (costOfGoods > 0) {
        lines.append(debit("5000", costOfGoods, QStringLiteral("Cost of goods sold")));
        lines.append(credit("1200", costOfGoods, QStringLiteral("Inventory reduction")));
    }
    return postable(lines);
}

Money KeptTenders::kept() const
{
    return moneySub(recordedTotal(tenders), changeFromDrawer);
}

KeptTenders keptTendersOf(const SaleJournalFacts& sale)
{
    // Money that stayed in the shop: handed over less the change given back.
    const Money kept = moneySub(sale.amountPaid, sale.changeDue);
    KeptTenders out;
    out.tenders = sale.payments;
    if (out.tenders.isEmpty()) {
        // Files from before the money handed over was kept hold neither it
        // nor the change: their method paid what credit left of the bill.
        const bool keptNothing = sale.amountPaid == 0 && sale.changeDue == 0 && !sale.pointsRedeemed;
        // With total 500, credit 200 and no money recorded, the method is booked with 300.
        // Redeemed points rule this guess out, since the gap is then the value of the points.
        out.tenders.append(
            {sale.paymentMethod, keptNothing ? std::max<Money>(0, moneySub(sale.total, sale.storeCreditUsed)) : kept});
        // The drawer change stays 0 here: the single tender is already net of it.
        return out;
    }
    // A card recorded at 1000 with 200 change on a bill of 800 gives 1000 recorded against 800
    // kept, so 200 left the drawer. Cash recorded as the 800 it settled gives 0.
    const Money recorded = recordedTotal(out.tenders);
    // Tenders recorded above what was kept were handed back from the
    // drawer; never more than the change actually given.
    out.changeFromDrawer =
        std::min(std::max<Money>(0, sale.changeDue), std::max<Money>(0, moneySub(recorded, kept)));
    return out;
}

Money redeemedPointsValue(const SaleJournalFacts& sale)
{
    if (!sale.pointsRedeemed)
        return 0;
    // Total 1000, credit 200 and 700 kept leave 100 for the points. The floor at 0 covers a sale
    // whose money and credit already exceed the bill.
    return std::max<Money>(0, moneySub(moneySub(sale.total, sale.storeCreditUsed), keptTendersOf(sale).kept()));
}

QList<GLLine> buildSaleJournal(const SaleJournalFacts& sale)
{
    const KeptTenders kept = keptTendersOf(sale);
    return buildSaleJournal(sale.total, sale.tax, kept.tenders, sale.storeCreditUsed, redeemedPointsValue(sale),
                            kept.changeFromDrawer, sale.costOfGoods);
}

namespace {

// The accounts a refund settles with the customer: the money accounts and
// the store credit / on-account account.
bool isSettlementAccount(const QString& account)
{
    return account == QLatin1String("1000") || account == QLatin1String("1010") || account == QLatin1String("1020")
        || account == QLatin1String("1100");
}

// Net credit per settlement account.
using AccountNet = QList<QPair<QString, Money>>;

// Keeps one entry per account, which sameNets needs because it stops at the first match.
void addNet(AccountNet& net, const QString& account, Money credit)
{
    for (auto& entry : net) {
        if (entry.first == account) {
            entry.second = moneyAdd(entry.second, credit);
            return;
        }
    }
    net.append({account, credit});
}

bool sameNets(const AccountNet& a, const AccountNet& b)
{
    auto netOf = [](const AccountNet& net, const QString& account) {
        for (const auto& entry : net) {
            if (entry.first == account)
                return entry.second;
        }
        return Money(0);
    };
    // An account missing on one side counts as 0. Both directions are checked, as one pass would
    // overlook accounts found only in the other list.
    for (const auto& entry : a) {
        if (netOf(b, entry.first) != entry.second)
            return false;
    }
    for (const auto& entry : b) {
        if (netOf(a, entry.first) != entry.second)
            return false;
    }
    return true;
}

} // namespace

QList<GLLine> buildRefundJournal(const QList<GLLine>& saleLines, const RefundMoves& moved)
{
    const QList<GLLine> mirror = reversalOf(saleLines);
    AccountNet mirrored;
    // A bill the sale's entry put on account (older files kept no money
    // handed over) never reached a money account there, so what the refund
    // paid out comes off that account too: the mirror is the reversal.
    bool onAccount = false;
    for (const GLLine& line : saleLines) {
        // The whole memo must match, so store credit lines on 1100 don't count. Stored entries are
        // recognised by this text; changing the constant would stop older ones from matching.
        onAccount |= line.account == QLatin1String("1100") && line.debit > 0 && line.memo == QLatin1String(kOnAccountMemo);
        // Debit less credit is what the mirror would credit to the account, the same sign as the
        // refund's amounts below.
        if (isSettlementAccount(line.account))
            addNet(mirrored, line.account, moneySub(line.debit, line.credit));
    }

    QList<GLLine> settled;
    AccountNet wanted;
    for (const SaleTender& out : moved.paidOut) {
        if (out.amount <= 0)
            continue;
        const QString account = saleTenderAccount(out.method);
        settled.append({account, 0, out.amount, QStringLiteral("Refund paid out: ") + out.method});
        addNet(wanted, account, out.amount);
    }
    if (moved.storeCredit > 0) {
        settled.append(credit("1100", moved.storeCredit, QStringLiteral("Refund to store credit")));
        addNet(wanted, QStringLiteral("1100"), moved.storeCredit);
    }
    if (moved.pointsValue > 0) {
        settled.append(credit("1100", moved.pointsValue, QStringLiteral("Refund of loyalty points redeemed")));
        addNet(wanted, QStringLiteral("1100"), moved.pointsValue);
    }
    if (onAccount || sameNets(mirrored, wanted))
        return mirror;

    // For the card sale of 1000 with 200 change, the mirror nets 1000 on 1020 and -200 on 1000,
    // while the refund moved 800 on 1020. The result credits 1020 with 800 and keeps the mirrored
    // revenue, VAT and cost lines.
    for (const GLLine& line : mirror) {
        if (!isSettlementAccount(line.account))
            settled.append(line);
    }
    // The sum is not checked here; postReversal compares both sides and falls back to the mirror
    // when they differ or the list is empty.
    return postable(settled);
}

QList<GLLine> buildExpenseJournal(const QString& category, Money amount)
{
    if (amount <= 0)
        return {};
    // An empty category matches no keyword, so it is booked to 6300 under the memo "Expense".
    return {{expenseAccount(category), amount, 0, category.isEmpty() ? QStringLiteral("Expense") : category},
            credit("1000", amount, QStringLiteral("Cash paid"))};
}

QList<GLLine> buildPurchaseJournal(Money total, Money inputVat)
{
    if (total <= 0)
        return {};
    QList<GLLine> lines;
    // The total includes the VAT: 1160 with 160 VAT debits 1000 to 1200 and 160 to 1300 against
    // 1160 owed on 2000. This balances as long as the VAT lies between 0 and the total.
    const Money net = moneySub(total, inputVat);
    if (net > 0)
        lines.append(debit("1200", net, QStringLiteral("Inventory received")));
    if (inputVat > 0)
        lines.append(debit("1300", inputVat, QStringLiteral("Input VAT (recoverable)")));
    lines.append(credit("2000", total, QStringLiteral("Accounts payable")));
    return postable(lines);
}
