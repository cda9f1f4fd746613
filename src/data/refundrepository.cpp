#include "refundrepository.h"

#include "data/boundquery.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "data/writetransaction.h"

#include <QDate>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

RefundRepository::RefundRepository(QSqlDatabase db)
    : m_db(std::move(db))
{
}

bool RefundRepository::isRefunded(int saleId)
{
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("SELECT COUNT(*) FROM refunds WHERE sale_id = ?"), {saleId}) || !q.next())
        return false;
    return q.value(0).toInt() > 0;
}

bool RefundRepository::rollBackWith(const QString& error)
{
    m_db.rollback();
    m_lastError = error;
    return false;
}

RefundSplit RefundRepository::planRefund(int saleId)
{
    RefundSplit split;
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("SELECT s.total, COALESCE(s.customer_id, 0), COALESCE(s.store_credit_used, 0), "
                                  "COALESCE(s.loyalty_points_earned, 0), COALESCE(s.loyalty_points_redeemed, 0), "
                                  "COALESCE(s.amount_paid, 0), COALESCE(s.change_due, 0), s.payment_method, "
                                  "COALESCE(c.loyalty_points, 0) "
                                  "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id WHERE s.id = ?"),
                   {saleId})
        || !q.next())
        return split;

    SaleJournalFacts sale;
    sale.total = q.value(0).toLongLong();
    sale.amountPaid = q.value(5).toLongLong();
    sale.changeDue = qMax<Money>(0, q.value(6).toLongLong());
    sale.paymentMethod = q.value(7).toString();
    const int customerId = qMax(0, q.value(1).toInt());
    const int pointsHeld = qMax(0, q.value(8).toInt());
    const Money creditUsed = q.value(2).toLongLong();
    const int earned = qMax(0, q.value(3).toInt());
    const int redeemed = qMax(0, q.value(4).toInt());
    q.finish();
    SaleRepository sales(m_db);
    for (const SalePayment& p : sales.getSalePayments(saleId))
        sale.payments.append({p.method, p.amount});

    split.saleId = saleId;
    split.total = sale.total;
    split.customerId = customerId;
    // A terminal's pushed sale has no customer here but may have spent
    // credit and points of the terminal's customer: that part goes back to
    // the account it came from, never out of the drawer.
    const bool accountUsed = creditUsed > 0 || redeemed > 0;
    if ((split.customerId == 0 && !accountUsed) || split.total <= 0) {
        split.money = split.total;
    } else {
        sale.storeCreditUsed = qBound<Money>(0, creditUsed, split.total);
        split.storeCredit = sale.storeCreditUsed;
        split.pointsReturned = redeemed;
        sale.pointsRedeemed = split.pointsReturned > 0;
        // Points earned here that were spent since cannot be taken back.
        split.pointsReversed = qMin(earned, pointsHeld + split.pointsReturned);
        split.pointsNotReversed = earned - split.pointsReversed;
        const Money rest = moneySub(split.total, split.storeCredit);
        split.pointsValue = qMin(redeemedPointsValue(sale), rest);
        split.money = moneySub(rest, split.pointsValue);
    }

    // The money goes back the way it came: each card, M-Pesa or bank tender
    // through its channel, the rest out of the drawer.
    Money left = split.money;
    for (const SaleTender& t : keptTendersOf(sale).tenders) {
        if (t.amount <= 0 || left <= 0 || saleTenderAccount(t.method) == QLatin1String("1000"))
            continue;
        const Money back = qMin(t.amount, left);
        left = moneySub(left, back);
        auto same = std::find_if(split.channels.begin(), split.channels.end(),
                                 [&](const SaleTender& c) { return c.method == t.method; });
        if (same != split.channels.end())
            same->amount = moneyAdd(same->amount, back);
        else
            split.channels.append({t.method, back});
    }
    split.cash = left;
    return split;
}

bool RefundRepository::processRefund(int saleId, const QString& reason, const QString& processedBy)
{
    m_ledgerWarning.clear();
    // Taking the write lock first makes a second till refunding the same
    // sale wait, then find it refunded, instead of failing on a stale read.
    if (!beginWriteTransaction(m_db, &m_lastError))
        return false;
    if (!recordRefund(saleId, reason, processedBy))
        return false; // rolled back with its own text
    if (!m_db.commit())
        return rollBackWith(m_db.lastError().text());
    m_split = m_pending;

    // The ledger posts in a transaction of its own, after the refund stands.
    reverseSaleInLedger(saleId);
    return true;
}

