/*
 * Serves the till's HTTP API: a device trades the PIN for a token on /pair, and the scan,
 * inventory and terminals routes then accept that token. listen() sets the routes up and puts a
 * connection-capping listener under the HTTP server; a handler then checks its request step by
 * step and returns JSON at the first refusal. The PIN and the paired devices live in the server
 * object under g_tokenMutex, while wrong-PIN counts and rate limiters are process-wide and survive
 * it. The two mutexes are taken one after the other, never nested, and signals go out with neither
 * held.
 */
#include "network/posapiserver.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "network/cappedtcpserver.h"
#include "network/ratelimiter.h"
#include "selling/barcodescan.h"
#include "selling/checkoutservice.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

using Status = QHttpServerResponder::StatusCode;

// One address's wrong-PIN record, stored in g_pairAttemptsByIp under its addressKey(). It holds
// two separate counts: one leads to this address's own lockout, the other remembers its part of
// the till-wide window. A right PIN or regeneratePin() removes it.
struct PairAttemptState
{
    // Counts up to kLockAfterFailures and returns to 0 when the lockout starts. Time alone does
    // not lower it: four wrong PINs today and one tomorrow still make five.
    int failedAttempts = 0;
    QDateTime lockedUntil; // UTC; invalid while never locked
    // This address's wrong PINs in the till-wide window that started then;
    // a right PIN takes them back, as the address knew the PIN after all.
    QDateTime tillWindowStart;
    // Means something only together with tillWindowStart; a count from an older window is treated
    // as 0.
    int tillWindowFailures = 0;
    QDateTime lastWrongAt; // UTC; the address's latest wrong PIN
};

// The address other than `caller` that spent the most of the till's share
// of wrong PINs now in force, with a wrong PIN within the last lock period:
// the device that holds pairing up for the caller. Of equals, the one whose
// wrong PIN came last, then the lower address, so the answer never hangs on
// the table's order. Empty when the other addresses together spent no more
// of it than the caller did: its own wrong PINs hold it up, and it is told
// of no device that merely mistyped. Called with g_pairAttemptMutex held.
QString recentGuesserOtherThan(const QHash<QString, PairAttemptState>& attempts, const QString& caller,
                               const QDateTime& now, int withinSeconds)
{
    // Windows only move on: the latest one any address counted in is the
    // one in force.
    QDateTime window;
    // A first pass finds the window, because the counts of two addresses compare only when they
    // belong to the same one.
    for (const PairAttemptState& state : attempts)
        if (state.tillWindowStart.isValid() && (!window.isValid() || state.tillWindowStart > window))
            window = state.tillWindowStart;
    // What an address spent in the window in force. A record left over from an earlier window
    // gives 0, so old guesses blame nobody.
    const auto spent = [&window](const PairAttemptState& state) {
        return state.tillWindowStart == window ? state.tillWindowFailures : 0;
    };
    const auto own = attempts.constFind(caller);
    // A caller without a record has sent no wrong PIN that is still remembered, so it counts as
    // having spent nothing.
    const int callerSpent = own == attempts.cend() ? 0 : spent(*own);
    QString guesser;
    QDateTime guesserAt;
    int guesserSpent = 0;
    int othersSpent = 0;
    for (auto it = attempts.cbegin(); it != attempts.cend(); ++it) {
        const QDateTime at = it->lastWrongAt;
        const int itSpent = spent(*it);
        // Skips the caller, addresses without a wrong PIN, those whose last one is withinSeconds
        // old or older, and those that spent nothing in this window. What is skipped here is
        // missing from othersSpent too.
        if (it.key() == caller || !at.isValid() || at.secsTo(now) >= withinSeconds || itSpent == 0)
            continue;
        othersSpent += itSpent;
        // Larger share first, then the later wrong PIN, then the lower key as text. The last test
        // makes the order total, so walking the hash in another order gives the same guesser.
        const bool ahead = guesser.isEmpty() || itSpent > guesserSpent
                           || (itSpent == guesserSpent && (at > guesserAt || (at == guesserAt && it.key() < guesser)));
        if (ahead) {
            guesser = it.key();
            guesserAt = at;
            guesserSpent = itSpent;
        }
    }
    // With a share of 5: if the caller spent 1 and two others 3 and 1, then 4 > 1 and the one with
    // 3 is named. If the caller spent 3 and another 2, then 2 > 3 fails and the result is empty.
    return othersSpent > callerSpent ? guesser : QString();
}

// Process-wide tables: they outlive any one server object.
QMutex g_tokenMutex;
// Guards the table and the counter below, and the till-wide limiter wherever it is used here. It
// is not recursive, so code holding it must not call regeneratePin() or replacePinAfterFailures(),
// which lock it themselves.
QMutex g_pairAttemptMutex;
QHash<QString, PairAttemptState> g_pairAttemptsByIp;
// Wrong PINs from every address since the PIN was last replaced.
int g_pairFailuresSinceNewPin = 0;

