#pragma once

// A till that files: a fresh database with a few products, a local DigiTax
// server, and a filing service over it with a clock the test moves by hand.

#include "data/salerepository.h"
#include "etims/etimssender.h"
#include "etims/etimsservice.h"
#include "support/digitaxserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

class FilingFixture
{
public:
    // A seeded database also holds the starting admin account.
    explicit FilingFixture(bool seeded = false)
        : db(true, seeded)
    {
        TestEnv::clearSettings();
        QSqlQuery q;
        q.exec(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('General')"));
        q.exec(QStringLiteral("DELETE FROM etims_queue"));
        soda = addProduct(QStringLiteral("Soda 500ml"), 8000, 1600);
        bread = addProduct(QStringLiteral("Bread"), 6000, -1);
        settings.country = QStringLiteral("KE");
        settings.taxEnabled = true;
        settings.taxInclusive = true;
        settings.taxRate = 0.16;
        startService();
        config.enabled = true;
        config.apiKey = QStringLiteral("dt-key");
        config.businessId = QStringLiteral("biz-42");
        config.baseUrl = server.baseUrl();
    }

    // Switches filing on against the local server.
    void fileOn() { service->setConfig(config); }

    // The till stops (its sender with whatever it had in flight) and starts
    // again over the same database.
    void restart()
    {
        service.reset();
        startService();
        fileOn();
    }

    // One bread at the shop's rate (stored as the shop default), charged at
    // 16 %, the way the checkout stores it.
    int recordShopRateSale()
    {
        SaleRequest r;
        SaleItem item;
        item.productId = bread;
        item.productName = QStringLiteral("Bread");
        item.quantity = 1;
        item.price = item.subtotal = 6000;
        item.taxRateBp = -1;
        r.items = {item};
        r.total = r.amountPaid = r.subtotal = 6000;
        r.tax = 828;
        r.taxLines = {{1600, 6000 - 828, 828}};
        r.paymentMethod = QStringLiteral("Cash");
        r.cashier = QStringLiteral("cashier1");
        SaleRepository sales(QSqlDatabase::database());
        return sales.recordSale(r);
    }

    int addProduct(const QString& name, Money price, int rateBp)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity, "
                                 "tax_rate_bp) VALUES (?, 'General', ?, 0, 1000, ?)"));
        q.addBindValue(name);
        q.addBindValue(price);
        q.addBindValue(rateBp < 0 ? QVariant() : QVariant(rateBp));
        return q.exec() ? q.lastInsertId().toInt() : -1;
    }

    // One soda at 16 %, stored the way the checkout stores it.
    int recordSale(int quantity = 1, int rateBp = 1600)
    {
        SaleRequest r;
        SaleItem item;
        item.productId = soda;
        item.productName = QStringLiteral("Soda 500ml");
        item.quantity = quantity;
        item.price = 8000;
        item.subtotal = 8000 * quantity;
        item.taxRateBp = rateBp;
        r.items = {item};
        r.total = r.amountPaid = r.subtotal = 8000 * quantity;
        r.tax = (r.total * 16 + 58) / 116;
        r.taxLines = {{rateBp, r.total - r.tax, r.tax}};
        r.paymentMethod = QStringLiteral("Cash");
        r.cashier = QStringLiteral("cashier1");
        SaleRepository sales(QSqlDatabase::database());
        const int id = sales.recordSale(r);
        if (id <= 0)
            qWarning() << "[FilingFixture]" << sales.getLastError();
        return id;
    }

    EtimsQueueRow saleRow(int saleId) { return service->queue().bySale(saleId, QStringLiteral("sale")); }
    EtimsQueueRow creditRow(int saleId) { return service->queue().bySale(saleId, QStringLiteral("credit_note")); }

    // Runs one sender tick and waits until its reply has been handled.
    bool tickAndWait(int timeoutMs = 15000)
    {
        service->sender()->tick();
        return QTest::qWaitFor([this] { return !service->sender()->isInFlight(); }, timeoutMs);
    }

    void advance(int seconds) { now = now.addSecs(seconds); }

    void startService()
    {
        service = std::make_unique<EtimsService>(QSqlDatabase::database(), [this] { return settings; });
        service->sender()->setClock([this] { return now; });
        service->start();
    }

    TestDatabase db;
    DigitaxServer server;
    BusinessSettings settings;
    EtimsConfig config;
    QDateTime now{QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc()};
    std::unique_ptr<EtimsService> service;
    int soda = 0;
    int bread = 0;
};
