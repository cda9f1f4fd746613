#include "network/hubsyncagent.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/salerepository.h"
#include "network/requestdeadline.h"
#include "network/syncpayload.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Refusals that the same sale will meet again at once: the sale is set
// aside until the user asks for a sync (it stays waiting in the database).
bool refusedForGood(const QString& code)
{
    static const QSet<QString> codes = {QStringLiteral("validation_error"), QStringLiteral("invalid_request"),
                                        QStringLiteral("product_not_found"), QStringLiteral("insufficient_stock"),
                                        QStringLiteral("insufficient_payment"),
                                        QStringLiteral("totals_differ")};
    return codes.contains(code);
}

bool sameProduct(const Product& a, const Product& b)
{
    return a.name == b.name && a.category == b.category && a.price == b.price && a.costPrice == b.costPrice
           && a.stockQuantity == b.stockQuantity && a.reorderLevel == b.reorderLevel && a.isActive == b.isActive
           && a.taxRateBp == b.taxRateBp;
}

QString errorCodeOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
}

// The reason shown for a refusal: its code, and for a sale the hub prices
// otherwise both totals and VATs.
QString rejectionReason(const QString& code, const QByteArray& body)
{
    if (code != QLatin1String("totals_differ"))
        return code;
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    auto money = [&answer](const char* key) {
        return formatMoney(answer.value(QLatin1String(key)).toInteger(0));
    };
    return QStringLiteral("%1: the hub prices it at %2 with VAT %3, this till charged %4 with VAT %5")
        .arg(code, money("totalCents"), money("taxCents"), money("terminalTotalCents"), money("terminalTaxCents"));
}

// The hub's own word that it no longer knows the token. A 401 without it
// (a Wi-Fi login page or proxy asking for its own sign-in) leaves the
// pairing as it is.
bool isHubRevocation(int status, const QByteArray& body)
{
    return status == 401 && errorCodeOf(body) == QLatin1String("not_paired");
}

// The sync route's own success: 201 (recorded now) or 200 (recorded before)
// with {"ok": true, "saleId": <id>}. Anything else, a login page or proxy
// answering in the hub's place included, leaves the sale waiting.
bool isHubAcceptance(const QNetworkReply* reply, int status, const QByteArray& body)
{
    if (reply->error() != QNetworkReply::NoError || (status != 200 && status != 201))
        return false;
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue saleId = answer.value(QStringLiteral("saleId"));
    return answer.value(QStringLiteral("ok")) == QJsonValue(true) && saleId.isDouble()
           && saleId.toDouble() >= 1 && saleId.toDouble() == double(saleId.toInteger());
}

} // namespace

Product productFromHubJson(const QJsonObject& o)
{
    Product p;
    p.barcode = o.value(QStringLiteral("barcode")).toString();
    p.name = o.value(QStringLiteral("name")).toString();
    p.category = o.value(QStringLiteral("category")).toString();
    p.price = o.value(QStringLiteral("priceCents")).toInteger(0);
    p.costPrice = o.value(QStringLiteral("costPriceCents")).toInteger(0);
    p.stockQuantity = o.value(QStringLiteral("stockQuantity")).toInt(0);
    p.reorderLevel = o.value(QStringLiteral("reorderLevel")).toInt(20);
    p.isActive = o.value(QStringLiteral("isActive")).toBool(true);
    p.taxRateBp = o.value(QStringLiteral("taxRateBp")).toInt(-1);
    p.profitMargin = marginForPrice(p.price, p.costPrice);
    return p;
}