// The key of the till as a whole in the till-wide wrong-PIN limiter.
const QString kWholeTill = QStringLiteral("*");

// 36 characters; generateToken() draws an index below 36, so a change of length here needs the
// same change there.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// 32 draws from 36 characters give about 165 bits, so two devices getting the same token is not a
// practical concern.
constexpr int kTokenLength = 32;
// Serves twice: as the wrong PINs one address may send before its lockout and as the till's share
// per window.
constexpr int kLockAfterFailures = 5;
// The lockout length, the till-wide window and the age at which recentGuesserOtherThan() stops
// naming a device. wrongPinsElsewhereText() promises "within a minute", so that text has to change
// along with this value.
constexpr int kLockSeconds = 60;
// Counted in UTF-16 units after trimming, as QString::size() does; exactly 200 is still accepted.
constexpr int kMaxTerminalName = 200;
// In cents, so the highest price or cost accepted is 100,000,000.00.
constexpr qint64 kMaxAmount = 10000000000LL;
// Fits a 32-bit int, which is what makes the int() casts in handleProductCreate() lossless.
constexpr qint64 kMaxCount = 10000000;

// Bytes one connection may send before a reply goes out: a body at the cap
// plus room for the request line and headers. Past it the connection gets
// the 413 reply and is closed, so a huge body is never buffered whole.
constexpr qint64 kConnectionCap = PosApiServer::kMaxBodyBytes + 64 * 1024;

// Gives the bytes of a JSON body for the reply that listen() composes by hand, where no
// QHttpServerResponse does it.
QByteArray errorBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QHttpServerResponse jsonReply(const QJsonObject& object, Status status)
{
    return QHttpServerResponse(object, status);
}

// The common shape of a refusal. `ok` and `error` are inserted last, so an entry of the same name
// in `extra` is overwritten and cannot turn an error into a success.
QHttpServerResponse errorReply(const QString& code, Status status, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("ok"), false);
    extra.insert(QStringLiteral("error"), code);
    return jsonReply(extra, status);
}

// Shared by the reply sent at the connection cap and the one a handler returns, so a client reads
// the same body whichever limit it hit.
QJsonObject payloadTooLargeObject()
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("payload_too_large")}};
}

// Equal length and every character equal; visits every character.
bool pinMatches(const QString& given, const QString& pin)
{
    // A request without a `pin` arrives here as an empty string; it must fail even if the stored
    // PIN were empty too.
    if (given.isEmpty() || pin.isEmpty())
        return false;
    const qsizetype n = qMax(given.size(), pin.size());
    // A length difference decides the result from the start: "12345" against "123456" begins with
    // diff 1, and nothing in the loop can clear a bit again.
    ushort diff = given.size() == pin.size() ? 0 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        const ushort a = i < given.size() ? given.at(i).unicode() : 0;
        const ushort b = i < pin.size() ? pin.at(i).unicode() : 0;
        // Differences are gathered with OR instead of returning early, so the running time does
        // not tell how many leading digits were right.
        diff |= ushort(a ^ b);
    }
    return diff == 0;
}

// Limits the body alone, while kConnectionCap leaves 64 KiB more for the headers; a body slightly
// too large therefore gets as far as a handler and is refused there. Exactly kMaxBodyBytes passes.
bool bodyTooLarge(const QHttpServerRequest& request)
{
    return request.body().size() > PosApiServer::kMaxBodyBytes;
}

