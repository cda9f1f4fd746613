#include "network/syncpayload.h"

#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salejournal.h"

#include <QJsonArray>

#include <cmath>

QJsonObject buildSalesSyncPayload(const Sale& sale, const QList<SaleItem>& items,
                                  const QHash<int, QString>& barcodesByProductId,
                                  const QList<SalePayment>& payments, const QString& idempotencyKey)
{
    QJsonArray lines;
    for (const SaleItem& item : items) {
        lines.append(QJsonObject{{QStringLiteral("barcode"), barcodesByProductId.value(item.productId)},
                                 {QStringLiteral("quantity"), item.quantity},
                                 {QStringLiteral("unitPriceCents"), item.price}});
    }
    QJsonArray tenders;
    for (const SalePayment& payment : payments) {
        QJsonObject tender{{QStringLiteral("method"), payment.method},
                           {QStringLiteral("amountCents"), payment.amount}};
        if (!payment.reference.isEmpty())
            tender.insert(QStringLiteral("reference"), payment.reference);
        tenders.append(tender);
    }
    QJsonObject body{{QStringLiteral("idempotencyKey"), idempotencyKey},
                     {QStringLiteral("items"), lines},
                     {QStringLiteral("discountCents"), sale.discount},
                     {QStringLiteral("tenders"), tenders}};
    if (sale.saleDate.isValid())
        body.insert(QStringLiteral("saleDate"), sale.saleDate.toUTC().toString(Qt::ISODate));
    return body;
}

QJsonObject buildSalesSyncPayload(const Sale& sale, const QList<SaleItem>& items,
                                  const QHash<int, QString>& barcodesByProductId,
                                  const QList<SalePayment>& payments, const QString& idempotencyKey,
                                  const SyncCharge& charge)
{
    QJsonObject body = buildSalesSyncPayload(sale, items, barcodesByProductId, payments, idempotencyKey);
    QJsonArray lines = body.value(QStringLiteral("items")).toArray();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        line.insert(QStringLiteral("taxRateBp"), items.at(i).taxRateBp);
        lines.replace(i, line);
    }
    body.insert(QStringLiteral("items"), lines);
    body.insert(QStringLiteral("totalCents"), sale.total);
    body.insert(QStringLiteral("taxCents"), sale.tax);
    body.insert(QStringLiteral("taxEnabled"), charge.taxEnabled);
    body.insert(QStringLiteral("pricesIncludeTax"), charge.pricesIncludeTax);
    body.insert(QStringLiteral("taxRateBp"), charge.taxRateBp);
    body.insert(QStringLiteral("storeCreditCents"), charge.storeCreditUsed);
    body.insert(QStringLiteral("loyaltyPoints"), charge.loyaltyPointsRedeemed);
    body.insert(QStringLiteral("pointsValueCents"), charge.pointsValue);
    return body;
}

QJsonObject salesSyncPayloadFor(Database& database, int saleId, const BusinessSettings& terms)
{
    SaleRepository* sales = database.sales();
    ProductRepository* products = database.products();
    const Sale sale = sales->getSaleById(saleId);
    const QList<SaleItem> items = sales->getSaleItems(saleId);
    QHash<int, QString> barcodes;
    for (const SaleItem& item : items) {
        if (!barcodes.contains(item.productId))
            barcodes.insert(item.productId, products->getProductById(item.productId).barcode);
    }
    QList<SalePayment> payments = sales->getSalePayments(saleId);
    if (payments.isEmpty())
        payments.append({sale.paymentMethod, sale.amountPaid, QString()});

    const SaleAccountUse account = sales->getAccountUse(saleId);
    SaleJournalFacts facts;
    facts.total = sale.total;
    facts.paymentMethod = sale.paymentMethod;
    for (const SalePayment& p : payments)
        facts.payments.append({p.method, p.amount});
    facts.amountPaid = sale.amountPaid;
    facts.changeDue = sale.changeDue;
    facts.storeCreditUsed = account.storeCredit;
    facts.pointsRedeemed = account.loyaltyPoints > 0;

    SyncCharge charge;
    charge.taxEnabled = terms.taxEnabled;
    charge.pricesIncludeTax = terms.taxInclusive;
    charge.taxRateBp = static_cast<int>(std::llround(terms.taxRate * 10000.0));
    charge.storeCreditUsed = account.storeCredit;
    charge.loyaltyPointsRedeemed = account.loyaltyPoints;
    charge.pointsValue = redeemedPointsValue(facts);
    return buildSalesSyncPayload(sale, items, barcodes, payments, sales->getExternalRef(saleId), charge);
}

QDateTime boundedSaleTime(const QString& stamp, const QDateTime& hubNow)
{
    QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
    if (!at.isValid() || !stamp.endsWith(QLatin1Char('Z')))
        return {};
    at = at.toUTC();
    const QDateTime now = hubNow.toUTC();
    if (at < now.addDays(-kSaleTimeDaysBack) || at > now.addSecs(kSaleTimeSecondsAhead))
        return {};
    return at;
}
