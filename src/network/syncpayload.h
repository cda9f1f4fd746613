#pragma once

#include "data/salerepository.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

class Database;
struct BusinessSettings;

// The body a terminal sends to its hub for one sale (POST /sales/sync):
// the idempotency key, per line the barcode, quantity and unit price, the
// discount, the tenders and the sale's own time (UTC). The hub works out
// everything else from its own data. A product id missing from the map
// gives an empty barcode. Never fails.
QJsonObject buildSalesSyncPayload(const Sale& sale, const QList<SaleItem>& items,
                                  const QHash<int, QString>& barcodesByProductId,
                                  const QList<SalePayment>& payments, const QString& idempotencyKey);

// What the terminal charged beyond its lines and money tenders: the price
// terms the sale was rung under and what its customer's account (kept on
// the terminal) paid. The hub prices the sale under these terms, so its
// total and VAT are the ones the terminal charged and filed.
struct SyncCharge
{
    bool taxEnabled = false;
    bool pricesIncludeTax = false;
    int taxRateBp = 0; // the shop's standard rate
    Money storeCreditUsed = 0;
    int loyaltyPointsRedeemed = 0;
    Money pointsValue = 0;
};

// The body above with the sale's total and VAT, each line's rate as the
// terminal stored it, the price terms and the credit and points used.
QJsonObject buildSalesSyncPayload(const Sale& sale, const QList<SaleItem>& items,
                                  const QHash<int, QString>& barcodesByProductId,
                                  const QList<SalePayment>& payments, const QString& idempotencyKey,
                                  const SyncCharge& charge);

// The price terms under which the stored sale comes to its own total and
// VAT: `now` (the till's settings as it pushes) when they do, else `now`
// with the tax switch, price mode and standard rate (one of the sale's own
// VAT rates) the sale must have been rung under, as the settings may have
// changed while it waited. `now` when no such terms are found.
BusinessSettings termsThatPriced(const Sale& sale, const QList<SaleItem>& items, const QList<TaxBreakdown>& taxLines,
                                 const BusinessSettings& now);

// The body for a sale stored in `database`, priced under the terms that
// gave it its total and VAT (found from `now`, the terminal's own
// settings): its lines with their products' current barcodes, its payments
// (or one tender of its method and amount paid when it stored none) and
// its key.
QJsonObject salesSyncPayloadFor(Database& database, int saleId, const BusinessSettings& now);

// The time a hub records for a terminal's sale: the terminal's stamp
// ("yyyy-MM-ddTHH:mm:ssZ") when it reads and lies within the sane window
// around the hub's clock (a year back, for a terminal kept off the network
// for months, and 10 minutes ahead); otherwise an
// invalid time, which means "now" to the sale store.
QDateTime boundedSaleTime(const QString& stamp, const QDateTime& hubNow);

constexpr qint64 kSaleTimeDaysBack = 366;
constexpr qint64 kSaleTimeSecondsAhead = 600;