// A whole number within 64 bits, or `fallback`.
qint64 wholeNumber(const QJsonValue& value, qint64 fallback)
{
    // A number sent as text, such as "12", gives the fallback, and so does a missing field.
    // toInteger() does the same for a fraction like 12.5, so nothing is rounded.
    if (!value.isDouble())
        return fallback;
    return value.toInteger(fallback);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared replies and body reading

bool parseJsonBody(const QHttpServerRequest& request, QJsonObject* out)
{
    const QByteArray body = request.body();
    // No body counts as an empty object, so the caller's own field checks answer and name the
    // field that is wanting.
    if (body.isEmpty()) {
        *out = QJsonObject();
        return true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON that is an array or a bare value is refused as well, since the handlers look
    // fields up by name. `out` stays as it was on failure.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

QHttpServerResponse invalidJsonResponse()
{
    return errorReply(QStringLiteral("invalid_request"), Status::BadRequest);
}

QHttpServerResponse rateLimitedResponse()
{
    return errorReply(QStringLiteral("rate_limited"), Status::TooManyRequests);
}

QHttpServerResponse validationErrorResponse(const QString& field)
{
    return errorReply(QStringLiteral("validation_error"), Status::BadRequest, {{QStringLiteral("field"), field}});
}

QHttpServerResponse payloadTooLargeResponse()
{
    return jsonReply(payloadTooLargeObject(), Status::PayloadTooLarge);
}

// The short form for scan replies. productDetailJson() is the full form, which also carries the
// cost price and stock and is used by the catalogue and by product creation.
QJsonObject productJson(const Product& product)
{
    return {{QStringLiteral("name"), product.name},
            {QStringLiteral("priceCents"), product.price},
            {QStringLiteral("priceFormatted"), formatMoney(product.price)}};
}

QJsonObject productDetailJson(const Product& product)
{
    return {{QStringLiteral("id"), product.id},
            {QStringLiteral("barcode"), product.barcode},
            {QStringLiteral("name"), product.name},
            {QStringLiteral("category"), product.category},
            {QStringLiteral("priceCents"), product.price},
            {QStringLiteral("priceFormatted"), formatMoney(product.price)},
            {QStringLiteral("costPriceCents"), product.costPrice},
            {QStringLiteral("stockQuantity"), product.stockQuantity},
            {QStringLiteral("reorderLevel"), product.reorderLevel},
            {QStringLiteral("isActive"), product.isActive},
            {QStringLiteral("taxRateBp"), product.taxRateBp}};
}

// IF NOT EXISTS lets each new server run this against a database that already has the table. The
// timestamp comes from SQLite's default, which is in UTC.
bool ensureDeviceActivityLog(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS device_activity_log ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "terminal_id TEXT NOT NULL, "
                                 "terminal_name TEXT NOT NULL, "
                                 "address TEXT NOT NULL, "
                                 "action TEXT NOT NULL, "
                                 "details TEXT, "
                                 "timestamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"));
}

// ---------------------------------------------------------------------------
// Server object

RateLimiter& PosApiServer::tillWidePinLimiter()
{
    // Wrong PINs of all addresses together: as many a minute as one address
    // may send before its lockout, so guesses spread over many addresses
    // check no more PINs than one address could.
    static RateLimiter limiter(kLockAfterFailures, kLockSeconds);
    // One limiter for the whole process, so a new server object does not start a fresh share. The
    // callers here hold g_pairAttemptMutex around it, which keeps its window in step with the
    // per-address counts.
    return limiter;
}

// 120 scans per address in 60 seconds. Like the limiters below it is a function-local static:
// created on first use and shared by every server object in the process.
RateLimiter& PosApiServer::scanLimiter()
{
    static RateLimiter limiter(120, 60);
    return limiter;
}

RateLimiter& PosApiServer::productWriteLimiter()
{
    static RateLimiter limiter(30, 60);
    return limiter;
}

RateLimiter& PosApiServer::catalogReadLimiter()
{
    static RateLimiter limiter(60, 60);
    return limiter;
}

RateLimiter& PosApiServer::syncLimiter()
{
    static RateLimiter limiter(20, 60);
    return limiter;
}

// Each server starts with a PIN of its own and no paired devices, so devices paired with an
// earlier server object must pair again.
PosApiServer::PosApiServer(Database& database, InventoryManager& inventory, CartService& carts,
                           SettingsManager& settings, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_inventory(inventory)
    , m_carts(carts)
    , m_settings(settings)
    , m_pin(generatePin())
{
    OperatorContext context;
    context.userName = QStringLiteral("mobile-sync");
    context.displayName = QStringLiteral("Mobile Sync");
    // The sync checkout acts for the device whose sale it records.
    context.log = [this](const QString& action, const QString& details) {
        // m_syncActor is read when the action is logged, not when this lambda is made, so it has
        // to be set to the right device before the checkout runs.
        logDeviceAction(m_syncActor, action, details);
    };
    m_syncCheckout = std::make_unique<CheckoutService>(m_database, &m_inventory, nullptr, context);
    m_syncCheckout->accountsKeptElsewhere = true;
    // Must come before the first logDeviceAction(): its insert ignores errors, so without the
    // table the log rows would be lost silently.
    ensureDeviceActivityLog(m_database.connection());
    // Wrong PINs counted against an earlier server's PIN say nothing of
    // this one's; the per-address lockouts and the till-wide window carry
    // over.
    QMutexLocker lock(&g_pairAttemptMutex);
    g_pairFailuresSinceNewPin = 0;
}

// Defined here because destroying the owned CheckoutService needs its complete type, which this
// file includes.
PosApiServer::~PosApiServer() = default;

QString PosApiServer::generatePin()
{
    // Draws 0 to 999999 from the system's secure generator and pads to six digits, so 42 becomes
    // "000042" and every PIN has the same length.
    const quint32 value = QRandomGenerator::system()->bounded(1000000u);
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}

// bounded(36u) gives 0 to 35, which covers the alphabet and never reaches the string's closing
// zero byte.
QString PosApiServer::generateToken()
{
    QString token;
    token.reserve(kTokenLength);
    for (int i = 0; i < kTokenLength; ++i)
        token.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(36u)]));
    return token;
}

