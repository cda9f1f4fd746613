#pragma once

#include "data/salerepository.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The body a terminal sends to its hub for one sale (POST /sales/sync):
// the idempotency key, per line the barcode, quantity and unit price, the
// discount, the tenders and the sale's own time (UTC). The hub works out
// everything else from its own data. A product id missing from the map
// gives an empty barcode. Never fails.
QJsonObject buildSalesSyncPayload(const Sale& sale, const QList<SaleItem>& items,
                                  const QHash<int, QString>& barcodesByProductId,
                                  const QList<SalePayment>& payments, const QString& idempotencyKey);

// The time a hub records for a terminal's sale: the terminal's stamp
// ("yyyy-MM-ddTHH:mm:ssZ") when it reads and lies within the sane window
// around the hub's clock (a year back, for a terminal kept off the network
// for months, and 10 minutes ahead); otherwise an
// invalid time, which means "now" to the sale store.
QDateTime boundedSaleTime(const QString& stamp, const QDateTime& hubNow);

constexpr qint64 kSaleTimeDaysBack = 366;
constexpr qint64 kSaleTimeSecondsAhead = 600;