CatalogDiff diffCatalog(const QByteArray& replyBody, const QString& databasePath)
{
    CatalogDiff diff;
    const QJsonObject root = QJsonDocument::fromJson(replyBody).object();
    if (!root.value(QStringLiteral("ok")).toBool())
        return diff;
    const QJsonArray list = root.value(QStringLiteral("products")).toArray();

    static QAtomicInt serial;
    const QString name = QStringLiteral("hubsync-diff-%1").arg(serial.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QHash<QString, Product> local;
            QSet<QString> categories;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT id, barcode, name, category, price, cost_price, profit_margin, "
                                  "stock_quantity, reorder_level, is_active, tax_rate_bp FROM products "
                                  "WHERE barcode IS NOT NULL"));
            while (q.next()) {
                Product p;
                p.id = q.value(0).toInt();
                p.barcode = q.value(1).toString();
                p.name = q.value(2).toString();
                p.category = q.value(3).toString();
                p.price = q.value(4).toLongLong();
                p.costPrice = q.value(5).toLongLong();
                p.profitMargin = q.value(6).toDouble();
                p.stockQuantity = q.value(7).toInt();
                p.reorderLevel = q.value(8).toInt();
                p.isActive = q.value(9).toInt() != 0;
                p.taxRateBp = q.value(10).isNull() ? -1 : q.value(10).toInt();
                local.insert(p.barcode, p);
            }
            QSqlQuery c(db);
            c.exec(QStringLiteral("SELECT name FROM categories"));
            while (c.next())
                categories.insert(c.value(0).toString());

            diff.ok = true;
            for (const QJsonValue& v : list) {
                Product p = productFromHubJson(v.toObject());
                if (p.barcode.isEmpty())
                    continue;
                if (!p.category.isEmpty() && !categories.contains(p.category)) {
                    categories.insert(p.category);
                    diff.newCategories.append(p.category);
                }
                const auto it = local.constFind(p.barcode);
                if (it == local.constEnd()) {
                    diff.added.append(p);
                } else if (!sameProduct(*it, p)) {
                    p.id = it->id;
                    diff.changed.append(p);
                    diff.oldStock.append(it->stockQuantity);
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return diff;
}

HubSyncAgent::HubSyncAgent(Database& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_network(new QNetworkAccessManager(this))
    , m_syncTimer(new QTimer(this))
    , m_diffWatcher(new QFutureWatcher<CatalogDiff>(this))
    , m_deadlineMs(RequestDeadline::kDefaultMs)
    , m_claim(std::make_unique<WorkClaim>(database.databasePath(), QStringLiteral("hub-sync")))
{
    // The token and the sales go to the configured hub only: an answer that
    // points elsewhere (a Wi-Fi login page) is never followed.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_syncTimer->setInterval(kIntervalMs);
    connect(m_syncTimer, &QTimer::timeout, this, &HubSyncAgent::onTimerTick);
    connect(m_diffWatcher, &QFutureWatcher<CatalogDiff>::finished, this, [this] {
        applyDiff(m_diffWatcher->result());
    });
}

HubSyncAgent::~HubSyncAgent()
{
    // The diff reads through a connection of its own; wait for it so the
    // process never ends with that connection open.
    m_diffWatcher->waitForFinished();
    releaseCycle();
}

bool HubSyncAgent::isTimerActive() const
{
    return m_syncTimer->isActive();
}

void HubSyncAgent::setConfig(const TerminalConfig& config)
{
    m_config = config;
    m_revoked = false;
    m_setAside.clear();
    if (isPaired())
        m_syncTimer->start(kIntervalMs);
    else
        m_syncTimer->stop();
}

QUrl HubSyncAgent::hubUrl(const QString& path) const
{
    // The host is one host name or address, never a path or query.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9._:\\-\\[\\]]+$"));
    if (!hostPattern.match(m_config.hubHost).hasMatch())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_config.hubHost, QUrl::StrictMode);
    url.setPort(m_config.hubPort);
    url.setPath(path);
    return url;
}

QString HubSyncAgent::waitingForAnotherCopy()
{
    return QStringLiteral("waiting for another copy of the program on this till");
}

namespace {
// Summaries that tell a fault of this till's or of what the hub sent begin
// so and are shown as they are.
const QLatin1String kToldPrefix("Sync ");
const QLatin1String kSyncStopped("Sync stopped: ");
} // namespace

QString HubSyncAgent::claimFailed(const QString& reason, const QString& lockPath)
{
    const QString where = reason.contains(lockPath) ? QStringLiteral("that path") : lockPath;
    const QString told = WorkClaim::reasonInSentence(reason);
    return kSyncStopped + told
           + QStringLiteral(". Remove what stands at %1 (a folder, or a file of another user account) so the "
                            "program can make its lock file there, then choose File > Sync Now.")
                 .arg(where);
}

QString HubSyncAgent::statusLine(bool ok, const QString& summary)
{
    if (ok)
        return QStringLiteral("Synced: ") + summary;
    if (summary == waitingForAnotherCopy())
        return QStringLiteral("Sync waiting for another copy of the program on this till");
    // Not a hub out of reach: told as it is.
    if (summary.startsWith(kToldPrefix))
        return summary;
    return QStringLiteral("Hub unreachable (%1)").arg(summary);
}

void HubSyncAgent::syncNow()
{
    startCycle(true);
}

void HubSyncAgent::onTimerTick()
{
    startCycle(false);
}

void HubSyncAgent::startCycle(bool retrySetAside)
{
    if (m_busy)
        return;
    if (!isPaired()) {
        emit syncFinished(false, QStringLiteral("not paired to a hub"));
        return;
    }
    if (m_revoked) {
        emit syncFinished(false, QStringLiteral("pair this till with the hub again"));
        return;
    }
    switch (m_claim->take()) {
    case WorkClaim::Outcome::Taken:
        break;
    case WorkClaim::Outcome::HeldElsewhere:
        // Nothing was pushed here: the other copy's cycle is still running.
        emit syncFinished(false, waitingForAnotherCopy());
        return;
    case WorkClaim::Outcome::Failed:
        emit syncFinished(false, claimFailed(m_claim->lastError(), m_claim->lockPath()));
        return;
    }
    m_busy = true;
    m_retrySetAside = retrySetAside;
    m_cycleFailed = false;
    m_accepted = 0;
    m_tried = 0;
    m_notTheHub.clear();
    m_catalogueRefused = false;
    m_catalogueLate = false;
    if (retrySetAside)
        m_setAside.clear();
    emit syncStarted();
    pullCatalog();
}

QNetworkReply* HubSyncAgent::send(const QString& path, const QByteArray* body)
{
    QNetworkRequest request(hubUrl(path));
    request.setRawHeader("Authorization", "Bearer " + m_config.bearerToken.toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = m_network->post(request, *body);
    } else {
        reply = m_network->get(request);
    }
    RequestDeadline::arm(reply, m_deadlineMs);
    return reply;
}

void HubSyncAgent::pullCatalog()
{
    QNetworkReply* reply = send(QStringLiteral("/inventory/products"), nullptr);
    // A reply past the cap (announced or still coming) is dropped before it
    // fills the memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply->isFinished() || (received <= m_catalogueCap && total <= m_catalogueCap))
            return;
        m_catalogueRefused = true;
        reply->abort();
    });
    // A length past the cap is refused as soon as it is announced, also when
    // the body is held back.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (reply->isFinished() || !known || announced <= m_catalogueCap)
            return;
        m_catalogueRefused = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCatalogPulled(reply); });
}