QString PosApiServer::generateTerminalId()
{
    quint8 bytes[16];
    // Four 32-bit draws fill all 16 bytes; the next two lines then overwrite the six bits that the
    // UUID format fixes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes), 4);
    // The low half of the byte stays random: 0xAB becomes 0x0B and then 0x4B, which prints as a
    // leading 4 in the third group.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    const QUuid uuid = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
    return uuid.toString(QUuid::WithoutBraces);
}

// A socket may report an IPv4 peer as an IPv6 address with the IPv4 one mapped into it. Both forms
// give the same text here, so one device cannot hold two lockout records or two rate allowances.
QString PosApiServer::addressKey(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    return address.toString();
}

// May hold several entries on a till with more than one network interface, and is empty when it
// has only loopback or IPv6.
QStringList PosApiServer::lanAddresses()
{
    QStringList out;
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : all) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            out.append(a.toString());
    }
    return out;
}

bool PosApiServer::listen(quint16 port)
{
    // A server that is already set up is not bound again: a second call ignores `port` and only
    // reports the current state.
    if (m_http)
        return isListening();
    m_requestedPort = port;
    m_http = new QHttpServer(this);
    setupRoutes();
    ConnectionLimits limits = m_connectionLimits;
    // Set after copying m_connectionLimits, so the byte cap holds whatever those limits say.
    limits.maxRequestBytes = kConnectionCap;
    const QByteArray body = errorBody(payloadTooLargeObject());
    // A complete HTTP reply prepared in advance, for a connection cut off before a request reaches
    // any handler. Content-Length is taken from the body in bytes, so the two cannot drift apart.
    const QByteArray tooLarge = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto* listener = new CappedTcpServer(limits, tooLarge, this);
    if (!listener->listen(QHostAddress::Any, port)) {
        delete listener;
        delete m_http;
        // Back to null so that a later listen() tries afresh; otherwise the check at the top would
        // take the failed attempt for a finished setup.
        m_http = nullptr;
        m_listenFailed = true;
        return false;
    }
    // bind() wants a server that is already listening, hence the order. It also makes the HTTP
    // server the listener's owner in place of this object.
    m_http->bind(listener);
    m_listener = listener;
    // Asked of the socket, because a requested port of 0 lets the system choose one.
    m_port = listener->serverPort();
    m_listenFailed = false;
    return true;
}

bool PosApiServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

// The two /inventory/products routes differ only in method. No check is shared at this level: each
// handler applies its own token, size and rate checks, so a new route must do so as well.
void PosApiServer::setupRoutes()
{
    using Method = QHttpServerRequest::Method;
    m_http->route(QStringLiteral("/health"), Method::Get,
                  [this](const QHttpServerRequest& r) { return handleHealth(r); });
    m_http->route(QStringLiteral("/pair"), Method::Post,
                  [this](const QHttpServerRequest& r) { return handlePair(r); });
    m_http->route(QStringLiteral("/scan"), Method::Post,
                  [this](const QHttpServerRequest& r) { return handleScan(r); });
    m_http->route(QStringLiteral("/inventory/categories"), Method::Get,
                  [this](const QHttpServerRequest& r) { return handleCategories(r); });
    m_http->route(QStringLiteral("/inventory/products"), Method::Post,
                  [this](const QHttpServerRequest& r) { return handleProductCreate(r); });
    m_http->route(QStringLiteral("/inventory/products"), Method::Get,
                  [this](const QHttpServerRequest& r) { return handleProductList(r); });
    m_http->route(QStringLiteral("/terminals"), Method::Get,
                  [this](const QHttpServerRequest& r) { return handleTerminals(r); });
    m_http->route(QStringLiteral("/sales/sync"), Method::Post,
                  [this](const QHttpServerRequest& r) { return handleSalesSync(r); });
}

namespace {

// The token of an "Authorization: Bearer <token>" header, unchanged.
std::optional<QString> bearerToken(const QHttpServerRequest& request)
{
    const QString header = QString::fromUtf8(request.value(QByteArrayLiteral("Authorization")));
    static const QString prefix = QStringLiteral("Bearer ");
    // The match is exact, including case and the single space. "Bearer " with nothing after it
    // yields an empty token, which equals no generated one.
    if (!header.startsWith(prefix))
        return std::nullopt;
    return header.mid(prefix.size());
}

} // namespace

// More than a test: through pairedDeviceFor() a valid token also marks the caller's address with
// the listener.
bool PosApiServer::isAuthorized(const QHttpServerRequest& request) const
{
    return pairedDeviceFor(request).has_value();
}

