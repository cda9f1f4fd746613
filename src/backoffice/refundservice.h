#pragma once

#include "data/refundrepository.h"

#include <QString>
#include <functional>

class Database;
struct Sale;

// What one refund ended in, for the window that asked for it.
struct RefundOutcome
{
    bool ok = false;
    QString error;         // the refusal or the store's error text
    QString ledgerWarning; // the refund stands, the ledger was not reversed
    RefundSplit split;
};

// The one road to a whole-sale refund used by the refund window and the
// sales history: the right is checked again here, the refund is recorded
// under the signed-in user's user name with its activity row, and the tax
// invoice filing is told afterwards.
class RefundService
{
public:
    explicit RefundService(Database& database);

    // Refuses without the Adjust Stock right or a reason; otherwise refunds.
    // A sale a paired terminal pushed here was invoiced by that terminal,
    // so this till files no credit note for it: it is refunded only when the
    // caller has shown terminalNotice() and the user chose to go on
    // (noticeAccepted); otherwise the refusal's text is that notice.
    RefundOutcome refund(int saleId, const QString& reason, bool noticeAccepted = false);

    // Empty for a sale of this till. For a sale a paired terminal pushed
    // here: which terminal invoiced it, that it is to be refunded there so
    // its credit note is filed, and the output VAT this till's VAT return
    // would show less than the filed invoices after a refund here.
    QString terminalNotice(int saleId) const;
    static QString terminalNotice(const Sale& sale);

    // Called with the sale id after every committed refund (the filing
    // service queues its credit note there). Process-wide.
    static void setRefundedHook(std::function<void(int saleId)> hook);

    // The split as lines for a message: money (in cash from the drawer and
    // back through each channel), store credit and points.
    static QString splitText(const RefundSplit& split);
    // "KSh 200.00 back to the card", "KSh 70.00 back by Mobile Money".
    static QString channelText(const SaleTender& channel);

private:
    Database& m_database;
};
