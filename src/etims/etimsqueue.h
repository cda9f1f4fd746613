#pragma once

#include "etims/digitaxpayload.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// One row of etims_queue: one document (tax invoice or credit note) on its
// way to DigiTax. A default row (id 0) stands for "no row".
struct EtimsQueueRow
{
    int id = 0;
    int saleId = 0;
    QString kind;   // "sale" or "credit_note"
    QString status; // "pending", "waiting", "accepted", "rejected", "needs_support"
    QString traderInvoiceNo;
    QByteArray requestJson;
    int originalSaleId = 0;
    QString providerSaleId;
    qint64 receiptNo = 0;
    qint64 invoiceNo = 0;
    QString serial;
    QString internalData;
    QString signature;
    QString etimsUrl;
    QString offlineUrl;
    QString taxSummary;
    QString message;
    int attempts = 0;
    QString nextAttemptAt;
    QString createdAt;
    QString updatedAt;
    // POSTs of this number that went out (counted when the sender claims the
    // row, before the request leaves). More sends than answered attempts
    // means a request left and its answer never came back.
    int sends = 0;

    // DigiTax may already hold this document under its number: a send of it
    // went out before the till stopped, and DigiTax then said the number is
    // taken.
    bool mayBeHeldFromEarlierSend() const
    {
        return status == QLatin1String("needs_support") && sends > attempts + 1;
    }
};

// The persistent filing queue in the shop's database, with the rules that
// move a row between its statuses. Every moment passed in is stored as UTC
// ISO 8601 text with whole seconds and a trailing Z, so text order is time
// order. A plain class over one connection handle; no locks (GUI thread).
class EtimsQueue
{
public:
    // Longest message kept on a row; a longer one from the service is cut.
    static constexpr int kMaxMessageLength = 500;

    explicit EtimsQueue(QSqlDatabase db);

    bool initSchema();
    static QString stamp(const QDateTime& t);
    EtimsQueueRow fromQuery(QSqlQuery& q) const;

    int insert(int saleId, const QString& kind, const QString& traderInvoiceNo, const QByteArray& requestJson,
               int originalSaleId, const QString& status, const QString& message, const QDateTime& now);
    int enqueue(int saleId, const QString& kind, const QString& traderInvoiceNo, const QByteArray& requestJson,
                int originalSaleId, const QDateTime& now);
    int enqueueRejected(int saleId, const QString& kind, const QString& traderInvoiceNo, const QString& message,
                        int originalSaleId, const QDateTime& now);
    // One INSERT for the sale's own transaction: the row carries its number
    // and gets its body just before it is first sent. False with lastError().
    bool enqueueUnbuilt(int saleId, const QString& traderInvoiceNo, const QDateTime& now);

    EtimsQueueRow byId(int id) const;
    EtimsQueueRow bySale(int saleId, const QString& kind) const;
    int count(const QString& status) const;
    QList<EtimsQueueRow> recent(int limit, bool includeAccepted) const;
    QList<EtimsQueueRow> needingAttention() const;
    // Open credit notes whose sale needs the user (refused, or held for
    // support) and never got a DigiTax id: they cannot go until it does.
    int countHeldCreditNotes() const;

    // Rows that may be sent now, oldest first. A credit note waits until its
    // sale's invoice carries a DigiTax id.
    QList<EtimsQueueRow> due(const QDateTime& now, int limit) const;
    // Claims a due row for one request, in the database: moves its next
    // attempt to `until` (so no other copy of the program finds it due) and
    // counts a POST of a built body, guarded by the values the row was read
    // with. False when another copy claimed or changed it first.
    bool claim(EtimsQueueRow& row, const QDateTime& until);
    // Stores the body built for an unbuilt row and counts the POST it is
    // about to make.
    bool setBuiltBody(EtimsQueueRow& row, const QByteArray& body);
    // Writes the outcome of one request into row `id`.
    // `answered` false: the request went out and its answer never came
    // (given up at its deadline). A posted row then keeps its attempts, so
    // the send stays counted as unanswered, and backs off by its sends.
    void apply(int id, const Digitax::Result& result, const QDateTime& now, bool answered = true);
    // A refused or held row goes back to pending with a new body and the
    // number that body carries (a changed number starts its count of sends
    // afresh).
    bool replaceRequest(int id, const QString& traderInvoiceNo, const QByteArray& body, const QDateTime& now);
    void setRejected(int id, const QString& message, const QDateTime& now);
    bool retryNow(int id, const QDateTime& now);

    static int retryDelaySeconds(int n);
    static int pollDelaySeconds(int n);

    // The five tax buckets of a reply as stored in tax_summary.
    static QString taxSummaryJson(const Digitax::Sale& sale);

    QString lastError() const { return m_lastError; }
    QString databasePath() const { return m_db.databaseName(); }

private:
    QList<EtimsQueueRow> rows(const QString& sql, const QVariantList& values, bool keepError) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};