QString HubSyncAgent::catalogueNotInTime()
{
    return QStringLiteral("Sync gave up on the hub's catalogue: it did not come whole in time");
}

QString HubSyncAgent::catalogueTooLarge(qint64 capBytes)
{
    return QStringLiteral("Sync refused the hub's catalogue: its reply passed %1 MB and was not read")
        .arg(QString::number(double(capBytes) / (1024.0 * 1024.0), 'g', 3));
}

void HubSyncAgent::onCatalogPulled(QNetworkReply* reply)
{
    reply->deleteLater();
    // Also a reply that arrived whole before any progress could stop it.
    if (m_catalogueRefused || reply->bytesAvailable() > m_catalogueCap) {
        m_catalogueRefused = true;
        applyDiff(CatalogDiff());
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (isHubRevocation(status, body)) {
        stopForRepairing();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        m_cycleFailed = true;
        // A hub that began its answer and kept it coming past the deadline,
        // not one out of reach.
        m_catalogueLate = status > 0 && RequestDeadline::passed(reply);
        applyDiff(CatalogDiff());
        return;
    }
    // Parsing and comparing a large catalogue runs off the GUI thread; only
    // the products that changed are written, here, in one transaction.
    m_diffWatcher->setFuture(QtConcurrent::run(diffCatalog, body, m_database.databasePath()));
}

void HubSyncAgent::applyDiff(const CatalogDiff& diff)
{
    if (!diff.ok)
        m_cycleFailed = true;
    const int writes = int(diff.added.size() + diff.changed.size());
    if (writes > 0) {
        QSqlDatabase db = m_database.connection();
        ProductRepository* products = m_database.products();
        const bool inTransaction = db.transaction();
        for (const QString& category : diff.newCategories)
            products->ensureCategory(category);
        QSqlQuery price(db);
        price.prepare(QStringLiteral("UPDATE products SET price = ? WHERE id = ?"));
        auto keepHubPrice = [&price](int id, Money value) {
            price.addBindValue(value);
            price.addBindValue(id);
            price.exec();
        };
        // A failed write leaves that product as it was; the pull goes on.
        for (const Product& p : diff.added) {
            if (products->addProduct(p))
                keepHubPrice(products->getProductByBarcode(p.barcode).id, p.price);
        }
        for (qsizetype i = 0; i < diff.changed.size(); ++i) {
            const Product& p = diff.changed.at(i);
            if (!products->updateProduct(p))
                continue;
            // The hub's selling price as sent, never one derived from cost.
            keepHubPrice(p.id, p.price);
            if (p.stockQuantity != diff.oldStock.at(i))
                products->logStockAdjustment(p.id, p.name, diff.oldStock.at(i), p.stockQuantity,
                                             QStringLiteral("Hub catalogue sync"), QStringLiteral("hub-sync"));
        }
        if (inTransaction && !db.commit())
            db.rollback();
        emit catalogUpdated(writes);
    }
    if (!m_busy)
        return;
    pushSaleAt(m_database.sales()->getPendingSyncSaleIds(), 0);
}

void HubSyncAgent::pushSaleAt(const QList<int>& saleIds, int index)
{
    // Sales set aside this run wait for Sync Now.
    while (index < saleIds.size() && !m_retrySetAside && m_setAside.contains(saleIds.at(index)))
        ++index;
    if (index >= saleIds.size()) {
        finishCycle();
        return;
    }
    const int saleId = saleIds.at(index);
    // Priced under this till's own terms, read as the sale goes out.
    const SettingsManager terms(m_database.connection());
    const QByteArray body =
        QJsonDocument(salesSyncPayloadFor(m_database, saleId, terms.settings())).toJson(QJsonDocument::Compact);
    ++m_tried;
    QNetworkReply* reply = send(QStringLiteral("/sales/sync"), &body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, saleIds, index, saleId] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        if (isHubAcceptance(reply, status, answer)) {
            m_database.sales()->markSynced(saleId, QDateTime::currentDateTimeUtc());
            ++m_accepted;
            pushSaleAt(saleIds, index + 1);
            return;
        }
        if (isHubRevocation(status, answer)) {
            stopForRepairing();
            return;
        }
        m_cycleFailed = true;
        const QString code = errorCodeOf(answer).left(100);
        // Every refusal of the hub's names its error code; a status without
        // one came from something else in the hub's place.
        if (RequestDeadline::passed(reply))
            m_notTheHub = QStringLiteral("the hub did not answer in time");
        else if (status > 0 && !RequestDeadline::answered(reply))
            m_notTheHub = QStringLiteral("the answer was cut off (HTTP %1)").arg(status);
        else if (status > 0 && (code.isEmpty() || status < 400))
            m_notTheHub = QStringLiteral("not the hub's answer (HTTP %1)").arg(status);
        if (!code.isEmpty() && code != QLatin1String("rate_limited")) {
            if (refusedForGood(code))
                m_setAside.insert(saleId);
            emit salePushRejected(saleId, rejectionReason(code, answer));
        }
        pushSaleAt(saleIds, index + 1);
    });
}

