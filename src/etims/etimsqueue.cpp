/*
 * Keeps the documents to be filed in one database table, at most one per sale and kind, and moves
 * each between its statuses. A row is inserted as pending, picked once its time has come, claimed
 * with a guarded UPDATE so that one sender gets it, given its body if it has none yet, and finally
 * changed by the outcome of the request. The schema must be set up before anything else runs. The
 * counts of sends and of answered attempts are kept apart, because the gap between them shows that
 * a request left without its answer being handled. A failed write leaves its text in the last
 * error, which a later success does not clear.
 */
#include "etims/etimsqueue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The order is a contract with fromQuery(), which reads by position: id is 0, sends is 21. due()
// spells out the same list with a table prefix, so a new column has to be added in all three
// places.
const QString kColumns = QStringLiteral(
    "id, sale_id, kind, status, trader_invoice_no, request_json, original_sale_id, provider_sale_id, receipt_no, "
    "invoice_no, serial, internal_data, signature, etims_url, offline_url, tax_summary, message, attempts, "
    "next_attempt_at, created_at, updated_at, sends");

// Applied to texts that come in from callers or the service: 620 characters are stored as the
// first 500. The translated texts that apply() composes itself do not pass through here.
QString capped(const QString& message)
{
    return message.size() > EtimsQueue::kMaxMessageLength ? message.left(EtimsQueue::kMaxMessageLength) : message;
}

// Empty text is bound as '' (every text column is NOT NULL).
QVariant text(const QString& value)
{
    // Qt binds a null QString as SQL NULL, which the NOT NULL columns refuse and which an "= ?"
    // test never matches, so a guard like the one in claim() would miss its row.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Binds by position, so the list must follow the order of the question marks in the SQL, with a
// value repeated where the SQL uses it twice. On failure the reason stays in the query, from which
// the caller reads it.
bool run(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec();
}

} // namespace

// The handle refers to a shared connection, so statements run here belong to whatever transaction
// the caller has open on it. enqueueUnbuilt() relies on that.
EtimsQueue::EtimsQueue(QSqlDatabase db)
    : m_db(std::move(db))
{
}

