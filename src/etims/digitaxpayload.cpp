/*
 * Builds the JSON requests for sales and credit notes, and turns the service's replies into
 * results the program can act on. A builder cleans the invoice number, checks its input and
 * returns a Body holding either the JSON or an error text. For a reply, interpret sorts by HTTP
 * status first, and on success hands the text to parseSale and lets the sale's own status decide.
 * Amounts are handled as whole cents and become decimal numbers only when written into the JSON.
 * The functions keep no state between calls.
 */
#include "etims/digitaxpayload.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace Digitax {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Digitax", text);
}

// The trimmed text, or an undefined value that leaves the key out.
QJsonValue optional(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(trimmed);
}

// Blank text adds no key at all, so the service sees a missing field instead of an empty string.
void insertOptional(QJsonObject& json, const QString& key, const QString& text)
{
    const QJsonValue value = optional(text);
    if (!value.isUndefined())
        json.insert(key, value);
}

// Meant for the last step before the JSON, after all sums are done in cents: 12345 becomes 123.45.
double major(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// a / b to four decimals, rounded half away from zero, for b > 0.
double ratio4(qint64 a, qint64 b)
{
    if (b <= 0)
        return 0.0;
    // The factor 20000 is 10000 for the four decimals times 2, so that adding b before dividing by
    // 2b rounds at the half. For 2 / 1002 this gives (40000 + 1002) / 2004 = 20, so 0.002. The
    // 128-bit type keeps the product from overflowing, and a negative a is negated first so that
    // it rounds as its positive twin does.
    const __int128 twice = __int128(a) * 20000;
    const __int128 q = a >= 0 ? (twice + b) / (2 * __int128(b)) : -((-twice + b) / (2 * __int128(b)));
    return static_cast<double>(static_cast<qint64>(q)) / 10000.0;
}

Body failed(const QString& error)
{
    Body body;
    body.error = error;
    return body;
}

bool creditHeader(const CreditNote& note, QJsonObject& json, Body& body)
{
    if (note.saleId.trimmed().isEmpty()) {
        body = failed(tr("The original sale was never sent to eTIMS, so it cannot be credited there."));
        return false;
    }
    const QString number = traderInvoiceNumber(note.invoiceNumber);
    if (number.isEmpty() || !note.returnDate.isValid()) {
        body = failed(tr("The credit note needs an invoice number and a date."));
        return false;
    }
    json.insert(QStringLiteral("sale_id"), note.saleId.trimmed());
    json.insert(QStringLiteral("return_date"), note.returnDate.toString(Qt::ISODate));
    json.insert(QStringLiteral("trader_invoice_number"), number);
    insertOptional(json, QStringLiteral("credit_note_reason"), note.reason);
    insertOptional(json, QStringLiteral("invoice_details"), note.invoiceDetails);
    insertOptional(json, QStringLiteral("callback_url"), note.callbackUrl);
    body.traderInvoiceNumber = number;
    return true;
}

QString stringOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// The reply's "id": a text as it stands, a whole number as its digits.
QString idOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 9.0e15 a double holds every whole number exactly, so the digits are the ones that
        // were sent. 42 becomes "42", while 42.5, a negative number or a larger one gives an empty
        // id, which parseSale refuses.
        if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d < 9.0e15)
            return QString::number(static_cast<qint64>(d));
    }
    return {};
}

} // namespace

// Each character outside the kept set becomes one hyphen, so "INV 7/2" turns into "INV-7-2", and
// the result is cut to 50 characters. A cleaned number passes through again unchanged. Blank input
// stays empty, which the builders treat as a missing number.
QString traderInvoiceNumber(const QString& number)
{
    QString out = number.trimmed();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                          || u == ',' || u == '-' || u == '.';
        if (!keep)
            c = QLatin1Char('-');
    }
    return out.left(50);
}

