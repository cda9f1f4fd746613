#include "network/syncpayload.h"

#include <QJsonArray>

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
