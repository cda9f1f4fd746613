/*
 * Gives API tests a complete point-of-sale server in one object, with helpers that add products,
 * pair a device and send raw HTTP requests to it. A test usually builds the hub, calls pair() for
 * a token and passes that token to get() or post(). Time comes from one shared clock that stands
 * still until a test moves it, and useApiTestClock() must have run before the server follows it.
 */
#pragma once

#include "access/settingsmanager.h"
#include "data/productrepository.h"
#include "network/posapiserver.h"
#include "network/ratelimiter.h"
#include "rawhttp.h"
#include "selling/cartservice.h"
#include "selling/inventorymanager.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>

// A hub over a fresh database, serving on a port of its own.
struct ApiHub
{
    // Member order matters: the server is built from the database, inventory, carts and settings,
    // so it comes last and is destroyed first.
    TestDatabase t;
    InventoryManager inventory{t.db()};
    CartService carts;
    SettingsManager settings{QSqlDatabase::database()};
    PosApiServer server{t.db(), inventory, carts, settings};

    ApiHub()
        : ApiHub(ConnectionLimits())
    {
    }

    explicit ApiHub(const ConnectionLimits& limits)
    {
        carts.createCart();
        // Limits are set before listening starts, so they already hold for the first connection.
        server.setConnectionLimits(limits);
        // Port 0 lets the system choose a free port, so callers must ask port(). A failure only
        // logs a warning, and the test then fails at its first request.
        if (!server.listen(0))
            qWarning() << "[ApiHub] listen failed";
    }

    quint16 port() const { return server.port(); }

    int addProduct(const QString& name, const QString& barcode, Money price, int stock, Money cost = 0,
                   bool active = true, const QString& category = QStringLiteral("General"))
    {
        ProductRepository* products = t->products();
        products->ensureCategory(category);
        Product p;
        p.name = name;
        p.barcode = barcode;
        p.category = category;
        p.price = price;
        p.costPrice = cost;
        p.profitMargin = marginForPrice(price, cost);
        p.stockQuantity = stock;
        if (!products->addProduct(p))
            qWarning() << "[ApiHub] addProduct" << products->getLastError();
        // The row is read back by barcode to obtain its id, so barcodes should be unique within a
        // hub.
        Product stored = products->getProductByBarcode(barcode);
        if (!active) {
            stored.isActive = false;
            products->updateProduct(stored);
        }
        // Runs after the possible switch to inactive, so the inventory check sees the product in
        // its final state.
        inventory.checkAllInventoryLevels();
        return stored.id;
    }

    RawReply get(const QByteArray& path, const QByteArray& token = {},
                 const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")))
    {
        // A null token sends no bearer value, while an empty but non-null one sends "Bearer " with
        // nothing after it, so both cases can be tested.
        return rawHttp(port(), "GET", path, {}, token.isNull() ? QByteArray() : "Bearer " + token, from);
    }

    RawReply post(const QByteArray& path, const QByteArray& body, const QByteArray& token = {},
                  const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")))
    {
        return rawHttp(port(), "POST", path, body, token.isNull() ? QByteArray() : "Bearer " + token, from);
    }

    // Pairs a device and returns its token (empty on failure).
    QByteArray pair(const QString& name = QStringLiteral("Phone"),
                    const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")))
    {
        // The PIN is read from the server at each call, so a changed PIN needs no update here.
        const QJsonObject body{{QStringLiteral("pin"), server.pin()}, {QStringLiteral("terminalName"), name}};
        const RawReply r = rawHttp(port(), "POST", "/pair", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                   {}, from);
        return r.status == 200 ? r.json().value(QStringLiteral("token")).toString().toUtf8() : QByteArray();
    }

    int productCount()
    {
        // Inactive products are counted too. The result is -1 if the query fails, which keeps a
        // failure apart from an empty table.
        QSqlQuery q(QSqlDatabase::database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM products"));
        return q.next() ? q.value(0).toInt() : -1;
    }
};

// The API's clock, moved by the tests.
inline QDateTime& apiTestNow()
{
    // A static inside an inline function is one object for the whole program, so all source files
    // share this clock.
    static QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    return now;
}

inline void useApiTestClock()
{
    // The lambda reads the variable at each call, so later moves of the clock take effect without
    // setting it again.
    ApiClock::set([] { return apiTestNow(); });
}

// Every case starts after all windows and lockouts of the one before ran out.
inline void advanceApiClockPastWindows()
{
    // Adds one hour to the current value, for example 09:00 to 10:00, so repeated calls add up and
    // time does not run backwards.
    apiTestNow() = apiTestNow().addSecs(3600);
}

inline QByteArray compact(const QJsonObject& o)
{
    // QJsonObject keeps its keys sorted, so {"b":1,"a":2} comes out as {"a":2,"b":1}, without
    // spaces.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
