#include "refundrepository.h"

#include "data/boundquery.h"
#include "data/ledger.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "data/writetransaction.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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
    if (isRefunded(saleId))
        return rollBackWith(QStringLiteral("Sale #%1 has already been refunded").arg(saleId));

    QSqlQuery insert(m_db);
    if (!execBound(insert,
                   QStringLiteral("INSERT INTO refunds (sale_id, total_refunded, reason, processed_by) "
                                  "VALUES (?, ?, ?, ?)"),
                   {saleId, sale.total, reason, processedBy}))
        return rollBackWith(insert.lastError().text());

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

void RefundRepository::reverseSaleInLedger(int saleId)
{
    m_ledgerWarning.clear();
    Ledger ledger(m_db);
    if (!ledger.initSchema()) {
        m_ledgerWarning = QStringLiteral("The ledger could not be opened: ") + ledger.getLastError();
        return;
    }

    // A sale whose posting failed at checkout has nothing to reverse.
    const int saleEntry = ledger.findEntry(QStringLiteral("sale"), QStringLiteral("Sale #%1").arg(saleId));
    if (saleEntry <= 0)
        return;
    const QString memo = QStringLiteral("Refund of Sale #%1").arg(saleId);
    if (ledger.findEntry(QStringLiteral("refund"), memo) > 0)
        return; // never reversed twice

    if (ledger.reverseEntry(saleEntry, QDate::currentDate(), memo, QStringLiteral("refund")) < 0)
        m_ledgerWarning = QStringLiteral("The refund was recorded but its ledger entry could not be reversed: ")
            + ledger.getLastError();
}