// Can be run at every start: table and index are created only when absent, and the column is added
// only when the table lacks it.
bool EtimsQueue::initSchema()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS etims_queue ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "sale_id INTEGER NOT NULL, "
                                   "kind TEXT NOT NULL, "
                                   "status TEXT NOT NULL, "
                                   "trader_invoice_no TEXT NOT NULL DEFAULT '', "
                                   "request_json TEXT NOT NULL DEFAULT '', "
                                   "original_sale_id INTEGER NOT NULL DEFAULT 0, "
                                   "provider_sale_id TEXT NOT NULL DEFAULT '', "
                                   "receipt_no INTEGER NOT NULL DEFAULT 0, "
                                   "invoice_no INTEGER NOT NULL DEFAULT 0, "
                                   "serial TEXT NOT NULL DEFAULT '', "
                                   "internal_data TEXT NOT NULL DEFAULT '', "
                                   "signature TEXT NOT NULL DEFAULT '', "
                                   "etims_url TEXT NOT NULL DEFAULT '', "
                                   "offline_url TEXT NOT NULL DEFAULT '', "
                                   "tax_summary TEXT NOT NULL DEFAULT '', "
                                   "message TEXT NOT NULL DEFAULT '', "
                                   "attempts INTEGER NOT NULL DEFAULT 0, "
                                   "next_attempt_at TEXT NOT NULL DEFAULT '', "
                                   "created_at TEXT NOT NULL DEFAULT '', "
                                   "updated_at TEXT NOT NULL DEFAULT '', "
                                   "sends INTEGER NOT NULL DEFAULT 0, "
                                   "UNIQUE(sale_id, kind))"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    // A queue made before sends were counted gets the column.
    bool hasSends = false;
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so its columns have to be
    // looked up. Field 1 of each table_info row is the column name. Rows already stored get 0
    // sends from the column's default.
    if (query.exec(QStringLiteral("PRAGMA table_info(etims_queue)"))) {
        while (query.next())
            hasSends = hasSends || query.value(1).toString() == QLatin1String("sends");
    }
    if (!hasSends && !query.exec(QStringLiteral("ALTER TABLE etims_queue ADD COLUMN sends INTEGER NOT NULL DEFAULT 0"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    // Matches the way due() searches: status first, then the time of the next attempt.
    if (!query.exec(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_etims_queue_status ON etims_queue(status, next_attempt_at)"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

// All times in the table come from here, because due() and claim() compare them as plain text. A
// local 14:05:09 at UTC+3 is stored with the time part T11:05:09Z.
QString EtimsQueue::stamp(const QDateTime& t)
{
    QDateTime utc = t.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

// The query must already stand on a row and must have selected the columns in the order of
// kColumns. The body is stored as text and turned back into UTF-8 bytes here.
EtimsQueueRow EtimsQueue::fromQuery(QSqlQuery& q) const
{
    EtimsQueueRow row;
    row.id = q.value(0).toInt();
    row.saleId = q.value(1).toInt();
    row.kind = q.value(2).toString();
    row.status = q.value(3).toString();
    row.traderInvoiceNo = q.value(4).toString();
    row.requestJson = q.value(5).toString().toUtf8();
    row.originalSaleId = q.value(6).toInt();
    row.providerSaleId = q.value(7).toString();
    row.receiptNo = q.value(8).toLongLong();
    row.invoiceNo = q.value(9).toLongLong();
    row.serial = q.value(10).toString();
    row.internalData = q.value(11).toString();
    row.signature = q.value(12).toString();
    row.etimsUrl = q.value(13).toString();
    row.offlineUrl = q.value(14).toString();
    row.taxSummary = q.value(15).toString();
    row.message = q.value(16).toString();
    row.attempts = q.value(17).toInt();
    row.nextAttemptAt = q.value(18).toString();
    row.createdAt = q.value(19).toString();
    row.updatedAt = q.value(20).toString();
    row.sends = q.value(21).toInt();
    return row;
}

// An empty list can mean no match or a failed read. Only due() asks for the error to be kept; the
// other lookups leave m_lastError untouched.
QList<EtimsQueueRow> EtimsQueue::rows(const QString& sql, const QVariantList& values, bool keepError) const
{
    QList<EtimsQueueRow> out;
    QSqlQuery query(m_db);
    if (!run(query, sql, values)) {
        if (keepError)
            m_lastError = query.lastError().text();
        return out;
    }
    while (query.next())
        out.append(fromQuery(query));
    return out;
}

// Returns the id of the row, or 0 when the write failed. A document that is already queued keeps
// its body, number and status, and its id is returned; replaceRequest() is the way to change it.
int EtimsQueue::insert(int saleId, const QString& kind, const QString& traderInvoiceNo,
                       const QByteArray& requestJson, int originalSaleId, const QString& status,
                       const QString& message, const QDateTime& now)
{
    // Looking first makes a repeated call harmless, where the UNIQUE constraint would turn it into
    // an error. Should this read fail, the constraint still prevents a second row.
    const EtimsQueueRow existing = bySale(saleId, kind);
    if (existing.id > 0)
        return existing.id;
    // One stamp serves as creation, update and next attempt time. A pending sale is therefore due
    // at once, since due() accepts a time equal to now.
    const QString at = stamp(now);
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("INSERT INTO etims_queue (sale_id, kind, status, trader_invoice_no, request_json, "
                            "original_sale_id, message, next_attempt_at, created_at, updated_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {saleId, text(kind), text(status), text(traderInvoiceNo), text(QString::fromUtf8(requestJson)),
              originalSaleId, text(capped(message)), at, at, at})) {
        m_lastError = query.lastError().text();
        return 0;
    }
    return query.lastInsertId().toInt();
}

int EtimsQueue::enqueue(int saleId, const QString& kind, const QString& traderInvoiceNo,
                        const QByteArray& requestJson, int originalSaleId, const QDateTime& now)
{
    return insert(saleId, kind, traderInvoiceNo, requestJson, originalSaleId, QStringLiteral("pending"), QString(),
                  now);
}

// Records a document for which there is no body to send, so that it shows up with its reason.
// due() passes it over because of its status, and retryNow() because its body is empty; it needs
// replaceRequest() to move on.
int EtimsQueue::enqueueRejected(int saleId, const QString& kind, const QString& traderInvoiceNo,
                                const QString& message, int originalSaleId, const QDateTime& now)
{
    return insert(saleId, kind, traderInvoiceNo, QByteArray(), originalSaleId, QStringLiteral("rejected"), message,
                  now);
}

// An existing row for the sale makes the INSERT a no-op that still returns true, so a repeat does
// not fail the caller's transaction. The body takes its default '', which is the mark
// setBuiltBody() looks for.
bool EtimsQueue::enqueueUnbuilt(int saleId, const QString& traderInvoiceNo, const QDateTime& now)
{
    const QString at = stamp(now);
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("INSERT OR IGNORE INTO etims_queue (sale_id, kind, status, trader_invoice_no, "
                            "next_attempt_at, created_at, updated_at) VALUES (?, 'sale', 'pending', ?, ?, ?, ?)"),
             {saleId, text(traderInvoiceNo), at, at, at})) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

// A failed read gives the same default row as a missing one, so callers test id against 0.
EtimsQueueRow EtimsQueue::byId(int id) const
{
    const QList<EtimsQueueRow> found =
        rows(QStringLiteral("SELECT %1 FROM etims_queue WHERE id = ?").arg(kColumns), {id}, false);
    return found.isEmpty() ? EtimsQueueRow{} : found.first();
}

// UNIQUE(sale_id, kind) means there is at most one match. A sale and its credit note have rows of
// their own, told apart by kind.
EtimsQueueRow EtimsQueue::bySale(int saleId, const QString& kind) const
{
    const QList<EtimsQueueRow> found = rows(
        QStringLiteral("SELECT %1 FROM etims_queue WHERE sale_id = ? AND kind = ?").arg(kColumns), {saleId, kind},
        false);
    return found.isEmpty() ? EtimsQueueRow{} : found.first();
}

// A failed query also counts as 0.
int EtimsQueue::count(const QString& status) const
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT COUNT(*) FROM etims_queue WHERE status = ?"), {status}) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Joins each open credit note (c) to the row of the sale it refunds (s). If sale 12 is rejected
// without a provider id, its pending note counts; once sale 12 has an id the note no longer does,
// because due() can then release it.
int EtimsQueue::countHeldCreditNotes() const
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM etims_queue c JOIN etims_queue s "
                                   "ON s.sale_id = c.original_sale_id AND s.kind = 'sale' "
                                   "WHERE c.kind = 'credit_note' AND c.status IN ('pending', 'waiting') "
                                   "AND s.provider_sale_id = '' AND s.status IN ('rejected', 'needs_support')"))
        || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Newest first. Accepted rows are filtered out before the limit applies, so they do not use up
// places when they are not wanted.
QList<EtimsQueueRow> EtimsQueue::recent(int limit, bool includeAccepted) const
{
    return rows(QStringLiteral("SELECT %1 FROM etims_queue %2 ORDER BY id DESC LIMIT ?")
                    .arg(kColumns, includeAccepted ? QString() : QStringLiteral("WHERE status <> 'accepted'")),
                {limit}, false);
}

// Returns both statuses, oldest first and without a limit. A caller that may resend only refused
// rows has to sort out the needs_support ones itself.
QList<EtimsQueueRow> EtimsQueue::needingAttention() const
{
    return rows(QStringLiteral("SELECT %1 FROM etims_queue WHERE status IN ('rejected', 'needs_support') ORDER BY id")
                    .arg(kColumns),
                {}, false);
}

// Being open and past its time is enough for a sale. A credit note for sale 12 also needs the row
// of sale 12 to hold a provider id, however long its own time has passed. Reading does not reserve
// anything: each row still has to be won with claim().
QList<EtimsQueueRow> EtimsQueue::due(const QDateTime& now, int limit) const
{
    return rows(QStringLiteral("SELECT q.id, q.sale_id, q.kind, q.status, q.trader_invoice_no, q.request_json, "
                               "q.original_sale_id, q.provider_sale_id, q.receipt_no, q.invoice_no, q.serial, "
                               "q.internal_data, q.signature, q.etims_url, q.offline_url, q.tax_summary, q.message, "
                               "q.attempts, q.next_attempt_at, q.created_at, q.updated_at, q.sends FROM etims_queue q "
                               "WHERE q.status IN ('pending', 'waiting') AND q.next_attempt_at <= ? "
                               "AND (q.kind = 'sale' OR EXISTS (SELECT 1 FROM etims_queue o "
                               "WHERE o.sale_id = q.original_sale_id AND o.kind = 'sale' "
                               "AND o.provider_sale_id <> '')) "
                               "ORDER BY q.id LIMIT ?"),
                {stamp(now), limit}, true);
}

bool EtimsQueue::claim(EtimsQueueRow& row, const QDateTime& until)
{
    // A waiting row is only asked about, and an unbuilt one is counted later by setBuiltBody(), so
    // neither adds a send here. Counting in both places would make one POST look like two and
    // leave a false unanswered send.
    const bool posts = row.status == QLatin1String("pending") && !row.requestJson.isEmpty();
    const QString next = stamp(until);
    QSqlQuery query(m_db);
    // The old status and time in the WHERE clause act as the lock. Two copies may read the same
    // row, but the first UPDATE changes the time and the second then matches nothing. This needs
    // `until` to differ from the stored time by at least a whole second. If the program stops
    // after this point, the row comes due again at `until`.
    if (!run(query,
             QStringLiteral("UPDATE etims_queue SET next_attempt_at = ?, sends = sends + ? "
                            "WHERE id = ? AND status = ? AND next_attempt_at = ?"),
             {next, posts ? 1 : 0, row.id, text(row.status), text(row.nextAttemptAt)})) {
        m_lastError = query.lastError().text();
        return false;
    }
    // Losing the race is not a database error, so lastError() says nothing about it.
    if (query.numRowsAffected() != 1)
        return false;
    // The caller's copy follows the table, so later steps see the claimed time and the new count.
    row.nextAttemptAt = next;
    row.sends += posts ? 1 : 0;
    return true;
}

// Body and count are written in one UPDATE, before the request leaves, so a stop in between cannot
// leave a body without its send counted. The test for '' lets only the first body in; when it
// fails, the caller's row is unchanged.
bool EtimsQueue::setBuiltBody(EtimsQueueRow& row, const QByteArray& body)
{
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("UPDATE etims_queue SET request_json = ?, sends = sends + 1 "
                            "WHERE id = ? AND request_json = ''"),
             {text(QString::fromUtf8(body)), row.id})) {
        m_lastError = query.lastError().text();
        return false;
    }
    if (query.numRowsAffected() != 1)
        return false;
    row.requestJson = body;
    row.sends += 1;
    return true;
}