QString offlineReceiptUrl(const QString& businessId, const QString& invoiceNumber, const QString& root)
{
    QString base = root.trimmed();
    const QUrl rootUrl(base, QUrl::StrictMode);
    // A root that is not a valid https address with a host is replaced by the built-in one, so a
    // mistyped setting still gives a complete link.
    if (!rootUrl.isValid() || rootUrl.scheme() != QLatin1String("https") || rootUrl.host().isEmpty())
        base = kReceiptSiteRoot;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The business id is percent-encoded so that a slash in it cannot start a new path segment.
    // The cleaned invoice number has only characters that may stand in a path as they are.
    return base + QStringLiteral("/r/") + QString::fromLatin1(QUrl::toPercentEncoding(businessId.trimmed())) + u'/'
           + traderInvoiceNumber(invoiceNumber);
}

Body buildSaleBody(const Etims::SaleInput& sale, const QString& callbackUrl)
{
    const QString number = traderInvoiceNumber(sale.invoiceNumber);
    if (number.isEmpty())
        return failed(tr("The sale has no invoice number."));
    // The allocation's lines are read below by the same index as the sale's lines, so the two
    // lists must stay in step.
    const Etims::BuildResult allocation = Etims::allocateLines(sale);
    if (!allocation.ok)
        return failed(allocation.error);

    QJsonArray items;
    for (qsizetype i = 0; i < sale.lines.size(); ++i) {
        const Etims::Line& line = sale.lines[i];
        const Etims::LineAmounts& a = allocation.lines[i];
        // The unit price is rounded up to a whole cent, and the discount takes up the excess, so
        // total minus discount is exactly a.amount. With gross and amount 1000 and quantity 3, the
        // unit is 334, the total 1002 and the discount 2. Rounding down would give 999, less than
        // the amount due, and a negative discount.
        const qint64 unit = (a.gross + line.quantity - 1) / line.quantity;
        const qint64 total = line.quantity * unit;
        const qint64 discount = total - a.amount;
        QJsonObject item;
        item.insert(QStringLiteral("item_name"), line.name.trimmed().left(200));
        item.insert(QStringLiteral("item_class_code"), line.classCode);
        item.insert(QStringLiteral("item_bar_code"), line.itemCode);
        item.insert(QStringLiteral("item_tax_type_code"), a.taxType);
        item.insert(QStringLiteral("quantity"), static_cast<double>(line.quantity));
        item.insert(QStringLiteral("unit_price"), major(unit));
        item.insert(QStringLiteral("total_amount"), major(total));
        item.insert(QStringLiteral("discount_amount"), major(discount));
        // The rate is a fraction of the total, not a percentage: 250 off 1000 is sent as 0.25.
        item.insert(QStringLiteral("discount_rate"), total > 0 ? ratio4(discount, total) : 0.0);
        item.insert(QStringLiteral("is_stockable"), true);
        items.append(item);
    }

    QJsonObject json;
    json.insert(QStringLiteral("sale_date"), sale.saleDate.date().toString(Qt::ISODate));
    json.insert(QStringLiteral("trader_invoice_number"), number);
    json.insert(QStringLiteral("payment_type_code"), sale.paymentTypeCode);
    json.insert(QStringLiteral("invoice_status_code"), kInvoiceStatusCode);
    // The buyer's name goes only with the buyer's PIN.
    if (!sale.customerTin.trimmed().isEmpty()) {
        insertOptional(json, QStringLiteral("customer_tin"), sale.customerTin);
        insertOptional(json, QStringLiteral("customer_name"), sale.customerName);
    }
    json.insert(QStringLiteral("is_tax_exempt"), false);
    insertOptional(json, QStringLiteral("callback_url"), callbackUrl);
    json.insert(QStringLiteral("items"), items);

    Body body;
    body.ok = true;
    body.json = json;
    body.traderInvoiceNumber = number;
    // The allocated amounts travel with the body, so the caller has the figures the JSON was made
    // from.
    body.lines = allocation.lines;
    return body;
}

// Sends the header alone, with no item list; creditHeader has already put the invoice number into
// the body.
Body buildExpressCreditNoteBody(const CreditNote& note)
{
    Body body;
    QJsonObject json;
    if (!creditHeader(note, json, body))
        return body;
    body.ok = true;
    body.json = json;
    return body;
}