void HubSyncAgent::releaseCycle()
{
    m_claim->release();
}

void HubSyncAgent::finishCycle()
{
    m_busy = false;
    releaseCycle();
    if (m_cycleFailed) {
        QString summary = QStringLiteral("pushed %1 of %2").arg(QString::number(m_accepted), QString::number(m_tried));
        if (m_catalogueRefused)
            summary = catalogueTooLarge(m_catalogueCap) + QStringLiteral("; ") + summary;
        else if (m_catalogueLate)
            summary = catalogueNotInTime() + QStringLiteral("; ") + summary;
        if (!m_notTheHub.isEmpty())
            summary += QStringLiteral(": ") + m_notTheHub;
        emit syncFinished(false, summary);
        return;
    }
    emit syncFinished(true, m_tried == 0 ? QStringLiteral("synced")
                                         : QStringLiteral("pushed %1 sale(s)").arg(m_tried));
}

void HubSyncAgent::stopForRepairing()
{
    // One notice; no request goes out again until the till is paired anew.
    m_syncTimer->stop();
    m_busy = false;
    releaseCycle();
    const bool first = !m_revoked;
    m_revoked = true;
    if (first)
        emit pairingRevoked();
    emit syncFinished(false, QStringLiteral("pair this till with the hub again"));
}