// The refund's writes inside its transaction; every failure rolls back and
// sets a text of its own, so a caller never shows an older error.
bool RefundRepository::recordRefund(int saleId, const QString& reason, const QString& processedBy)
{
    SaleRepository sales(m_db);
    ProductRepository products(m_db);

    const Sale sale = sales.getSaleById(saleId);
    if (sale.id <= 0)
        return rollBackWith(QStringLiteral("Sale #%1 not found").arg(saleId));
    // When the check cannot run, the sale may have been refunded already:
    // refuse rather than pay out twice.
    QSqlQuery check(m_db);
    if (!execBound(check, QStringLiteral("SELECT COUNT(*) FROM refunds WHERE sale_id = ?"), {saleId})
        || !check.next())
        return rollBackWith(QStringLiteral("Sale #%1 could not be checked for an earlier refund: %2")
                                .arg(QString::number(saleId), check.lastError().text()));
    const bool refunded = check.value(0).toInt() > 0;
    check.finish();
    if (refunded)
        return rollBackWith(QStringLiteral("Sale #%1 has already been refunded").arg(saleId));

    RefundSplit split = planRefund(saleId);
    if (split.saleId != saleId)
        return rollBackWith(QStringLiteral("Could not read Sale #%1").arg(saleId));
    if (!returnToCustomer(split))
        return false;

    QSqlQuery insert(m_db);
    if (!execBound(insert,
                   QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by, "
                                  "money_refunded, store_credit_returned, points_returned, points_reversed, "
                                  "cash_refunded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {saleId, sale.total, reason, processedBy, split.money, split.storeCredit, split.pointsReturned,
                    split.pointsReversed, split.cash}))
        return rollBackWith(insert.lastError().text());
    m_pending = split;

    const QString movementReason = QStringLiteral("Refund for Sale #%1").arg(saleId);
    bool linesRead = false;
    const QList<SaleItem> lines = sales.getSaleItems(saleId, &linesRead);
    // Without its lines the refund would put no stock back yet say it had.
    if (!linesRead)
        return rollBackWith(QStringLiteral("Could not read the items of Sale #%1").arg(saleId));
    for (const SaleItem& item : lines) {
        if (!products.increaseStock(item.productId, item.quantity))
            return rollBackWith(QStringLiteral("Failed to return stock for ") + item.productName);
        const int after = products.getProductById(item.productId).stockQuantity;
        if (!products.logStockAdjustment(item.productId, item.productName, after - item.quantity, after,
                                         movementReason, processedBy))
            return rollBackWith(QStringLiteral("Failed to log stock adjustment for ") + item.productName);
    }
    return true;
}

// Gives the customer back the credit and points the sale spent and takes
// back the points it earned. A customer row that is gone gets nothing back:
// its share is paid out as money instead.
bool RefundRepository::returnToCustomer(RefundSplit& split)
{
    if (split.customerId <= 0 || (split.storeCredit == 0 && split.pointsReturned == 0 && split.pointsReversed == 0))
        return true;
    QSqlQuery update(m_db);
    if (!execBound(update,
                   QStringLiteral("UPDATE customers SET store_credit = store_credit + ?, "
                                  "loyalty_points = loyalty_points + ? - ? WHERE id = ?"),
                   {split.storeCredit, split.pointsReturned, split.pointsReversed, split.customerId}))
        return rollBackWith(QStringLiteral("Failed to return store credit and points: ") + update.lastError().text());
    if (update.numRowsAffected() == 0) {
        split.cash = moneyAdd(split.cash, moneySub(split.total, split.money));
        split.money = split.total;
        split.storeCredit = 0;
        split.pointsValue = 0;
        split.pointsReturned = 0;
        split.pointsReversed = 0;
        split.pointsNotReversed = 0;
    }
    return true;
}

int RefundRepository::reverseRefundsLeftUnbooked()
{
    struct Unbooked
    {
        int saleId = 0;
        QDate day;
    };
    QList<Unbooked> unbooked;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "SELECT r.sale_id, DATE(r.refund_date, 'localtime') FROM refunds r "
                "WHERE EXISTS (SELECT 1 FROM gl_entries e WHERE e.source = 'sale' AND e.memo = 'Sale #' || r.sale_id) "
                "AND NOT EXISTS (SELECT 1 FROM gl_entries e WHERE e.source = 'refund' "
                "  AND e.memo = 'Refund of Sale #' || r.sale_id) ORDER BY r.id"))) {
            qWarning() << "[Refunds] Could not look for refunds without a ledger reversal:" << q.lastError().text();
            return 0;
        }
        while (q.next())
            unbooked.append({q.value(0).toInt(), QDate::fromString(q.value(1).toString(), Qt::ISODate)});
    }
    int posted = 0;
    for (const Unbooked& u : unbooked) {
        reverseSaleInLedger(u.saleId, u.day);
        if (!m_ledgerWarning.isEmpty()) {
            qWarning().noquote() << "[Refunds]" << m_ledgerWarning;
            continue;
        }
        ++posted;
        qInfo().noquote() << "[Refunds] Refund of Sale #" + QString::number(u.saleId)
                                 << "had no ledger reversal; posted it now";
    }
    m_ledgerWarning.clear(); // the warning speaks of one refund being processed
    return posted;
}