std::optional<PosApiServer::PairedDevice> PosApiServer::pairedDeviceFor(const QHttpServerRequest& request) const
{
    const std::optional<QString> token = bearerToken(request);
    if (!token)
        return std::nullopt;
    std::optional<PairedDevice> device;
    {
        QMutexLocker lock(&g_tokenMutex);
        const auto it = m_devices.constFind(*token);
        if (it == m_devices.constEnd())
            return std::nullopt;
        // Copied out under the lock, so the caller can go on using the device even if
        // regeneratePin() empties the table meanwhile.
        device = *it;
    }
    // Repeated on each request with a valid token, so a device whose address changes is marked
    // under the new one without pairing again.
    if (m_listener)
        m_listener->trustAddress(addressKey(request.remoteAddress()));
    return device;
}

// Empty means the request may go on; otherwise it holds the finished 401 reply, which the handler
// returns as it is.
std::optional<QHttpServerResponse> PosApiServer::requireAuthorized(const QHttpServerRequest& request) const
{
    if (isAuthorized(request))
        return std::nullopt;
    return errorReply(QStringLiteral("not_paired"), Status::Unauthorized);
}

// The address is filled in even when the token matches no device; the ID and name then stay unset.
PosApiServer::DeviceActor PosApiServer::actorFor(const QHttpServerRequest& request) const
{
    DeviceActor actor;
    actor.address = addressKey(request.remoteAddress());
    if (const auto device = pairedDeviceFor(request)) {
        actor.terminalId = device->terminalId;
        actor.terminalName = device->terminalName;
    }
    return actor;
}

