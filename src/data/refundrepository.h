#pragma once

#include "data/money.h"
#include "data/salejournal.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Where the refunded total of a sale goes back to. Each part returns to
// where it came from: the store credit the sale spent to the customer's
// credit, the points it spent to the customer's points, and only the rest
// is paid out as money: the card, M-Pesa or bank part back through its
// channel, the rest in cash from the drawer. The points the sale earned are
// taken back as far as the customer still has them. A terminal's pushed
// sale keeps its customer on the terminal: the credit and points it spent
// are split off the same way and go back to that account, not to a
// customer of this till's.
struct RefundSplit
{
    int saleId = 0;
    int customerId = 0;    // 0: no customer on this till; without credit or points spent, everything is money
    Money total = 0;       // the sale's whole total
    Money money = 0;       // paid out: cash + channels
    Money cash = 0;        // of it, out of the cash drawer
    QList<SaleTender> channels; // of it, back the way it was paid (card, M-Pesa, bank)
    Money storeCredit = 0; // back to the customer's store credit
    Money pointsValue = 0; // the part the spent points had covered
    int pointsReturned = 0; // spent points given back
    int pointsReversed = 0; // earned points taken back
    int pointsNotReversed = 0; // earned points already spent, not taken back
};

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
    // The split a refund of the sale would make now; saleId 0 when the sale
    // does not exist.
    RefundSplit planRefund(int saleId);
    // The split of the last refund that was committed.
    RefundSplit lastSplit() const { return m_split; }
    // Reverses the sale's ledger entry, dated on the given day (today when
    // none is given).
    void reverseSaleInLedger(int saleId, const QDate& day = QDate());
    // Books the reversal of every refund that stands without one (the till
    // stopped, or the ledger refused, after the refund's commit), dated on
    // the day of the refund. Returns how many were posted.
    int reverseRefundsLeftUnbooked();

    QString getLastError() const { return m_lastError; }
    // Empty unless the ledger step of the last refund failed.
    QString getLedgerWarning() const { return m_ledgerWarning; }

private:
    bool recordRefund(int saleId, const QString& reason, const QString& processedBy);
    bool rollBackWith(const QString& error);
    bool returnToCustomer(RefundSplit& split);
    bool bookedMoves(int saleId, RefundMoves& moves);
    bool postReversal(Ledger& ledger, int saleId, const QDate& date, QString* error);

    QSqlDatabase m_db;
    QString m_lastError;
    QString m_ledgerWarning;
    RefundSplit m_split;
    RefundSplit m_pending; // written inside the open transaction
};