// Doubles from 30 seconds up to an hour: n = 1 gives 30, 2 gives 60, 3 gives 120, 7 gives 1920,
// and 8 would give 3840 but is cut to 3600. The loop stops once the cap is passed, so a large n
// cannot overflow.
int EtimsQueue::retryDelaySeconds(int n)
{
    if (n <= 1)
        return 30;
    int delay = 30;
    for (int i = 1; i < n && delay <= 3599; ++i)
        delay *= 2;
    return qMin(delay, 3600);
}

// Grows by 10 seconds a step: 1 gives 30, 2 gives 40, and 28 reaches the cap of 300. Returning
// early from 28 on keeps the multiplication from overflowing, and a negative n counts as 0.
int EtimsQueue::pollDelaySeconds(int n)
{
    const int steps = qMax(n, 0);
    return steps >= 28 ? 300 : qMin(20 + 10 * steps, 300);
}

// Amounts go through double, which holds whole numbers exactly up to 2^53. A sale without buckets
// gives "[]", not empty text.
QString EtimsQueue::taxSummaryJson(const Digitax::Sale& sale)
{
    QJsonArray buckets;
    for (const Digitax::TaxBucket& bucket : sale.taxSummary) {
        QJsonObject object;
        object.insert(QStringLiteral("rate"), bucket.rate);
        object.insert(QStringLiteral("tax"), static_cast<double>(bucket.tax));
        object.insert(QStringLiteral("taxable"), static_cast<double>(bucket.taxable));
        buckets.append(object);
    }
    return QString::fromUtf8(QJsonDocument(buckets).toJson(QJsonDocument::Compact));
}