// Credits chosen items only. Any bad item ends the build, and failed() returns a fresh Body, so a
// partly built list never leaves here.
Body buildPartialCreditNoteBody(const CreditNote& note, const QList<CreditLine>& items)
{
    Body body;
    QJsonObject json;
    if (!creditHeader(note, json, body))
        return body;
    if (items.isEmpty())
        return failed(tr("There is nothing to credit."));
    QJsonArray lines;
    for (const CreditLine& line : items) {
        if (line.itemCode.trimmed().isEmpty() || line.quantity < 1 || line.unitPrice < 0)
            return failed(tr("A credited item is missing its identifier, quantity or price."));
        qint64 total = 0;
        // Catches a product of quantity and price too large for 64 bits before the discount is
        // compared with it.
        if (__builtin_mul_overflow(line.quantity, line.unitPrice, &total))
            return failed(tr("A credited item is missing its identifier, quantity or price."));
        // This bound also keeps the discount rate between 0 and 1. For 3 at 250 with 150 off, the
        // total is 750 and the rate 0.2.
        if (line.discount < 0 || line.discount > total)
            return failed(tr("A credited item has a discount larger than its amount."));
        QJsonObject object;
        object.insert(QStringLiteral("item_bar_code"), line.itemCode.trimmed());
        object.insert(QStringLiteral("quantity"), static_cast<double>(line.quantity));
        object.insert(QStringLiteral("unit_price"), major(line.unitPrice));
        object.insert(QStringLiteral("total_amount"), major(total));
        object.insert(QStringLiteral("discount_amount"), major(line.discount));
        object.insert(QStringLiteral("discount_rate"), total > 0 ? ratio4(line.discount, total) : 0.0);
        lines.append(object);
    }
    json.insert(QStringLiteral("items"), lines);
    body.ok = true;
    body.json = json;
    return body;
}