void PosApiServer::logDeviceAction(const DeviceActor& actor, const QString& action, const QString& details)
{
    // A lost log row never stops the action it describes.
    QSqlQuery q(m_database.connection());
    // Values are bound instead of pasted into the SQL, since names and details contain text that a
    // device sent.
    q.prepare(QStringLiteral("INSERT INTO device_activity_log (terminal_id, terminal_name, address, action, details) "
                             "VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(actor.terminalId);
    q.addBindValue(actor.terminalName);
    q.addBindValue(actor.address);
    q.addBindValue(action);
    q.addBindValue(details);
    q.exec();
}

QString PosApiServer::wrongPinsElsewhereText(const QString& address)
{
    return QStringLiteral("Wrong PINs keep arriving from another device (%1). While they do, the till checks no "
                          "PIN, not even a right one, so pairing waits until they stop. Stop that device (perhaps a "
                          "phone app retrying an old PIN) or take it off the network; pairing works again within a "
                          "minute of the last wrong PIN.")
        .arg(address);
}

// The full reset: new PIN, all tokens revoked, marked addresses forgotten and every lockout and
// count cleared. replacePinAfterFailures() changes the PIN alone.
void PosApiServer::regeneratePin()
{
    const QString pin = generatePin();
    {
        // The PIN and the device table change under one lock, so no reader sees the new PIN beside
        // the old devices.
        QMutexLocker lock(&g_tokenMutex);
        m_pin = pin;
        m_devices.clear();
    }
    if (m_listener)
        m_listener->forgetTrustedAddresses();
    {
        QMutexLocker lock(&g_pairAttemptMutex);
        g_pairAttemptsByIp.clear();
        g_pairFailuresSinceNewPin = 0;
        tillWidePinLimiter().clear();
    }
    // Emitted after the locks are released: a directly connected slot may call back into the
    // server, and the mutexes would deadlock if taken twice by one thread.
    emit pinRegenerated(pin);
}

void PosApiServer::replacePinAfterFailures()
{
    // Too many wrong PINs from all addresses together: a fresh PIN stops a
    // guesser spread over many addresses. Paired devices keep their tokens,
    // and every lockout and count stays: a new PIN frees no guesses.
    const QString pin = generatePin();
    {
        QMutexLocker lock(&g_tokenMutex);
        m_pin = pin;
    }
    {
        QMutexLocker lock(&g_pairAttemptMutex);
        g_pairFailuresSinceNewPin = 0;
    }
    // Listeners that only show the PIN need just the first signal; the second tells in addition
    // that wrong PINs caused the change.
    emit pinRegenerated(pin);
    emit pinReplacedAfterFailures(pin);
}

// ---------------------------------------------------------------------------
// Routes

QHttpServerResponse PosApiServer::handleHealth(const QHttpServerRequest&)
{
    return jsonReply({{QStringLiteral("ok"), true}, {QStringLiteral("app"), QStringLiteral("QuorvanePOS")}},
                     Status::Ok);
}

// Runs in a fixed order: lockout, till-wide share, body, PIN, then name. The first two come before
// the body is looked at, so a locked-out address learns nothing about its PIN. An oversized or
// malformed body costs no attempt, but valid JSON without a `pin` counts as a wrong one.
QHttpServerResponse PosApiServer::handlePair(const QHttpServerRequest& request)
{
    const QString key = addressKey(request.remoteAddress());
    const QDateTime now = ApiClock::now();
    bool tillShareLeft = false;
    QString heldBy;
    {
        QMutexLocker lock(&g_pairAttemptMutex);
        const auto it = g_pairAttemptsByIp.constFind(key);
        if (it != g_pairAttemptsByIp.constEnd() && it->lockedUntil.isValid() && it->lockedUntil > now)
            return errorReply(QStringLiteral("too_many_attempts"), Status::TooManyRequests);
        // The till's share of wrong PINs is spent: no PIN is checked, not
        // even a right one, until its window ends. When another device spent
        // it, waiting a minute mends nothing while it goes on: the caller is
        // told which address it is.
        if (!tillWidePinLimiter().hasRoomAt(kWholeTill, now))
            heldBy = recentGuesserOtherThan(g_pairAttemptsByIp, key, now, kLockSeconds);
        else
            tillShareLeft = true;
    }
    // Handled after the lock is released, because the signal may run slots that call back into the
    // server.
    if (!tillShareLeft) {
        if (heldBy.isEmpty())
            return errorReply(QStringLiteral("too_many_attempts"), Status::TooManyRequests);
        emit pairingHeldByWrongPins(heldBy);
        return errorReply(QStringLiteral("too_many_attempts"), Status::TooManyRequests,
                          {{QStringLiteral("from"), heldBy},
                           {QStringLiteral("message"), wrongPinsElsewhereText(heldBy)}});
    }
    if (bodyTooLarge(request))
        return payloadTooLargeResponse();
    QJsonObject body;
    if (!parseJsonBody(request, &body))
        return invalidJsonResponse();

    const QString given = body.value(QStringLiteral("pin")).toString();
    bool matches = false;
    {
        QMutexLocker lock(&g_tokenMutex);
        matches = pinMatches(given, m_pin);
    }
    if (!matches) {
        bool budgetSpent = false;
        {
            QMutexLocker lock(&g_pairAttemptMutex);
            // Creates the record on an address's first wrong PIN. The reference is good only while
            // the lock is held, as the table may change after that.
            PairAttemptState& state = g_pairAttemptsByIp[key];
            state.lastWrongAt = now;
            state.failedAttempts += 1;
            // The fifth wrong PIN sets the lockout to 60 seconds from now and the count to 0, so
            // once it ends the address again has five tries. This fifth reply still says
            // invalid_pin; the next request gets too_many_attempts.
            if (state.failedAttempts >= kLockAfterFailures) {
                state.lockedUntil = now.addSecs(kLockSeconds);
                state.failedAttempts = 0;
            }
            // Counts the failure for the whole till and returns the start of the window it fell
            // in, which the record keeps so that takeBack() can name that window later.
            const QDateTime window = tillWidePinLimiter().countAt(kWholeTill, now);
            // A new window has begun since this address's last wrong PIN, so its part starts from
            // 0 before this one is added.
            if (state.tillWindowStart != window) {
                state.tillWindowStart = window;
                state.tillWindowFailures = 0;
            }
            ++state.tillWindowFailures;
            // Raised on each wrong PIN, whatever its address. Windows do not reset it; only a new
            // PIN or a new server does.
            budgetSpent = ++g_pairFailuresSinceNewPin >= kPairFailureBudget;
        }
        // Outside the block above, since replacePinAfterFailures() locks g_pairAttemptMutex
        // itself.
        if (budgetSpent) {
            replacePinAfterFailures();
            // The address that spent the budget stays locked out a while.
            QMutexLocker lock(&g_pairAttemptMutex);
            // Looked up by key again: the lock was released in between, so the earlier reference
            // may no longer be valid.
            g_pairAttemptsByIp[key].lockedUntil = now.addSecs(kLockSeconds);
        }
        return errorReply(QStringLiteral("invalid_pin"), Status::Unauthorized);
    }
    {
        QMutexLocker lock(&g_pairAttemptMutex);
        const auto it = g_pairAttemptsByIp.constFind(key);
        if (it != g_pairAttemptsByIp.constEnd()) {
            // Someone who mistyped twice and then got it right gives two wrong PINs back to the
            // till's share. The stored window start says which window they belong to. The count
            // towards the PIN's replacement is not lowered.
            tillWidePinLimiter().takeBack(kWholeTill, it->tillWindowStart, it->tillWindowFailures);
            // Also drops the failed attempts, so the address starts from 0. This happens before
            // the name check, so a right PIN with too long a name clears the record though it
            // pairs nothing.
            g_pairAttemptsByIp.erase(it);
        }
    }

    QString name = body.value(QStringLiteral("terminalName")).toString().trimmed();
    if (name.size() > kMaxTerminalName)
        return validationErrorResponse(QStringLiteral("terminalName"));
    if (name.isEmpty())
        name = QStringLiteral("Unnamed Device");

    const QString token = generateToken();
    const QString terminalId = generateTerminalId();
    {
        QMutexLocker lock(&g_tokenMutex);
        // Each pairing adds an entry under a new token; a device that pairs twice is listed twice,
        // and both tokens work until regeneratePin().
        m_devices.insert(token, PairedDevice{terminalId, name, now});
    }
    if (m_listener)
        m_listener->trustAddress(key);
    emit devicePaired();
    return jsonReply({{QStringLiteral("ok"), true},
                      {QStringLiteral("token"), token},
                      {QStringLiteral("terminalId"), terminalId}},
                     Status::Ok);
}

QHttpServerResponse PosApiServer::handleScan(const QHttpServerRequest& request)
{
    if (bodyTooLarge(request))
        return payloadTooLargeResponse();
    // Comes before the rate limiter, so requests without a valid token use up none of the
    // address's allowance.
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    if (!scanLimiter().allow(addressKey(request.remoteAddress())))
        return rateLimitedResponse();
    QJsonObject body;
    if (!parseJsonBody(request, &body))
        return invalidJsonResponse();

    const QString barcode = body.value(QStringLiteral("barcode")).toString();
    // A code of blanks is as empty as no code.
    if (barcode.trimmed().isEmpty())
        return validationErrorResponse(QStringLiteral("barcode"));

    // Gets the barcode as it was sent; the trimmed copy above served only to detect blanks.
    const BarcodeAddResult result = addBarcodeToCart(barcode, m_database, m_inventory, m_carts);
    switch (result.status) {
    case BarcodeAddResult::Added:
        return jsonReply({{QStringLiteral("ok"), true},
                          {QStringLiteral("merged"), result.merged},
                          {QStringLiteral("product"), productJson(result.product)}},
                         Status::Ok);
    case BarcodeAddResult::UnknownBarcode:
        return errorReply(QStringLiteral("not_found"), Status::NotFound);
    case BarcodeAddResult::OutOfStock:
        return errorReply(QStringLiteral("out_of_stock"), Status::Conflict,
                          {{QStringLiteral("product"), productJson(result.product)}});
    // Leaves a log row with the raw status, so a result this switch does not know can be traced
    // afterwards.
    default:
        logDeviceAction(actorFor(request), QStringLiteral("scan_unhandled_status"),
                        QStringLiteral("status=%1").arg(result.status));
        return errorReply(QStringLiteral("internal_error"), Status::InternalServerError);
    }
}

QHttpServerResponse PosApiServer::handleCategories(const QHttpServerRequest& request)
{
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    QJsonArray categories;
    for (const QString& name : m_database.products()->getAllCategories())
        categories.append(name);
    return jsonReply({{QStringLiteral("ok"), true}, {QStringLiteral("categories"), categories}}, Status::Ok);
}

QHttpServerResponse PosApiServer::handleProductList(const QHttpServerRequest& request)
{
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    if (!catalogReadLimiter().allow(addressKey(request.remoteAddress())))
        return rateLimitedResponse();
    // The key is taken before the products are read. If another connection commits in between, the
    // cached body carries the older key, and the next request rebuilds it instead of serving a
    // stale list.
    CatalogCache key;
    const bool cacheable = catalogCacheKey(&key);
    // All three parts must match: this connection's writes, other connections' commits and the
    // money format, since the body contains formatted prices.
    if (cacheable && key.changes == m_catalogCache.changes && key.dataVersion == m_catalogCache.dataVersion
        && key.moneySample == m_catalogCache.moneySample)
        return QHttpServerResponse(QByteArrayLiteral("application/json"), m_catalogCache.body);
    bool ok = false;
    const QList<Product> all = m_database.products()->getAllProducts(&ok);
    QJsonArray products;
    for (const Product& product : all)
        products.append(productDetailJson(product));
    QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("products"), products}})
                          .toJson(QJsonDocument::Compact);
    // A body is kept only if its key could be read and the list loaded without error, so a failed
    // read is never served again from the cache.
    if (cacheable && ok) {
        key.body = body;
        m_catalogCache = key;
    }
    return QHttpServerResponse(QByteArrayLiteral("application/json"), body);
}

