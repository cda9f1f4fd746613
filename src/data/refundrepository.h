#pragma once

#include <QSqlDatabase>
#include <QString>

// Refunds of whole sales. One refund stores a `refunds` row for the sale's
// total and puts every sold unit back into stock with a movement row, all in
// one transaction; after the commit it reverses the sale's ledger entry. A
// failed reversal leaves the refund standing and fills the ledger warning.
class RefundRepository
{
public:
    explicit RefundRepository(QSqlDatabase db);

    bool isRefunded(int saleId);
    bool processRefund(int saleId, const QString& reason, const QString& processedBy);
    void reverseSaleInLedger(int saleId);

    QString getLastError() const { return m_lastError; }
    // Empty unless the ledger step of the last refund failed.
    QString getLedgerWarning() const { return m_ledgerWarning; }

private:
    bool recordRefund(int saleId, const QString& reason, const QString& processedBy);
    bool rollBackWith(const QString& error);

    QSqlDatabase m_db;
    QString m_lastError;
    QString m_ledgerWarning;
};
