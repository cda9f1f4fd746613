// POST /sales/sync: the hub records a sale that a paired terminal pushes,
// exactly once per idempotency key, at the hub's own stock but the
// terminal's unit prices, discount, tenders and sale time. A push that tells
// the price terms it was rung under is priced under them and must come to
// the total and VAT the terminal charged; credit and points it used count
// as paid without touching any customer of the hub's, and never as cash.

#include "network/posapiserver.h"

#include "access/settingsmanager.h"
#include "data/database.h"
#include "network/ratelimiter.h"
#include "network/syncpayload.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <map>

namespace {

using Status = QHttpServerResponder::StatusCode;

QMutex g_inFlightMutex;
QSet<QString> g_inFlightIdempotencyKeys;

constexpr int kMaxItems = 100;
constexpr int kMaxTenders = 20;
constexpr qint64 kMaxQuantity = 100000;
constexpr qint64 kMaxAmount = 10000000000LL;

// Holds a claimed key for as long as its request is handled.
class InFlightGuard
{
public:
    explicit InFlightGuard(const QString& key)
        : m_key(key)
    {
        QMutexLocker lock(&g_inFlightMutex);
        if (g_inFlightIdempotencyKeys.contains(key))
            return;
        g_inFlightIdempotencyKeys.insert(key);
        m_armed = true;
    }
    ~InFlightGuard()
    {
        if (!m_armed)
            return;
        QMutexLocker lock(&g_inFlightMutex);
        g_inFlightIdempotencyKeys.remove(m_key);
    }
    InFlightGuard(const InFlightGuard&) = delete;
    InFlightGuard& operator=(const InFlightGuard&) = delete;

    bool armed() const { return m_armed; }

private:
    QString m_key;
    bool m_armed = false;
};

QHttpServerResponse reply(QJsonObject object, Status status)
{
    return QHttpServerResponse(object, status);
}

QHttpServerResponse refusal(const QString& code, Status status, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("ok"), false);
    extra.insert(QStringLiteral("error"), code);
    return reply(extra, status);
}

QHttpServerResponse recorded(int saleId, Status status)
{
    return reply({{QStringLiteral("ok"), true}, {QStringLiteral("saleId"), saleId}}, status);
}

// A whole number within 64 bits, or `fallback`.
qint64 wholeNumber(const QJsonValue& value, qint64 fallback)
{
    return value.isDouble() ? value.toInteger(fallback) : fallback;
}

constexpr int kMaxRateBp = 10000;

// The hub's settings with the price mode and standard rate the terminal
// rang the sale under, where the push tells them (older terminals do not).
// False when a told value is out of range.
bool applyTerminalTerms(const QJsonObject& body, BusinessSettings* terms)
{
    const QJsonValue enabled = body.value(QStringLiteral("taxEnabled"));
    if (enabled.isBool())
        terms->taxEnabled = enabled.toBool();
    const QJsonValue inclusive = body.value(QStringLiteral("pricesIncludeTax"));
    if (inclusive.isBool())
        terms->taxInclusive = inclusive.toBool();
    const QJsonValue rate = body.value(QStringLiteral("taxRateBp"));
    if (rate.isUndefined())
        return true;
    const qint64 bp = wholeNumber(rate, -1);
    if (bp < 0 || bp > kMaxRateBp)
        return false;
    terms->taxRate = double(bp) / 10000.0;
    return true;
}

} // namespace

bool PosApiServer::isSyncKeyInFlight(const QString& key)
{
    QMutexLocker lock(&g_inFlightMutex);
    return g_inFlightIdempotencyKeys.contains(key);
}