bool PosApiServer::catalogCacheKey(CatalogCache* key) const
{
    // total_changes() counts every row this connection wrote; data_version
    // moves with every commit of another connection to the file.
    QSqlQuery q(m_database.connection());
    if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
        return false;
    key->changes = q.value(0).toLongLong();
    QSqlQuery v(m_database.connection());
    if (!v.exec(QStringLiteral("PRAGMA data_version")) || !v.next())
        return false;
    key->dataVersion = v.value(0).toLongLong();
    // A sample amount, formatted, stands in for the format settings: negative and nine digits
    // long, it shows a change of sign style or grouping as a different string.
    key->moneySample = formatMoney(-123456789);
    return true;
}

QHttpServerResponse PosApiServer::handleProductCreate(const QHttpServerRequest& request)
{
    if (bodyTooLarge(request))
        return payloadTooLargeResponse();
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    if (!productWriteLimiter().allow(addressKey(request.remoteAddress())))
        return rateLimitedResponse();
    QJsonObject body;
    if (!parseJsonBody(request, &body))
        return invalidJsonResponse();

    const QString barcode = body.value(QStringLiteral("barcode")).toString().trimmed();
    const QString name = body.value(QStringLiteral("name")).toString().trimmed();
    const QString category = body.value(QStringLiteral("category")).toString().trimmed();
    // -1 makes a missing, fractional or non-numeric price fail the range check below. The other
    // numbers are optional and fall back to values that pass it.
    const qint64 price = wholeNumber(body.value(QStringLiteral("priceCents")), -1);
    const qint64 cost = wholeNumber(body.value(QStringLiteral("costPriceCents")), 0);
    const qint64 stock = wholeNumber(body.value(QStringLiteral("stockQuantity")), 0);
    const qint64 reorder = wholeNumber(body.value(QStringLiteral("reorderLevel")), 20);

    if (barcode.isEmpty() || barcode.size() > 64)
        return validationErrorResponse(QStringLiteral("barcode"));
    if (name.isEmpty() || name.size() > 200)
        return validationErrorResponse(QStringLiteral("name"));
    if (category.isEmpty() || category.size() > 100)
        return validationErrorResponse(QStringLiteral("category"));
    if (price < 0 || price > kMaxAmount)
        return validationErrorResponse(QStringLiteral("priceCents"));
    if (cost < 0 || cost > kMaxAmount)
        return validationErrorResponse(QStringLiteral("costPriceCents"));
    if (stock < 0 || stock > kMaxCount)
        return validationErrorResponse(QStringLiteral("stockQuantity"));
    if (reorder < 0 || reorder > kMaxCount)
        return validationErrorResponse(QStringLiteral("reorderLevel"));

    ProductRepository* products = m_database.products();
    const Product existing = products->getProductByBarcode(barcode);
    // Sending the same barcode again is harmless for a client that retries: it gets the stored
    // product with `created` false and status 200, and the other fields it sent change nothing.
    if (existing.id >= 1) {
        return jsonReply({{QStringLiteral("ok"), true},
                          {QStringLiteral("created"), false},
                          {QStringLiteral("product"), productDetailJson(existing)}},
                         Status::Ok);
    }
    // Done before the product is added, so the category it names exists by then. If the product
    // then fails to save, the category is not removed here.
    if (!products->ensureCategory(category))
        return errorReply(QStringLiteral("save_failed"), Status::InternalServerError,
                          {{QStringLiteral("detail"), products->getLastError()}});

    Product product;
    product.barcode = barcode;
    product.name = name;
    product.category = category;
    product.price = price;
    product.costPrice = cost;
    // The store keeps the given price when the product has no cost.
    product.profitMargin = marginForPrice(price, cost);
    product.stockQuantity = int(stock);
    product.reorderLevel = int(reorder);
    product.taxRateBp = -1;
    if (!products->addProduct(product))
        return errorReply(QStringLiteral("save_failed"), Status::InternalServerError,
                          {{QStringLiteral("detail"), products->getLastError()}});

    const DeviceActor actor = actorFor(request);
    // Read back because the local `product` was given no ID; the reply and the log row then show
    // what the store actually holds.
    const Product stored = products->getProductByBarcode(barcode);
    if (stored.id < 1) {
        logDeviceAction(actor, QStringLiteral("product_create_lookup_failed"), QStringLiteral("barcode=%1").arg(barcode));
        return errorReply(QStringLiteral("internal_error"), Status::InternalServerError);
    }
    // Name and barcode go into one arg() call, which replaces both in a single pass; with chained
    // calls, a product name containing "%3" would be filled with the barcode.
    logDeviceAction(actor, QStringLiteral("Product Created (Mobile Sync)"),
                    QStringLiteral("Product #%1 \"%2\" (barcode %3)").arg(stored.id).arg(stored.name, stored.barcode));
    return jsonReply({{QStringLiteral("ok"), true},
                      {QStringLiteral("created"), true},
                      {QStringLiteral("product"), productDetailJson(stored)}},
                     Status::Created);
}

QHttpServerResponse PosApiServer::handleTerminals(const QHttpServerRequest& request)
{
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    QJsonArray devices;
    {
        QMutexLocker lock(&g_tokenMutex);
        // std::as_const keeps the loop from detaching, and so copying, the shared container. Only
        // ID, name and pairing time are listed; the tokens are left out, since any paired device
        // may read this reply.
        for (const PairedDevice& d : std::as_const(m_devices)) {
            devices.append(QJsonObject{{QStringLiteral("terminalId"), d.terminalId},
                                       {QStringLiteral("terminalName"), d.terminalName},
                                       {QStringLiteral("pairedAt"), d.pairedAt.toUTC().toString(Qt::ISODate)}});
        }
    }
    return jsonReply({{QStringLiteral("ok"), true}, {QStringLiteral("devices"), devices}}, Status::Ok);
}