// Works out the new status, message, attempts and next time from the kind of result, then writes
// them in one UPDATE together with whatever sale data came along.
void EtimsQueue::apply(int id, const Digitax::Result& result, const QDateTime& now, bool answered)
{
    // Read afresh so that the sends counted by claim() or setBuiltBody() are included. Without a
    // row there is nothing to update.
    const EtimsQueueRow row = byId(id);
    if (row.id == 0)
        return;
    using Kind = Digitax::ResultKind;
    // These start from the stored row, so a case below changes only what it names. The message is
    // the exception: it starts from the result.
    QString status = row.status;
    QString message = capped(result.message);
    int attempts = row.attempts;
    QDateTime next = now;
    QString providerId = row.providerSaleId;
    const bool carriesSale = result.sale.ok;
    // Taken over whatever the kind of result, because due() holds the sale's credit note back
    // until this id is there. An id that is not usable never replaces a stored one.
    if (carriesSale && Digitax::isUsableId(result.sale.id))
        providerId = result.sale.id;
    // The number this answer would have if it counts as an attempt; only the cases that assign it
    // to attempts store it.
    const int n = row.attempts + 1;
    switch (result.kind) {
    case Kind::Accepted:
        status = QStringLiteral("accepted");
        message.clear();
        break;
    case Kind::Waiting:
        status = QStringLiteral("waiting");
        attempts = n;
        next = now.addSecs(pollDelaySeconds(n));
        break;
    case Kind::Transient:
        // The request left but no answer came. Attempts stay put so the gap to sends remains
        // visible, and the delay follows sends instead: with 3 sends the next try is 120 seconds
        // away.
        if (!answered && row.status == QLatin1String("pending")) {
            next = now.addSecs(retryDelaySeconds(row.sends));
            break;
        }
        attempts = n;
        // A document already taken in goes on being polled. Putting it back to pending would make
        // the next claim() treat it as a new POST.
        if (row.status == QLatin1String("waiting")) {
            status = QStringLiteral("waiting");
            next = now.addSecs(pollDelaySeconds(n));
        } else {
            status = QStringLiteral("pending");
            next = now.addSecs(retryDelaySeconds(n));
        }
        break;
    case Kind::Rejected:
        status = QStringLiteral("rejected");
        break;
    case Kind::Duplicate:
        // Attempts are left alone here, so mayBeHeldFromEarlierSend() reaches the same verdict
        // from the stored row. A first send has 1 send and 0 attempts: 1 > 1 fails, and the number
        // is reported as taken. With an earlier unanswered send there are 2 sends and 0 attempts:
        // 2 > 1 holds, and this sale may be the one that took it.
        status = QStringLiteral("needs_support");
        // An earlier send of this number never had its answer handled: the
        // number is most likely taken by this very sale.
        message = row.sends > row.attempts + 1
            ? QCoreApplication::translate("EtimsQueue", "DigiTax may already hold this sale as %1, sent before the "
                                                        "till stopped: check it there.")
                  .arg(row.traderInvoiceNo)
            : QCoreApplication::translate("EtimsQueue", "DigiTax already has an invoice numbered %1. Check the "
                                                        "DigiTax dashboard before sending it again.")
                  .arg(row.traderInvoiceNo);
        break;
    case Kind::KeyRefused:
        // The row keeps its status and comes due again in five minutes.
        next = now.addSecs(300);
        break;
    case Kind::Unreadable:
        // Not put back to pending: the invoice may exist already, and an automatic resend could
        // file it twice.
        status = QStringLiteral("needs_support");
        message = QCoreApplication::translate("EtimsQueue", "DigiTax may have created invoice %1 but its reply could "
                                                            "not be read. Check the DigiTax dashboard.")
                      .arg(row.traderInvoiceNo);
        break;
    case Kind::NeedsSupport:
        status = QStringLiteral("needs_support");
        break;
    }

    const Digitax::Sale& sale = result.sale;
    const QString summary = carriesSale ? taxSummaryJson(sale) : QString();
    QSqlQuery query(m_db);
    // The CASE tests keep what earlier replies brought: a stored receipt number 57 survives a
    // reply that carries 0. Each such value is bound twice, once for the test and once for the
    // assignment. The tax summary goes by a flag instead, since "[]" is a real value for it.
    const bool ok = run(
        query,
        QStringLiteral("UPDATE etims_queue SET status = ?, message = ?, attempts = ?, next_attempt_at = ?, "
                       "provider_sale_id = ?, "
                       "receipt_no = CASE WHEN ? <> 0 THEN ? ELSE receipt_no END, "
                       "invoice_no = CASE WHEN ? <> 0 THEN ? ELSE invoice_no END, "
                       "serial = CASE WHEN ? <> '' THEN ? ELSE serial END, "
                       "internal_data = CASE WHEN ? <> '' THEN ? ELSE internal_data END, "
                       "signature = CASE WHEN ? <> '' THEN ? ELSE signature END, "
                       "etims_url = CASE WHEN ? <> '' THEN ? ELSE etims_url END, "
                       "offline_url = CASE WHEN ? <> '' THEN ? ELSE offline_url END, "
                       "tax_summary = CASE WHEN ? THEN ? ELSE tax_summary END, "
                       "updated_at = ? WHERE id = ?"),
        {text(status), text(message), attempts, stamp(next), text(providerId), sale.receiptNumber,
         sale.receiptNumber, sale.invoiceNumber, sale.invoiceNumber, text(sale.serialNumber),
         text(sale.serialNumber), text(sale.internalData), text(sale.internalData), text(sale.receiptSignature),
         text(sale.receiptSignature), text(sale.etimsUrl), text(sale.etimsUrl), text(sale.offlineUrl),
         text(sale.offlineUrl), carriesSale ? 1 : 0, text(summary), stamp(now), id});
    // The caller gets no return value. A claimed row then stays as claim() left it and comes due
    // again at the claimed time.
    if (!ok)
        m_lastError = query.lastError().text();
}

