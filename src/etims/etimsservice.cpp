/*
 * Turns stored sales and refunds into rows of the filing queue, runs the sender that posts them to
 * DigiTax, and reads the rows back for receipts, counts and status texts. start() comes first: it
 * prepares the queue table and loads the till and filing settings. A sale is queued by
 * queueWithinSale and announced by saleRecorded, or queued by saleRecorded itself; a refund goes
 * through saleRefunded. The service works on the shop's connection while the sender normally has
 * its own, so the two meet in the queue table. The sender's signals are passed on as changed(),
 * which tells listeners to read the state again.
 */
#include "etims/etimsservice.h"

#include "etims/digitaxtransport.h"
#include "etims/etimssender.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <cmath>

namespace {

// Points to the service constructed last; the destructor clears it only if it still points to that
// object, so an older service going away does not hide a newer one.
EtimsService* g_current = nullptr;

QByteArray compact(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// A second connection to the shop's file for the sender. Its claims and
// outcomes commit without waiting for the disk (synchronous NORMAL, still
// safe in WAL mode): a power cut may forget the last of them, and the row is
// then sent again, which DigiTax answers as a number it holds and the queue
// names as such. The sales on the shop's connection stay fully durable.
QString openSenderConnection(const QSqlDatabase& db, const void* owner)
{
    // A second connection makes sense only for a SQLite file: a second one to :memory: would open
    // a separate, empty database. The empty name returned here makes the constructor run the
    // sender on the shop's connection instead.
    const QString file = db.databaseName();
    if (db.driverName() != QLatin1String("QSQLITE") || file.isEmpty() || file == QLatin1String(":memory:"))
        return {};
    // The owner's address in the name keeps two services alive in one process from replacing each
    // other's connection.
    const QString name = QStringLiteral("etims-sender-%1").arg(reinterpret_cast<quintptr>(owner));
    QSqlDatabase own = QSqlDatabase::addDatabase(db.driverName(), name);
    own.setDatabaseName(file);
    // With two connections on one file, a write can meet the other's lock; SQLite then waits up to
    // five seconds before it reports the database as busy. Qt reads this option when the
    // connection opens, so it is set before open().
    own.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QSqlQuery pragma(own);
    if (!own.open() || !pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        // The query and the handle must let go of the connection before removeDatabase, or Qt
        // still counts it as in use.
        pragma = QSqlQuery();
        own = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return {};
    }
    return name;
}

// These kinds are stored in the rows. The sender and the SQL in queueCreditNotesLeftOut spell the
// same texts out themselves, so a change here must be made there too.
const QString kSale = QStringLiteral("sale");
const QString kCreditNote = QStringLiteral("credit_note");

} // namespace

// The sender's queue is built from m_senderConnection, so that member must be declared before
// m_senderQueue. The connection is already open, hence the false that keeps database() from
// opening it.
EtimsService::EtimsService(QSqlDatabase db, std::function<BusinessSettings()> settings, QObject* parent,
                           IDigitaxTransport* transport)
    : QObject(parent)
    , m_db(db)
    , m_settings(std::move(settings))
    , m_queue(db)
    , m_senderConnection(openSenderConnection(db, this))
    , m_senderQueue(std::make_unique<EtimsQueue>(m_senderConnection.isEmpty()
                                                     ? db
                                                     : QSqlDatabase::database(m_senderConnection, false)))
{
    // m_ownedTransport is set only for a transport made here. applyConfigToTransport and
    // testConnection use it to tell whether key and address are theirs to set; a transport passed
    // in keeps its own.
    if (!transport) {
        m_ownedTransport = new DigitaxHttpTransport(this);
        m_transport = m_ownedTransport;
    } else {
        m_transport = transport;
    }
    m_sender = new EtimsSender(m_senderQueue.get(), m_transport, this);
    m_sender->setCanSend([this] { return isActive(); });
    // The sender calls this during its tick for a sale queued without a body. The mapper it uses
    // reads through the shop's connection, not the sender's.
    m_sender->setBodyBuilder([this](const EtimsQueueRow& row, QString* error) { return buildBody(row, error); });
    connect(m_sender, &EtimsSender::queueChanged, this, &EtimsService::changed);
    connect(m_sender, &EtimsSender::blocked, this, &EtimsService::changed);
    g_current = this;
}

EtimsService::~EtimsService()
{
    if (g_current == this)
        g_current = nullptr;
    // The order matters: the sender holds a plain pointer to its queue, and the queue holds the
    // named connection. Left to QObject's child cleanup, the sender would outlive the queue, since
    // members are destroyed before children.
    delete m_sender;
    m_sender = nullptr;
    m_senderQueue.reset();
    if (!m_senderConnection.isEmpty())
        QSqlDatabase::removeDatabase(m_senderConnection);
}

EtimsService* EtimsService::current()
{
    return g_current;
}

void EtimsService::start()
{
    // The table must exist before setConfig, which may at once search it for missing credit notes,
    // and the till's config must be loaded because invoice numbers take their prefix from it.
    m_queue.initSchema();
    m_terminal = TerminalConfig::load();
    setConfig(EtimsConfig::load());
}

void EtimsService::setConfig(const EtimsConfig& config)
{
    m_config = config;
    applyConfigToTransport();
    if (wouldFile()) {
        queueCreditNotesLeftOut();
        // A tick takes one due row, so by the timer alone a backlog of 20 rows needs about five
        // minutes. The kick below spares the first row the 15-second wait.
        m_sender->start(15000);
        kick();
    } else {
        // This ends the ticks only; a request already sent still has its answer stored when it
        // arrives.
        m_sender->stop();
    }
    emit changed();
}

// Gives the first reason found, and an empty text means filing may run; wouldFile() rests on that,
// so a new reason added here also stops queueing.
QString EtimsService::inactiveReason() const
{
    const BusinessSettings settings = m_settings ? m_settings() : BusinessSettings{};
    if (settings.country != QLatin1String("KE"))
        return tr("KRA eTIMS applies to Kenyan businesses. Set the country to Kenya in Settings > Preferences > "
                  "Business.");
    if (!m_config.enabled)
        return tr("KRA eTIMS is switched off.");
    // Must stand before the plain check for an empty key, or a key that is saved but unreadable
    // would be reported as never entered.
    if (m_config.apiKey.trimmed().isEmpty() && !m_config.keyError.isEmpty())
        return tr("The saved DigiTax API key cannot be read (%1). Filing is stopped until the key store is "
                  "repaired or the key is entered again.")
            .arg(m_config.keyError);
    if (m_config.apiKey.trimmed().isEmpty())
        return tr("Enter your DigiTax API key to start filing.");
    return {};
}

bool EtimsService::wouldFile() const
{
    return inactiveReason().isEmpty();
}

QDateTime EtimsService::now() const
{
    return m_sender->now();
}

// Built anew on each call, so a changed tax setting or invoice prefix takes effect with the next
// body or number.
EtimsMapper EtimsService::mapper() const
{
    const BusinessSettings settings = m_settings ? m_settings() : BusinessSettings{};
    EtimsMapSettings s;
    s.invoicePrefix = EtimsConfig::tillPrefix(m_config.invoicePrefix, m_terminal);
    const QString code = m_config.defaultClassCode.trimmed();
    s.defaultClassCode = code.isEmpty() ? QStringLiteral("99010000") : code;
    s.taxEnabled = settings.taxEnabled;
    s.taxInclusive = settings.taxInclusive;
    // The rate is a fraction and becomes hundredths of a percent: 0.16 gives 1600. Rounding comes
    // before the cast because a product just below the whole number would otherwise lose one.
    s.standardRateBp = static_cast<int>(std::round(settings.taxRate * 10000.0));
    return EtimsMapper(m_db, s);
}

void EtimsService::enqueueSale(int saleId)
{
    const EtimsMapper map = mapper();
    const Digitax::Body body = map.saleBody(saleId);
    const QString number = map.invoiceNumberFor(saleId, false);
    // A sale that cannot be mapped still gets a row, stored as refused with the mapper's reason,
    // so it is not lost from the queue.
    if (body.ok)
        m_queue.enqueue(saleId, kSale, number, compact(body.json), 0, now());
    else
        m_queue.enqueueRejected(saleId, kSale, number, body.error, 0, now());
}

// Stores the sale's number without a body, leaving the mapping to buildBody at sending time. True
// also when there is nothing to file, so a till without eTIMS is not held up; false means the
// queue row could not be written, with the reason in *error.
bool EtimsService::queueWithinSale(int saleId, QString* error)
{
    if (saleId <= 0 || !wouldFile())
        return true;
    if (m_queue.enqueueUnbuilt(saleId, mapper().invoiceNumberFor(saleId, false), now())) {
        m_queuedInSale = saleId;
        return true;
    }
    if (error)
        *error = tr("The sale could not be queued for KRA eTIMS: %1").arg(m_queue.lastError());
    return false;
}

QByteArray EtimsService::buildBody(const EtimsQueueRow& row, QString* error) const
{
    // Uses the number stored in the row, not a fresh one, so a prefix changed since the sale does
    // not alter it. The empty result on failure makes the sender refuse the row with *error.
    const Digitax::Body body = mapper().saleBody(row.saleId, row.traderInvoiceNo);
    if (!body.ok) {
        if (error)
            *error = body.error;
        return {};
    }
    return compact(body.json);
}

void EtimsService::saleRecorded(int saleId)
{
    if (saleId <= 0 || !wouldFile())
        return;
    // After queueWithinSale(41), saleRecorded(41) finds 41 remembered and skips the lookup.
    // Another sale is queued here unless it already has a row, which keeps a repeated call from
    // queueing it twice.
    if (saleId != m_queuedInSale && m_queue.bySale(saleId, kSale).id == 0)
        enqueueSale(saleId);
    emit changed();
    kick();
}

void EtimsService::queueCreditNotesLeftOut()
{
    // A refund stored while the program stopped before queueing its credit
    // note (or while filing was off) has a filed sale and no credit note.
    QSqlQuery query(m_db);
    // The sale's row may have any status, and DISTINCT gives a sale with several refunds once.
    if (!query.exec(QStringLiteral("SELECT DISTINCT r.sale_id FROM refunds r "
                                   "WHERE EXISTS (SELECT 1 FROM etims_queue s WHERE s.sale_id = r.sale_id "
                                   "AND s.kind = 'sale') AND NOT EXISTS (SELECT 1 FROM etims_queue c "
                                   "WHERE c.sale_id = r.sale_id AND c.kind = 'credit_note')"))) {
        qWarning() << "[EtimsService] refunds without a credit note could not be read:" << query.lastError().text();
        return;
    }
    // The ids are gathered first because saleRefunded writes to etims_queue, the table this query
    // reads.
    QList<int> saleIds;
    while (query.next())
        saleIds << query.value(0).toInt();
    for (int saleId : saleIds)
        saleRefunded(saleId);
}

void EtimsService::saleRefunded(int saleId)
{
    if (!wouldFile() || saleId <= 0)
        return;
    const EtimsQueueRow sale = m_queue.bySale(saleId, kSale);
    // A sale that was never queued has nothing to credit at DigiTax.
    if (sale.id == 0)
        return;
    const EtimsMapper map = mapper();
    const QString number = map.invoiceNumberFor(saleId, true);
    const Digitax::Body body = map.creditNoteBody(saleId, number, sale.traderInvoiceNo);
    // The sale's id goes in with the credit note because DigiTax's own id for the sale may not be
    // known yet; the sender looks it up and adds it as sale_id just before posting.
    if (body.ok)
        m_queue.enqueue(saleId, kCreditNote, number, compact(body.json), saleId, now());
    else
        m_queue.enqueueRejected(saleId, kCreditNote, number, body.error, saleId, now());
    emit changed();
    kick();
}

// Worked out from the present prefix, so it differs from the row's number once the prefix has
// changed.
QString EtimsService::retryNumber(const EtimsQueueRow& row) const
{
    return mapper().invoiceNumberFor(row.saleId, row.kind == kCreditNote);
}

// True when DigiTax may already hold the document under the old number and a retry would send it
// under another, which could file it twice. retry() then asks for confirmation.
bool EtimsService::retryRenumbersHeldSale(const EtimsQueueRow& row) const
{
    return row.mayBeHeldFromEarlierSend() && retryNumber(row) != row.traderInvoiceNo;
}

// False means nothing was queued: the row is missing or not refused, the new number was not
// confirmed, the body could not be built, or the queue did not take the change. Check
// retryRenumbersHeldSale first to tell the confirmation case apart.
bool EtimsService::retry(int rowId, bool newNumberConfirmed)
{
    const EtimsQueueRow row = m_queue.byId(rowId);
    if (row.id == 0 || (row.status != QLatin1String("rejected") && row.status != QLatin1String("needs_support")))
        return false;
    if (retryRenumbersHeldSale(row) && !newNumberConfirmed)
        return false;
    const EtimsMapper map = mapper();
    const QString number = retryNumber(row);
    const Digitax::Body body = row.kind == kCreditNote
        ? map.creditNoteBody(row.saleId, number, m_queue.bySale(row.saleId, kSale).traderInvoiceNo)
        : map.saleBody(row.saleId, number);
    if (!body.ok) {
        // The fresh reason replaces the old one, so the user sees what still hinders the invoice
        // now.
        m_queue.setRejected(rowId, body.error, now());
        emit changed();
        return false;
    }
    const bool queued = m_queue.replaceRequest(rowId, number, compact(body.json), now());
    emit changed();
    if (!queued)
        return false;
    kick();
    return true;
}

// Lifts the stop the sender sets when DigiTax refuses the key. setConfig does not lift it, so
// saving a new key alone does not restart sending.
void EtimsService::clearKeyRefusal()
{
    m_sender->unblock();
    emit changed();
    kick();
}

// Gives the id of the refused sale row that keeps a credit note from going out, or 0. With sale
// row 7 rejected and no DigiTax id, its pending note gives 7; if the sale is itself still pending,
// the result is 0, as it may yet be accepted.
int EtimsService::heldBySaleRow(const EtimsQueueRow& row) const
{
    if (row.kind != kCreditNote || (row.status != QLatin1String("pending") && row.status != QLatin1String("waiting")))
        return 0;
    const EtimsQueueRow sale = m_queue.bySale(row.originalSaleId, kSale);
    if (sale.id == 0 || !sale.providerSaleId.isEmpty())
        return 0;
    return (sale.status == QLatin1String("rejected") || sale.status == QLatin1String("needs_support")) ? sale.id : 0;
}

EtimsQueueCounts EtimsService::counts() const
{
    EtimsQueueCounts c;
    // Held notes are stored as pending or waiting but need someone to act, so they move between
    // the totals. With 3 pending, 1 waiting, 1 rejected and 2 held, waiting is 2 and attention is
    // 3.
    const int held = m_queue.countHeldCreditNotes();
    c.waiting = m_queue.count(QStringLiteral("pending")) + m_queue.count(QStringLiteral("waiting")) - held;
    c.attention = m_queue.count(QStringLiteral("rejected")) + m_queue.count(QStringLiteral("needs_support")) + held;
    c.accepted = m_queue.count(QStringLiteral("accepted"));
    return c;
}

bool EtimsService::keyRefused() const
{
    return m_sender->isBlocked();
}

// The text goes away by itself, because the sender tries the claim again on later ticks and clears
// its error once that works.
QString EtimsService::claimProblem() const
{
    if (!m_sender || m_sender->claimError().isEmpty())
        return {};
    const QString reason = WorkClaim::reasonInSentence(m_sender->claimError());
    return tr("This till cannot file with KRA eTIMS: %1.\nNothing is sent until the lock file %2 can be used. "
              "If a folder, or a file of another user account, is in its place (left, for example, by starting "
              "the program with sudo), remove it or give it back to the account the till runs as; filing then "
              "goes on by itself.")
        .arg(reason, m_sender->claimPath());
}

// The first match wins: causes that stop or stall filing come before the row counts, which would
// otherwise hide why the rows are not moving.
QString EtimsService::chipText() const
{
    // Switched on but stopped by an unreadable key: shown, not silent.
    if (m_config.enabled && m_config.apiKey.trimmed().isEmpty() && !m_config.keyError.isEmpty())
        return tr("eTIMS: saved key unreadable");
    if (!wouldFile() || !inactiveReason().isEmpty())
        return {};
    if (keyRefused())
        return tr("eTIMS: API key refused");
    if (!claimProblem().isEmpty())
        return tr("eTIMS: not filing - lock file unusable");
    if (m_sender && m_sender->isServerSilent())
        return tr("eTIMS: filing server not answering");
    const EtimsQueueCounts c = counts();
    if (c.attention > 0)
        return tr("eTIMS: %1 need attention").arg(c.attention);
    if (c.waiting > 0)
        return tr("eTIMS: %1 waiting").arg(c.waiting);
    return {};
}

void EtimsService::kick()
{
    // Runs from the event loop after the caller has returned, and not at all if the service is
    // destroyed first. The state is checked at that moment, since filing may have been switched
    // off in between.
    QTimer::singleShot(0, this, [this] {
        if (isActive())
            m_sender->tick();
    });
}

void EtimsService::applyConfigToTransport()
{
    if (!m_ownedTransport)
        return;
    m_ownedTransport->setApiKey(m_config.apiKey);
    const QString base = m_config.baseUrl.trimmed();
    m_ownedTransport->setBaseUrl(base.isEmpty() ? DigitaxHttpTransport::kDefaultBaseUrl : base);
}

// Tries settings that need not be saved yet. done gets success, a message and the business id,
// which is empty unless the test succeeded.
void EtimsService::testConnection(const EtimsConfig& config,
                                  std::function<void(bool, const QString&, const QString&)> done)
{
    if (config.apiKey.trimmed().isEmpty()) {
        done(false, tr("Enter your DigiTax API key first."), QString());
        return;
    }
    IDigitaxTransport* transport = m_transport;
    DigitaxHttpTransport* temporary = nullptr;
    if (m_ownedTransport) {
        // A transport of its own keeps the tested key and address away from the one that filing
        // uses.
        temporary = new DigitaxHttpTransport(this);
        temporary->setApiKey(config.apiKey);
        const QString base = config.baseUrl.trimmed();
        temporary->setBaseUrl(base.isEmpty() ? DigitaxHttpTransport::kDefaultBaseUrl : base);
        transport = temporary;
    }
    // Null when the transport was passed in, so that one is not deleted. The temporary one is
    // released with deleteLater because its own callback may still be running.
    const QPointer<DigitaxHttpTransport> guard(temporary);
    transport->get(QStringLiteral("/etims-info"), [guard, done](const IDigitaxTransport::Reply& reply) {
        if (guard)
            guard->deleteLater();
        if (reply.status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
            const QJsonObject obj = doc.isObject() ? doc.object() : QJsonObject();
            // Only DigiTax's own answer counts: a portal or proxy page that
            // answers 200 carries neither of these keys.
            if (!obj.contains(QStringLiteral("business_id")) && !obj.contains(QStringLiteral("tax_pin"))) {
                done(false,
                     tr("The answer did not come from DigiTax (it holds no business details). Check the internet "
                        "connection and the API address."),
                     QString());
                return;
            }
            // Missing values come out as empty texts and drop from the message, which then shrinks
            // from "Connected: branch (PIN number)." to "Connected."
            const QString branch = obj.value(QStringLiteral("branch_office_name")).toString();
            const QString pin = obj.value(QStringLiteral("tax_pin")).toString();
            const QString businessId = obj.value(QStringLiteral("business_id")).toString();
            const QString message = tr("Connected%1%2.")
                                        .arg(branch.isEmpty() ? QString() : QStringLiteral(": ") + branch,
                                             pin.isEmpty() ? QString() : QStringLiteral(" (PIN ") + pin + u')');
            done(true, message, businessId);
            return;
        }
        if (reply.status == 401 || reply.status == 403) {
            done(false, tr("DigiTax did not accept this API key."), QString());
            return;
        }
        // Status 0 means no HTTP answer came back at all, unlike the error codes reported below.
        if (reply.status == 0) {
            done(false, tr("Could not reach DigiTax. Check the internet connection."), QString());
            return;
        }
        done(false, tr("DigiTax answered with an error (HTTP %1).").arg(reply.status), QString());
    });
}

TaxInvoiceInfo EtimsService::taxInvoiceInfo(int saleId) const
{
    if (saleId <= 0)
        return {};
    const EtimsQueueRow row = m_queue.bySale(saleId, kSale);
    if (row.id == 0)
        return {};
    TaxInvoiceInfo info;
    const QString title = tr("KRA eTIMS TAX INVOICE");
    if (row.status == QLatin1String("accepted")) {
        info.lines << title;
        if (!row.serial.isEmpty())
            info.lines << tr("CU serial: %1").arg(row.serial);
        // The invoice number is preferred and the receipt number stands in for it; zero counts as
        // not given, so the line may be left out.
        if (row.invoiceNo > 0)
            info.lines << tr("CU invoice no: %1").arg(row.invoiceNo);
        else if (row.receiptNo > 0)
            info.lines << tr("CU invoice no: %1").arg(row.receiptNo);
        info.lines << tr("Invoice: %1").arg(row.traderInvoiceNo);
        if (!row.internalData.isEmpty())
            info.lines << tr("Internal data: %1").arg(row.internalData);
        if (!row.signature.isEmpty())
            info.lines << tr("Signature: %1").arg(row.signature);
        info.qrUrl = !row.etimsUrl.isEmpty() ? row.etimsUrl : row.offlineUrl;
        return info;
    }
    if (row.status == QLatin1String("pending") || row.status == QLatin1String("waiting")) {
        info.lines << title << tr("Invoice: %1").arg(row.traderInvoiceNo)
                   << tr("Being filed with KRA - reprint for the final copy");
        const QString business = m_config.businessId.trimmed();
        // Before acceptance there is no link from DigiTax, so the QR address is formed from the
        // business id and the invoice number. Without a business id the receipt has no QR code.
        if (!business.isEmpty())
            info.qrUrl = Digitax::offlineReceiptUrl(business, row.traderInvoiceNo);
        return info;
    }
    // A refused sale gets no eTIMS block, so its receipt does not claim a filing that has not
    // happened.
    return {};
}