bool isUsableId(const QString& id)
{
    // Static, so the expression is built once and reused by later calls.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

// Returns with ok still false when the text is not a JSON object or has no usable id. Beyond that
// nothing is required: a text field that is missing or of another type reads as empty, and a
// missing tax figure as 0.
Sale parseSale(const QByteArray& body)
{
    Sale sale;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return sale;
    const QJsonObject obj = doc.object();
    if (!obj.contains(QStringLiteral("id")))
        return sale;
    const QString id = idOf(obj.value(QStringLiteral("id")));
    if (!isUsableId(id))
        return sale;
    sale.id = id;
    sale.serialNumber = stringOf(obj.value(QStringLiteral("serial_number")));
    sale.internalData = stringOf(obj.value(QStringLiteral("internal_data")));
    sale.receiptSignature = stringOf(obj.value(QStringLiteral("receipt_signature")));
    sale.etimsUrl = stringOf(obj.value(QStringLiteral("etims_url")));
    sale.offlineUrl = stringOf(obj.value(QStringLiteral("offline_url")));
    sale.receiptNumber = Etims::jsonInteger(obj.value(QStringLiteral("receipt_number")));
    sale.invoiceNumber = Etims::jsonInteger(obj.value(QStringLiteral("invoice_number")));
    // Case and surrounding spaces are ignored. A status not listed here leaves the sale's default
    // in place instead of failing the whole reply.
    const QString status = stringOf(obj.value(QStringLiteral("status"))).trimmed().toUpper();
    if (status == QLatin1String("COMPLETED"))
        sale.status = SaleStatus::Completed;
    else if (status == QLatin1String("SUBMITTED"))
        sale.status = SaleStatus::Submitted;
    else if (status == QLatin1String("PENDING"))
        sale.status = SaleStatus::Pending;
    else if (status == QLatin1String("FAILED"))
        sale.status = SaleStatus::Failed;
    // A missing summary becomes an empty object, so the loop below still runs and fills in zeros.
    const QJsonObject summary = obj.value(QStringLiteral("sales_tax_summary")).toObject();
    const char letters[] = {'a', 'b', 'c', 'd', 'e'};
    for (int i = 0; i < 5; ++i) {
        const QString x = QString(QLatin1Char(letters[i]));
        auto number = [&summary](const QString& key) {
            const QJsonValue v = summary.value(key);
            return v.isDouble() ? v.toDouble() : 0.0;
        };
        // Amounts arrive in major units and are stored in cents. They are rounded because the
        // product can fall just short of a whole cent: 19.99 * 100 gives 1998.999..., which a
        // plain cast would cut to 1998. The rate is kept as received.
        sale.taxSummary[i].taxable = moneyRound(number(QStringLiteral("taxable_amount_") + x) * 100.0);
        sale.taxSummary[i].rate = number(QStringLiteral("tax_rate_") + x);
        sale.taxSummary[i].tax = moneyRound(number(QStringLiteral("tax_amount_") + x) * 100.0);
    }
    sale.ok = true;
    return sale;
}

Result interpret(int httpStatus, const QByteArray& body)
{
    Result result;
    // Zero or less stands for a request that got no HTTP answer; the result's kind keeps its
    // default.
    if (httpStatus <= 0) {
        result.message = tr("Could not reach DigiTax (no internet, or the service is down).");
        return result;
    }
    if (httpStatus == 200 || httpStatus == 201) {
        result.sale = parseSale(body);
        // The request went through even though the reply is unreadable, so this has a kind of its
        // own and is not reported as a rejection.
        if (!result.sale.ok) {
            result.sale = Sale{};
            result.kind = ResultKind::Unreadable;
            result.message = tr("DigiTax accepted the request but its reply could not be read.");
            return result;
        }
        // A 200 or 201 means only that the request was taken. The invoice counts as accepted only
        // when the sale itself is Completed, and an unknown status is treated as waiting, not as a
        // failure.
        switch (result.sale.status) {
        case SaleStatus::Completed:
            result.kind = ResultKind::Accepted;
            break;
        case SaleStatus::Pending:
            result.kind = ResultKind::Waiting;
            result.message = tr("Waiting for KRA to confirm the invoice.");
            break;
        case SaleStatus::Unknown:
            result.kind = ResultKind::Waiting;
            result.message = tr("DigiTax did not say whether KRA has accepted the invoice yet.");
            break;
        case SaleStatus::Failed:
            result.kind = ResultKind::Rejected;
            result.message = tr("KRA rejected the invoice.");
            break;
        case SaleStatus::Submitted:
            result.kind = ResultKind::NeedsSupport;
            result.message = tr("KRA has the invoice but DigiTax has no final data; contact DigiTax support.");
            break;
        }
        return result;
    }
    // An error reply need not be JSON. Anything else becomes an empty object, which leaves the
    // message empty so that the texts below step in.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject obj = doc.isObject() ? doc.object() : QJsonObject();
    result.message = stringOf(obj.value(QStringLiteral("message")));
    // The service's own message wins over the general ones, as it can say what was wrong; the kind
    // depends on the HTTP status alone.
    const bool own = !result.message.isEmpty();
    if (httpStatus == 400 || httpStatus == 404 || httpStatus == 422) {
        result.kind = ResultKind::Rejected;
        if (!own)
            result.message = tr("DigiTax rejected the data (HTTP %1).").arg(httpStatus);
    } else if (httpStatus == 401 || httpStatus == 403) {
        result.kind = ResultKind::KeyRefused;
        if (!own)
            result.message = tr("DigiTax rejected the API key.");
    } else if (httpStatus == 409) {
        result.kind = ResultKind::Duplicate;
        if (!own)
            result.message = tr("DigiTax already has an invoice with this number.");
    } else {
        // Codes not named above, such as 429 or 500, end up here, apart from the rejections that
        // concern the data, the key or a repeated number.
        result.kind = ResultKind::Transient;
        if (!own)
            result.message = tr("DigiTax is unavailable (HTTP %1).").arg(httpStatus);
    }
    return result;
}

} // namespace Digitax
