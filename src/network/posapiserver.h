#pragma once

#include "data/productrepository.h"
#include "network/cappedtcpserver.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CartService;
class CheckoutService;
class Database;
class InventoryManager;
class QHttpServer;
class QSqlDatabase;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpServer;
class RateLimiter;
class SettingsManager;

// The till's small HTTP API on the shop's network: a phone scanner app and
// extra tills pair with the 6-digit PIN, then scan into the current cart,
// read and add products, list the paired devices and push their sales.
// Plain HTTP with JSON bodies, as the phone app speaks it. The PIN, the
// tokens and the paired devices live only in memory. Everything runs on the
// GUI thread; the tables are guarded by mutexes all the same.
class PosApiServer : public QObject
{
    Q_OBJECT

public:
    struct PairedDevice
    {
        QString terminalId;   // random UUID, 36 characters
        QString terminalName; // 1 to 200 characters
        QDateTime pairedAt;   // UTC
    };

    // Who made a request: the paired device behind its token and the peer
    // address; used as the actor of what the device does.
    struct DeviceActor
    {
        QString terminalId;
        QString terminalName;
        QString address;
    };

    PosApiServer(Database& database, InventoryManager& inventory, CartService& carts, SettingsManager& settings,
                 QObject* parent = nullptr);
    ~PosApiServer() override;

    // Starts serving on every interface. A second call after a successful
    // one only answers whether it is listening.
    bool listen(quint16 port);
    bool isListening() const;
    // A listen was tried and failed (the port was taken): the API is not
    // available on this till until the next sign-in.
    bool listenFailed() const { return m_listenFailed; }
    quint16 requestedPort() const { return m_requestedPort; }

    quint16 port() const { return m_port; }
    // How many connections are kept and for how long; read at listen().
    void setConnectionLimits(const ConnectionLimits& limits) { m_connectionLimits = limits; }
    const ConnectionLimits& connectionLimits() const { return m_connectionLimits; }
    QString pin() const { return m_pin; }
    bool hasPairedDevices() const { return !m_devices.isEmpty(); }

    static QString generatePin();
    static QString generateToken();
    // A random (version 4) UUID without braces from the system generator.
    static QString generateTerminalId();

    bool isAuthorized(const QHttpServerRequest& request) const;
    // A request that carries a paired token also makes its address trusted
    // by the listener, which keeps slots for such addresses.
    std::optional<PairedDevice> pairedDeviceFor(const QHttpServerRequest& request) const;
    std::optional<QHttpServerResponse> requireAuthorized(const QHttpServerRequest& request) const;

    // The machine's IPv4 addresses that are not loopback, in platform order.
    static QStringList lanAddresses();

    // The text a peer address is keyed by: an IPv4-mapped IPv6 address
    // counts as its IPv4 address.
    static QString addressKey(const QHostAddress& address);

    // What a device refused because wrong PINs keep arriving from
    // `address` is told (in the reply's "message", and on the hub).
    static QString wrongPinsElsewhereText(const QString& address);

    // Wrong PINs accepted from all addresses together before the PIN is
    // replaced (paired devices keep their tokens).
    static constexpr int kPairFailureBudget = 20;
    // Largest request body read; a larger one is answered 413.
    static constexpr qsizetype kMaxBodyBytes = 256 * 1024;

    // The process-wide limiters (they outlive any one server).
    static RateLimiter& tillWidePinLimiter();
    static RateLimiter& scanLimiter();
    static RateLimiter& productWriteLimiter();
    static RateLimiter& catalogReadLimiter();
    static RateLimiter& syncLimiter();

    // The route handlers, also callable without a socket.
    QHttpServerResponse handleHealth(const QHttpServerRequest& request);
    QHttpServerResponse handlePair(const QHttpServerRequest& request);
    QHttpServerResponse handleScan(const QHttpServerRequest& request);
    QHttpServerResponse handleCategories(const QHttpServerRequest& request);
    QHttpServerResponse handleProductCreate(const QHttpServerRequest& request);
    QHttpServerResponse handleProductList(const QHttpServerRequest& request);
    QHttpServerResponse handleTerminals(const QHttpServerRequest& request);
    QHttpServerResponse handleSalesSync(const QHttpServerRequest& request);

    // Whether a sale sync request holding this key is being handled.
    static bool isSyncKeyInFlight(const QString& key);

    // Called after a pushed sale is committed, before its reply goes out.
    std::function<void(int saleId)> syncRecordedHook;

signals:
    void devicePaired();
    void pinRegenerated(const QString& pin);
    // The failure budget of all addresses ran out and the PIN was replaced.
    void pinReplacedAfterFailures(const QString& pin);
    // A pairing was refused, unchecked, because wrong PINs keep arriving
    // from another device at this address.
    void pairingHeldByWrongPins(const QString& address);

public slots:
    void regeneratePin();

private:
    void setupRoutes();
    DeviceActor actorFor(const QHttpServerRequest& request) const;
    // Writes one activity row with the device as the actor.
    void logDeviceAction(const DeviceActor& actor, const QString& action, const QString& details);
    void replacePinAfterFailures();

    Database& m_database;
    InventoryManager& m_inventory;
    CartService& m_carts;
    SettingsManager& m_settings;
    std::unique_ptr<CheckoutService> m_syncCheckout;
    // The device whose sale the sync checkout is recording, for its log.
    DeviceActor m_syncActor;

    QHttpServer* m_http = nullptr;
    CappedTcpServer* m_listener = nullptr;
    quint16 m_port = 0;
    quint16 m_requestedPort = 0;
    bool m_listenFailed = false;
    ConnectionLimits m_connectionLimits;
    QString m_pin;
    QHash<QString, PairedDevice> m_devices;

    // The last catalogue reply, reused while nothing was written to the
    // database (by this connection or another) and the money format is the
    // same.
    struct CatalogCache
    {
        qint64 changes = -1;
        qint64 dataVersion = -1;
        QString moneySample;
        QByteArray body;
    };
    CatalogCache m_catalogCache;
    bool catalogCacheKey(CatalogCache* key) const;
};

// The short product form: "name", "priceCents", "priceFormatted".
QJsonObject productJson(const Product& product);
// The full product form of the catalogue routes.
QJsonObject productDetailJson(const Product& product);

// Reads a request body: empty is {}; anything but a JSON object is false.
bool parseJsonBody(const QHttpServerRequest& request, QJsonObject* out);
QHttpServerResponse invalidJsonResponse();
QHttpServerResponse rateLimitedResponse();
QHttpServerResponse validationErrorResponse(const QString& field);
QHttpServerResponse payloadTooLargeResponse();

// The device activity log of the local API (table device_activity_log).
bool ensureDeviceActivityLog(QSqlDatabase db);