// Waiting and accepted rows are excluded, because their document has already gone through. When no
// row qualifies the result is false without a new error text.
bool EtimsQueue::replaceRequest(int id, const QString& traderInvoiceNo, const QByteArray& body,
                                const QDateTime& now)
{
    const QString at = stamp(now);
    QSqlQuery query(m_db);
    // Expressions in an UPDATE see the old values, so the CASE compares the new number with the
    // one stored before, although both are set in the same statement. With the number unchanged, 2
    // sends stay 2; with a new one the count returns to 0.
    if (!run(query,
             QStringLiteral("UPDATE etims_queue SET request_json = ?, status = 'pending', message = '', attempts = 0, "
                            "sends = CASE WHEN trader_invoice_no = ? THEN sends ELSE 0 END, trader_invoice_no = ?, "
                            "next_attempt_at = ?, updated_at = ? WHERE id = ? "
                            "AND status IN ('rejected', 'needs_support', 'pending')"),
             {text(QString::fromUtf8(body)), text(traderInvoiceNo), text(traderInvoiceNo), at, at, id})) {
        m_lastError = query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}

// Touches only rejected and pending rows, so a late refusal cannot overwrite a filed, waiting or
// held document. In that case nothing is written and no error is set.
void EtimsQueue::setRejected(int id, const QString& message, const QDateTime& now)
{
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("UPDATE etims_queue SET status = 'rejected', message = ?, updated_at = ? "
                            "WHERE id = ? AND status IN ('rejected', 'pending')"),
             {text(capped(message)), stamp(now), id}))
        m_lastError = query.lastError().text();
}

// Sends the stored body again under the same number, so sends is kept. Rows without a body are
// refused, since there is nothing to resend. A waiting row is accepted too and goes back to being
// posted instead of polled.
bool EtimsQueue::retryNow(int id, const QDateTime& now)
{
    const QString at = stamp(now);
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("UPDATE etims_queue SET status = 'pending', message = '', attempts = 0, "
                            "next_attempt_at = ?, updated_at = ? WHERE id = ? AND request_json <> '' "
                            "AND status IN ('rejected', 'needs_support', 'pending', 'waiting')"),
             {at, at, id})) {
        m_lastError = query.lastError().text();
        return false;
    }
    return query.numRowsAffected() > 0;
}