void RefundRepository::reverseSaleInLedger(int saleId, const QDate& day)
{
    m_ledgerWarning.clear();
    Ledger ledger(m_db);
    if (!ledger.initSchema()) {
        m_ledgerWarning = QStringLiteral("The ledger could not be opened: ") + ledger.getLastError();
        return;
    }
    // The checks and the posting are one write: another till booking the
    // same refund meanwhile (one starting while the other refunds) is
    // waited for, then found booked.
    QString error;
    if (!beginWriteTransaction(m_db, &error)) {
        m_ledgerWarning = QStringLiteral("The refund was recorded but its ledger entry could not be reversed: ") + error;
        return;
    }
    if (postReversal(ledger, saleId, day.isValid() ? day : QDate::currentDate(), &error) && m_db.commit())
        return;
    if (error.isEmpty())
        error = m_db.lastError().text();
    m_db.rollback();
    m_ledgerWarning = QStringLiteral("The refund was recorded but its ledger entry could not be reversed: ") + error;
}

// Inside the caller's write: posts the reversal of the sale's entry unless
// there is nothing to reverse or it is booked already. False with the
// ledger's text when the posting failed.
bool RefundRepository::postReversal(Ledger& ledger, int saleId, const QDate& date, QString* error)
{
    // A sale whose posting failed at checkout has nothing to reverse.
    const int saleEntry = ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(saleId));
    if (saleEntry <= 0)
        return true;
    const QString memo = QStringLiteral("Refund of Sale #%1").arg(saleId);
    if (ledger.findEntry(QStringLiteral("refund"), memo) > 0)
        return true; // never reversed twice

    // The reversal books what the refund moved; without its row, or where
    // the sale's entry no longer fits the sale, it mirrors the entry.
    const QList<GLLine> saleLines = ledger.entryLines(saleEntry);
    RefundMoves moves;
    QList<GLLine> lines;
    if (bookedMoves(saleId, moves))
        lines = buildRefundJournal(saleLines, moves);
    Money debits = 0;
    Money credits = 0;
    for (const GLLine& line : lines) {
        debits = moneyAdd(debits, line.debit);
        credits = moneyAdd(credits, line.credit);
    }
    if (!lines.isEmpty() && debits != credits) {
        qWarning().noquote() << "[Refunds] The entry of Sale #" + QString::number(saleId)
                                    << "does not fit what its refund moved; its reversal mirrors the entry";
        lines.clear();
    }
    if (lines.isEmpty())
        lines = reversalOf(saleLines);
    if (ledger.postEntryInTransaction(date, memo, QStringLiteral("refund"), lines) > 0)
        return true;
    *error = lines.isEmpty() ? QStringLiteral("Entry %1 has no lines to reverse.").arg(saleEntry) : ledger.getLastError();
    return false;
}

// What the sale's standing refund moved, from its row: the cash from the
// drawer, the rest of the money back through the sale's channels as the
// refund split it, and the credit and points given back. Refunds from
// before the cash part was kept paid all their money in cash.
bool RefundRepository::bookedMoves(int saleId, RefundMoves& moves)
{
    Money total = 0;
    Money money = 0;
    Money storeCredit = 0;
    Money cash = 0;
    {
        QSqlQuery q(m_db);
        if (!execBound(q,
                       QStringLiteral("SELECT total_refunded, COALESCE(money_refunded, total_refunded), "
                                      "COALESCE(store_credit_returned, 0), "
                                      "COALESCE(cash_refunded, money_refunded, total_refunded) "
                                      "FROM refunds WHERE sale_id = ? ORDER BY id LIMIT 1"),
                       {saleId})
            || !q.next())
            return false;
        total = q.value(0).toLongLong();
        money = q.value(1).toLongLong();
        storeCredit = q.value(2).toLongLong();
        cash = q.value(3).toLongLong();
    }
    moves = RefundMoves();
    Money throughChannels = moneySub(money, cash);
    if (throughChannels > 0) {
        // The sale's rows are as they were at the refund, so its plan splits
        // the channels' part the same way.
        for (const SaleTender& channel : planRefund(saleId).channels) {
            const Money back = qMin(channel.amount, throughChannels);
            if (back <= 0)
                break;
            moves.paidOut.append({channel.method, back});
            throughChannels = moneySub(throughChannels, back);
        }
        if (throughChannels != 0)
            return false;
    }
    if (cash > 0)
        moves.paidOut.append({QStringLiteral("Cash"), cash});
    moves.storeCredit = storeCredit;
    moves.pointsValue = qMax<Money>(0, moneySub(moneySub(total, money), storeCredit));
    return true;
}