QHttpServerResponse PosApiServer::handleSalesSync(const QHttpServerRequest& request)
{
    if (request.body().size() > kMaxBodyBytes)
        return payloadTooLargeResponse();
    if (auto refused = requireAuthorized(request))
        return std::move(*refused);
    const DeviceActor actor = actorFor(request);
    if (!syncLimiter().allow(actor.address))
        return rateLimitedResponse();
    QJsonObject body;
    if (!parseJsonBody(request, &body))
        return invalidJsonResponse();

    const QString key = body.value(QStringLiteral("idempotencyKey")).toString().trimmed();
    if (key.isEmpty())
        return validationErrorResponse(QStringLiteral("idempotencyKey"));

    SaleRepository* sales = m_database.sales();
    const int existing = sales->getSaleIdByExternalRef(key);
    if (existing >= 1)
        return recorded(existing, Status::Ok);

    const InFlightGuard guard(key);
    if (!guard.armed())
        return refusal(QStringLiteral("sync_in_progress"), Status::Conflict);

    const QJsonArray items = body.value(QStringLiteral("items")).toArray();
    if (items.isEmpty() || items.size() > kMaxItems)
        return validationErrorResponse(QStringLiteral("items"));

    // First pass: codes and quantities, added up per code for the stock check.
    std::map<QString, qint64> totals;
    for (const QJsonValue& entry : items) {
        const QJsonObject line = entry.toObject();
        const QString barcode = line.value(QStringLiteral("barcode")).toString();
        const qint64 quantity = wholeNumber(line.value(QStringLiteral("quantity")), 0);
        if (barcode.isEmpty() || quantity < 1 || quantity > kMaxQuantity)
            return validationErrorResponse(QStringLiteral("items"));
        totals[barcode] += quantity;
    }

    ProductRepository* products = m_database.products();
    QHash<QString, Product> byBarcode;
    for (const auto& [barcode, quantity] : totals) {
        const Product product = products->getProductByBarcode(barcode);
        if (product.id < 1)
            return refusal(QStringLiteral("product_not_found"), Status::NotFound,
                           {{QStringLiteral("barcode"), barcode}});
        if (quantity > std::numeric_limits<int>::max() || !m_inventory.canSell(product.id, int(quantity)))
            return refusal(QStringLiteral("insufficient_stock"), Status::Conflict,
                           {{QStringLiteral("barcode"), barcode}, {QStringLiteral("product"), productJson(product)}});
        byBarcode.insert(barcode, product);
    }

    Cart cart;
    cart.name = QStringLiteral("Mobile Sync");
    cart.createdAt = cart.updatedAt = QDateTime::currentDateTime();
    for (const QJsonValue& entry : items) {
        const QJsonObject line = entry.toObject();
        const qint64 price = wholeNumber(line.value(QStringLiteral("unitPriceCents")), -1);
        if (price < 0 || price > kMaxAmount)
            return validationErrorResponse(QStringLiteral("items"));
        const Product& product = byBarcode[line.value(QStringLiteral("barcode")).toString()];
        CartItem item;
        item.productId = product.id;
        item.productName = product.name;
        item.costPrice = product.costPrice;
        item.category = product.category;
        item.taxRateBp = product.taxRateBp;
        // The line's rate as the terminal charged it, when told (-1: the
        // standard rate).
        const QJsonValue rate = line.value(QStringLiteral("taxRateBp"));
        if (!rate.isUndefined()) {
            const qint64 bp = wholeNumber(rate, -2);
            if (bp < -1 || bp > kMaxRateBp)
                return validationErrorResponse(QStringLiteral("items"));
            item.taxRateBp = int(bp);
        }
        item.price = price;
        item.quantity = int(wholeNumber(line.value(QStringLiteral("quantity")), 0));
        cart.items.append(item);
    }

    const qint64 discount = wholeNumber(body.value(QStringLiteral("discountCents")), 0);
    if (discount > kMaxAmount)
        return validationErrorResponse(QStringLiteral("discountCents"));
    cart.discount = qMax<qint64>(discount, 0);
    cart.discountReason = body.value(QStringLiteral("discountReason")).toString();

    const QJsonArray tenderList = body.value(QStringLiteral("tenders")).toArray();
    if (tenderList.isEmpty() || tenderList.size() > kMaxTenders)
        return validationErrorResponse(QStringLiteral("tenders"));
    QList<SalePayment> tenders;
    Money paid = 0;
    for (const QJsonValue& entry : tenderList) {
        const QJsonObject t = entry.toObject();
        const qint64 amount = wholeNumber(t.value(QStringLiteral("amountCents")), -1);
        if (amount < 0 || amount > kMaxAmount)
            return validationErrorResponse(QStringLiteral("tenders"));
        tenders.append({t.value(QStringLiteral("method")).toString(), amount,
                        t.value(QStringLiteral("reference")).toString()});
        paid = moneyAdd(paid, amount);
    }
    const QString method = tenders.size() == 1 ? tenders.first().method : QStringLiteral("Split");

    // What the terminal's customer account paid: store credit and the value
    // of redeemed points.
    const qint64 credit = wholeNumber(body.value(QStringLiteral("storeCreditCents")), 0);
    if (credit < 0 || credit > kMaxAmount)
        return validationErrorResponse(QStringLiteral("storeCreditCents"));
    const qint64 points = wholeNumber(body.value(QStringLiteral("loyaltyPoints")), 0);
    if (points < 0 || points > std::numeric_limits<int>::max())
        return validationErrorResponse(QStringLiteral("loyaltyPoints"));
    const qint64 pointsValue = wholeNumber(body.value(QStringLiteral("pointsValueCents")), 0);
    // A value is only paid by points redeemed: alone it would stand as paid
    // and later be refunded as money.
    if (pointsValue < 0 || pointsValue > kMaxAmount || (pointsValue > 0 && points == 0))
        return validationErrorResponse(QStringLiteral("pointsValueCents"));

    BusinessSettings terms = m_settings.settings();
    if (!applyTerminalTerms(body, &terms))
        return validationErrorResponse(QStringLiteral("taxRateBp"));
    const CartTotals totals2 = computeCartTotals(cart.taxInputs(), cart.discount, terms);

    // The terminal charged (and filed) its own figures: a sale that prices
    // otherwise here is refused with both, never stored with a VAT or a
    // change nobody saw.
    const QJsonValue charged = body.value(QStringLiteral("totalCents"));
    const QJsonValue chargedTax = body.value(QStringLiteral("taxCents"));
    if (!charged.isUndefined() || !chargedTax.isUndefined()) {
        const qint64 terminalTotal = wholeNumber(charged, -1);
        const qint64 terminalTax = chargedTax.isUndefined() ? totals2.tax : wholeNumber(chargedTax, -1);
        if (terminalTotal != totals2.total || terminalTax != totals2.tax)
            return refusal(QStringLiteral("totals_differ"), Status::Conflict,
                           {{QStringLiteral("totalCents"), totals2.total},
                            {QStringLiteral("taxCents"), totals2.tax},
                            {QStringLiteral("terminalTotalCents"), terminalTotal},
                            {QStringLiteral("terminalTaxCents"), terminalTax}});
    }

    // The customer's account pays at most the bill, as at the terminal's
    // checkout; only money handed over can come back as change.
    if (credit > totals2.total)
        return validationErrorResponse(QStringLiteral("storeCreditCents"));
    if (moneyAdd(credit, pointsValue) > totals2.total)
        return validationErrorResponse(QStringLiteral("pointsValueCents"));

    const Money covered = moneyAdd(moneyAdd(paid, credit), pointsValue);
    if (covered < totals2.total)
        return refusal(QStringLiteral("insufficient_payment"), Status::BadRequest,
                       {{QStringLiteral("amountPaidCents"), covered}, {QStringLiteral("totalCents"), totals2.total}});
    const Money change = moneySub(covered, totals2.total);

    // The key is written with the sale in its own transaction, so no later
    // push of the same sale can record it twice.
    const QDateTime saleTime =
        boundedSaleTime(body.value(QStringLiteral("saleDate")).toString(), QDateTime::currentDateTimeUtc());
    m_syncActor = actor;
    const SaleResult result =
        m_syncCheckout->finalizeSale(cart, totals2, method, QString(), paid, change, 0, credit, tenders,
                                     actor.terminalId, actor.terminalName, int(points), key, saleTime);
    m_syncActor = DeviceActor();
    if (!result.ok) {
        // A sale with this key that got in meanwhile is the same sale.
        const int again = sales->getSaleIdByExternalRef(key);
        if (again >= 1)
            return recorded(again, Status::Ok);
        return refusal(QStringLiteral("save_failed"), Status::InternalServerError,
                       {{QStringLiteral("detail"), result.error}});
    }
    if (syncRecordedHook)
        syncRecordedHook(result.saleId);
    return recorded(result.saleId, Status::Created);
}
