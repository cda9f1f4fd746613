/*
 * Turns a sale stored on a terminal into the JSON body for its hub, and checks the time stamp that
 * such a body carries. salesSyncPayloadFor() reads the sale, its lines and its payments, lets
 * termsThatPriced() find the settings the sale was rung under, and passes the result to the longer
 * buildSalesSyncPayload(), which extends the body made by the shorter one. boundedSaleTime()
 * stands apart and serves the receiving side. No state is kept between calls.
 */
#include "network/syncpayload.h"

#include "access/settingsmanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salejournal.h"
#include "selling/carttotals.h"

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
        // A tender without a reference leaves the key out instead of sending an empty string.
        if (!payment.reference.isEmpty())
            tender.insert(QStringLiteral("reference"), payment.reference);
        tenders.append(tender);
    }
    QJsonObject body{{QStringLiteral("idempotencyKey"), idempotencyKey},
                     {QStringLiteral("items"), lines},
                     {QStringLiteral("discountCents"), sale.discount},
                     {QStringLiteral("tenders"), tenders}};
    // An invalid date leaves the key out. toUTC() makes the ISO text end in "Z", the form
    // boundedSaleTime() insists on.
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
    // The shorter overload appends exactly one line per item, in the order of `items`, so index i
    // is the same sale line in both lists. Skipping or sorting items there would put rates on the
    // wrong lines.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        line.insert(QStringLiteral("taxRateBp"), items.at(i).taxRateBp);
        lines.replace(i, line);
    }
    // toArray() and toObject() return copies, so the changed array has to go back into the body or
    // the rates would be lost.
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

BusinessSettings termsThatPriced(const Sale& sale, const QList<SaleItem>& items, const QList<TaxBreakdown>& taxLines,
                                 const BusinessSettings& now)
{
    QList<TaxLineInput> inputs;
    for (const SaleItem& item : items)
        inputs.append({moneyMul(item.price, item.quantity), item.taxRateBp});
    // Terms fit only when total and VAT both match to the cent. The total alone is not enough:
    // with tax-inclusive prices, different rates can give the same total.
    auto prices = [&](const BusinessSettings& terms) {
        const CartTotals totals = computeCartTotals(inputs, sale.discount, terms);
        return totals.total == sale.total && totals.tax == sale.tax;
    };
    if (prices(now))
        return now;
    // Lines without a rate of their own were taxed at the standard rate of
    // the day, which is one of the sale's own VAT rates.
    QList<double> rates{now.taxRate};
    // Basis points become the fraction that taxRate holds: 2000 gives 0.2.
    for (const TaxBreakdown& row : taxLines)
        rates.append(double(row.rateBp) / 10000.0);
    // The present switches and rate come first in each loop, so when several terms fit, those are
    // preferred. Two tax rows make three rates, hence at most 2 x 2 x 3 = 12 trials.
    for (const bool enabled : {now.taxEnabled, !now.taxEnabled}) {
        for (const bool inclusive : {now.taxInclusive, !now.taxInclusive}) {
            for (const double rate : rates) {
                BusinessSettings terms = now;
                terms.taxEnabled = enabled;
                terms.taxInclusive = inclusive;
                terms.taxRate = rate;
                if (prices(terms))
                    return terms;
            }
        }
    }
    return now;
}

QJsonObject salesSyncPayloadFor(Database& database, int saleId, const BusinessSettings& now)
{
    SaleRepository* sales = database.sales();
    ProductRepository* products = database.products();
    const Sale sale = sales->getSaleById(saleId);
    const QList<SaleItem> items = sales->getSaleItems(saleId);
    QHash<int, QString> barcodes;
    for (const SaleItem& item : items) {
        // A product sold on several lines is looked up once.
        if (!barcodes.contains(item.productId))
            barcodes.insert(item.productId, products->getProductById(item.productId).barcode);
    }
    QList<SalePayment> payments = sales->getSalePayments(saleId);
    // This has to come before the facts are filled, so that the substitute tender reaches both the
    // body and the points calculation.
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
    // The facts take only whether points were used; their number travels in the charge.
    facts.pointsRedeemed = account.loyaltyPoints > 0;

    const BusinessSettings terms = termsThatPriced(sale, items, sales->getSaleTaxLines(saleId), now);
    SyncCharge charge;
    charge.taxEnabled = terms.taxEnabled;
    charge.pricesIncludeTax = terms.taxInclusive;
    // Rounded, not truncated: a fraction times 10000 can land just below the whole number, and a
    // plain cast would then lose a basis point.
    charge.taxRateBp = static_cast<int>(std::llround(terms.taxRate * 10000.0));
    charge.storeCreditUsed = account.storeCredit;
    charge.loyaltyPointsRedeemed = account.loyaltyPoints;
    charge.pointsValue = redeemedPointsValue(facts);
    return buildSalesSyncPayload(sale, items, barcodes, payments, sales->getExternalRef(saleId), charge);
}

QDateTime boundedSaleTime(const QString& stamp, const QDateTime& hubNow)
{
    QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
    // A stamp without a zone would be read as this machine's local time, so only a literal "Z" is
    // accepted; an offset such as "+02:00" is turned down too.
    if (!at.isValid() || !stamp.endsWith(QLatin1Char('Z')))
        return {};
    at = at.toUTC();
    const QDateTime now = hubNow.toUTC();
    // Both ends of the window are included. With the hub at 12:00:00, a stamp of 12:10:00 is kept
    // and one of 12:10:01 gives an invalid time.
    if (at < now.addDays(-kSaleTimeDaysBack) || at > now.addSecs(kSaleTimeSecondsAhead))
        return {};
    return at;
}
