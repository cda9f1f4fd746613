/*
 * Turns a sale into the JSON sent to KRA and reads the reply back into a Response. allocateLines
 * checks the sale and shares the stored totals of each tax rate over its lines, so the lines add
 * up to what was charged to the cent. buildSaleJson runs it first, then writes the items, the sums
 * per tax letter and the receipt block. Money stays in whole cents until it is written as JSON.
 * Failures come back in the result's error text or, for replies, as a Response marked for retry.
 */
#include "etims/etimspayload.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Etims {

namespace {

// Free functions have no tr of their own, so the texts are looked up under the fixed context
// "Etims".
QString tr(const char* text)
{
    return QCoreApplication::translate("Etims", text);
}

// Trims before measuring, so outer spaces don't use up the limit. The limit counts QString's
// UTF-16 units, not bytes.
QString clip(const QString& text, int max)
{
    const QString trimmed = text.trimmed();
    return trimmed.size() > max ? trimmed.left(max) : trimmed;
}

// A text that is empty or only spaces becomes JSON null instead of an empty string.
QJsonValue clipOrNull(const QString& text, int max)
{
    const QString clipped = clip(text, max);
    return clipped.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(clipped);
}

// For writing JSON only, as 12345 becomes 123.45. Adding up is done in cents beforehand, so no
// floating-point error builds up.
double major(Money cents)
{
    return static_cast<double>(cents) / 100.0;
}

// Shares `total` out in proportion to `weights`, largest remainder first,
// the earlier position winning a tie. False when a product overflows.
bool allocate(qint64 total, const QList<qint64>& weights, QList<qint64>& shares)
{
    const qsizetype n = weights.size();
    // Zeroed first, so an early return with a total of 0 still leaves one share for each weight.
    shares = QList<qint64>(n, 0);
    if (n == 0 || total == 0)
        return true;
    qint64 sum = 0;
    for (qint64 w : weights) {
        if (__builtin_add_overflow(sum, w, &sum))
            return false;
    }
    // With no weight to go by, the total is split evenly and the first positions take the rest:
    // 100 over three gives 34, 33, 33.
    if (sum <= 0) {
        const qint64 each = total / n;
        const qint64 rest = total % n;
        for (qsizetype i = 0; i < n; ++i)
            shares[i] = each + (i < rest ? 1 : 0);
        return true;
    }
    QList<qint64> remainders(n, 0);
    for (qsizetype i = 0; i < n; ++i) {
        qint64 p = 0;
        // The shares are only partly filled at this point, so a caller must drop them when it gets
        // false.
        if (__builtin_mul_overflow(total, weights[i], &p))
            return false;
        // Sharing 100 by weights 300, 300 and 100 gives 42, 42 and 14 with remainders 600, 600 and
        // 200. The 2 still left go to the first two, which makes 43, 43 and 14.
        shares[i] = p / sum;
        remainders[i] = p % sum;
    }
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The sort has to be stable: equal remainders keep their line order, so the same sale is
    // always shared out the same way.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return remainders[a] > remainders[b]; });
    qint64 given = 0;
    for (qint64 s : shares)
        given += s;
    const qint64 left = total - given;
    for (qint64 k = 0; k < left; ++k)
        shares[order[k % n]] += 1;
    return true;
}

// a / b rounded half away from zero, for b > 0, without overflow.
qint64 roundedRatio(__int128 a, __int128 b)
{
    if (b <= 0)
        return 0;
    const __int128 twice = a * 2;
    // Doubling keeps the half in whole numbers: 5 / 2 becomes (10 + 2) / 4 = 3. Integer division
    // cuts towards zero, so a negative value is rounded as a positive one and negated, which turns
    // -5 / 2 into -3.
    const __int128 q = a >= 0 ? (twice + b) / (2 * b) : -((-twice + b) / (2 * b));
    return static_cast<qint64>(q);
}

} // namespace

// Accepts a whole number sent either as a JSON number or as text. Anything else gives 0, so a
// caller can't tell an unreadable value from a real 0.
qint64 jsonInteger(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound comes before the cast because converting a double outside the range of qint64
        // is undefined behaviour.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<qint64>(d);
        return 0;
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        // Only digits with an optional minus pass, so "12.5", "1e3" and "+5" all give 0. Digits
        // too long for qint64 pass the pattern but fail the conversion below.
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
        if (!digits.match(text).hasMatch())
            return 0;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// The rate is in basis points, and the kind matters only at 0. Any other rate gives an empty
// string, which allocateLines reports as an error.
QString taxType(int rateBp, ZeroKind kind)
{
    if (rateBp == 1600)
        return QStringLiteral("B");
    if (rateBp == 800)
        return QStringLiteral("E");
    if (rateBp == 0) {
        switch (kind) {
        case ZeroKind::Exempt:
            return QStringLiteral("A");
        case ZeroKind::NonVat:
            return QStringLiteral("D");
        case ZeroKind::ZeroRated:
            break;
        }
        return QStringLiteral("C");
    }
    return {};
}

// The counterpart of taxType: a rate added or changed there must be changed here too, or the
// letter would go out with 0 percent.
double taxRatePercent(const QString& letter)
{
    if (letter == QLatin1String("B"))
        return 16.0;
    if (letter == QLatin1String("E"))
        return 8.0;
    return 0.0;
}

// Tests run from exact names to parts of names, ignoring case and outer spaces. "Visa Card" gets
// 05 from the looser card test, and a method that matches nothing, an empty one included, gets 07.
QString paymentCode(const QString& method)
{
    const QString m = method.trimmed().toLower();
    if (m == QLatin1String("cash"))
        return QStringLiteral("01");
    if (m == QLatin1String("card"))
        return QStringLiteral("05");
    if (m == QLatin1String("cheque") || m == QLatin1String("check") || m == QLatin1String("bank check"))
        return QStringLiteral("04");
    if (m.contains(QLatin1String("card")))
        return QStringLiteral("05");
    if (m == QLatin1String("mobile money") || m == QLatin1String("airtel money"))
        return QStringLiteral("06");
    if (m.contains(QLatin1String("pochi")) || m.contains(QLatin1String("m-pesa")) || m.contains(QLatin1String("mpesa")))
        return QStringLiteral("06");
    return QStringLiteral("07");
}

QString paymentCodeForSplit(const QList<std::pair<QString, qint64>>& tenders)
{
    if (tenders.isEmpty())
        return QStringLiteral("01");
    qsizetype best = 0;
    for (qsizetype i = 1; i < tenders.size(); ++i) {
        // Strictly greater, so the earlier tender wins a tie: cash 500 and card 500 is filed as
        // cash. The one code stands for the whole payment.
        if (tenders[i].second > tenders[best].second)
            best = i;
    }
    return paymentCode(tenders[best].first);
}

// The 'g' format drops trailing zeros, so 1600 reads "16" and 1250 reads "12.5".
QString ratePercentText(int rateBp)
{
    return QString::number(rateBp / 100.0, 'g', 6);
}

// Lines are checked, given a gross amount and grouped by rate; then each group shares out the net
// plus tax stored for its rate. The stored totals are the fixed side, and the line amounts are
// fitted to them.
BuildResult allocateLines(const SaleInput& sale)
{
    BuildResult result;
    // Clears the lines and sums worked out so far, so an error never comes with half a result.
    auto fail = [&result](const QString& error) {
        result = BuildResult{};
        result.error = error;
        return result;
    };
    const QString tooLarge = tr("An amount is too large to send.");

    if (sale.lines.isEmpty())
        return fail(tr("The sale has no items."));
    for (const Line& line : sale.lines) {
        if (taxType(line.taxRateBp, line.zeroKind).isEmpty())
            return fail(tr("'%1' is taxed at %2%, which KRA has no tax class for (only 16%, 8% and 0% exist).")
                            .arg(line.name, ratePercentText(line.taxRateBp)));
        if (line.itemCode.isEmpty() || line.classCode.isEmpty())
            return fail(tr("'%1' is not registered with KRA yet (item code and classification are missing).")
                            .arg(line.name));
        // buildSaleJson divides by the quantity, so it relies on this check.
        if (line.quantity < 1)
            return fail(tr("'%1' has a zero or negative quantity.").arg(line.name));
    }

    // Expects one total per rate; a second one for the same rate would replace the first.
    QMap<int, RateTotal> byRate;
    for (const RateTotal& total : sale.rateTotals)
        byRate.insert(total.rateBp, total);

    result.lines = QList<LineAmounts>(sale.lines.size());
    QList<qint64> gross(sale.lines.size(), 0);
    QMap<int, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < sale.lines.size(); ++i) {
        const Line& line = sale.lines[i];
        qint64 g = 0;
        if (__builtin_mul_overflow(line.quantity, line.unitPrice, &g))
            return fail(tooLarge);
        // Tax is added to exclusive prices so that the gross can be compared with the stored net
        // plus tax. For 347 at 1600, 555200 + 5000 over 10000 gives 56, so the gross is 403; the
        // 5000 rounds to the nearest cent.
        if (!sale.pricesIncludeTax) {
            qint64 scaled = 0;
            if (__builtin_mul_overflow(static_cast<qint64>(line.taxRateBp), g, &scaled)
                || __builtin_add_overflow(scaled, qint64(5000), &scaled))
                return fail(tooLarge);
            if (__builtin_add_overflow(g, scaled / 10000, &g))
                return fail(tooLarge);
        }
        gross[i] = g;
        // Holds positions rather than lines, so that each share can be put back at its line's
        // place in the result.
        groups[line.taxRateBp].append(i);
        // Without a stored total there would be nothing to share out. This check also ensures that
        // the lookup by rate in the next loop finds an entry.
        if (!byRate.contains(line.taxRateBp))
            return fail(tr("The sale's tax totals do not cover the %1% rate used by '%2'.")
                            .arg(ratePercentText(line.taxRateBp), line.name));
    }

    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // Take net 10000 and tax 1600 at one rate, with lines of gross 8000 and 4000. The 11600 is
        // shared as 7733 and 3867, the tax as 1067 and 533, and the differences of 267 and 133
        // become the lines' discounts.
        const RateTotal& stored = byRate[it.key()];
        qint64 total = 0;
        if (__builtin_add_overflow(stored.net, stored.tax, &total))
            return fail(tooLarge);
        QList<qint64> weights;
        for (qsizetype i : it.value())
            weights.append(gross[i]);
        QList<qint64> shares;
        QList<qint64> taxes;
        // Tax is weighted by the amounts just shared out, not by the gross, so it follows what
        // each line was finally charged.
        if (!allocate(total, weights, shares) || !allocate(stored.tax, shares, taxes))
            return fail(tooLarge);
        for (qsizetype j = 0; j < it.value().size(); ++j) {
            const qsizetype i = it.value()[j];
            LineAmounts& a = result.lines[i];
            a.amount = shares[j];
            a.tax = taxes[j];
            // Fitting to the stored total can push a share above the line's own gross. The gross
            // is then raised to it, which keeps the discount from going below zero.
            a.gross = std::max(gross[i], shares[j]);
            a.discount = a.gross - a.amount;
            a.taxType = taxType(sale.lines[i].taxRateBp, sale.lines[i].zeroKind);
        }
    }

    // Summed from the lines, so the totals sent agree with the items listed.
    for (const LineAmounts& a : std::as_const(result.lines)) {
        result.totalAmount = moneyAdd(result.totalAmount, a.amount);
        result.totalTax = moneyAdd(result.totalTax, a.tax);
    }
    result.ok = true;
    return result;
}

// Formats the time as it stands, without changing its zone, so the caller must pass it in the zone
// the invoice should show.
QString timestamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString dateOnly(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyyMMdd"));
}

// KE, a product, NT, U and sequence 12 give KE2NTU0000012. The sequence is padded to seven digits
// but not cut, so a longer one makes a longer code.
QString makeItemCode(const Item& item, int sequence)
{
    return QStringLiteral("%1%2%3%4%5")
        .arg(item.originCountry, item.isService ? QStringLiteral("3") : QStringLiteral("2"), item.packagingUnit,
             item.quantityUnit, QStringLiteral("%1").arg(sequence, 7, 10, QLatin1Char('0')));
}

// Uses the item's code as given; makeItemCode is not called here, so the code has to be set
// beforehand. Fields without a value are written as null or 0 rather than left out.
QJsonObject buildItemJson(const QString& tin, const QString& branchId, const Item& item, const QString& registrantId,
                          const QString& registrantName)
{
    QJsonObject json;
    json.insert(QStringLiteral("tin"), tin);
    json.insert(QStringLiteral("bhfId"), branchId);
    json.insert(QStringLiteral("itemCd"), item.itemCode);
    json.insert(QStringLiteral("itemClsCd"), item.classCode);
    // Must match the digit that makeItemCode puts into the code, or the item would contradict its
    // own code.
    json.insert(QStringLiteral("itemTyCd"), item.isService ? QStringLiteral("3") : QStringLiteral("2"));
    json.insert(QStringLiteral("itemNm"), clip(item.name, 200));
    json.insert(QStringLiteral("itemStdNm"), QJsonValue::Null);
    json.insert(QStringLiteral("orgnNatCd"), item.originCountry);
    json.insert(QStringLiteral("pkgUnitCd"), item.packagingUnit);
    json.insert(QStringLiteral("qtyUnitCd"), item.quantityUnit);
    json.insert(QStringLiteral("taxTyCd"), item.taxTypeCode);
    json.insert(QStringLiteral("btchNo"), QJsonValue::Null);
    json.insert(QStringLiteral("bcd"), clipOrNull(item.barcode, 20));
    json.insert(QStringLiteral("dftPrc"), major(item.defaultPrice));
    for (int i = 1; i <= 5; ++i)
        json.insert(QStringLiteral("grpPrcL%1").arg(i), 0);
    json.insert(QStringLiteral("addInfo"), QJsonValue::Null);
    json.insert(QStringLiteral("sftyQty"), 0);
    json.insert(QStringLiteral("isrcAplcbYn"), QStringLiteral("N"));
    json.insert(QStringLiteral("useYn"), QStringLiteral("Y"));
    json.insert(QStringLiteral("regrNm"), clip(registrantName, 60));
    json.insert(QStringLiteral("modrNm"), clip(registrantName, 60));
    json.insert(QStringLiteral("regrId"), clip(registrantId, 20));
    json.insert(QStringLiteral("modrId"), clip(registrantId, 20));
    return json;
}

BuildResult buildSaleJson(const SaleInput& sale)
{
    if (sale.shopPin.trimmed().isEmpty()) {
        BuildResult failed;
        failed.error = tr("The shop's KRA PIN is not set.");
        return failed;
    }
    // The items below read one LineAmounts per sale line by position, which holds only after
    // allocateLines has succeeded.
    BuildResult result = allocateLines(sale);
    if (!result.ok)
        return result;

    static const QString letters[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                      QStringLiteral("D"), QStringLiteral("E")};
    QMap<QString, Money> taxable;
    QMap<QString, Money> taxes;
    QJsonArray items;
    for (qsizetype i = 0; i < sale.lines.size(); ++i) {
        const Line& line = sale.lines[i];
        const LineAmounts& a = result.lines[i];
        // A letter not seen yet reads as 0, so the first line starts the sum. The amounts added
        // include tax, being shares of net plus tax.
        taxable[a.taxType] = moneyAdd(taxable.value(a.taxType), a.amount);
        taxes[a.taxType] = moneyAdd(taxes.value(a.taxType), a.tax);
        QJsonObject item;
        item.insert(QStringLiteral("itemSeq"), static_cast<int>(i + 1));
        item.insert(QStringLiteral("itemClsCd"), line.classCode);
        item.insert(QStringLiteral("itemCd"), line.itemCode);
        item.insert(QStringLiteral("itemNm"), clip(line.name, 200));
        item.insert(QStringLiteral("bcd"), clipOrNull(line.barcode, 20));
        item.insert(QStringLiteral("pkgUnitCd"), line.packagingUnit);
        item.insert(QStringLiteral("pkg"), 1);
        item.insert(QStringLiteral("qtyUnitCd"), line.quantityUnit);
        item.insert(QStringLiteral("qty"), static_cast<double>(line.quantity));
        // Divided in whole cents and rounded down: a gross of 1000 over 3 gives 3.33. The line's
        // full amount stands in splyAmt.
        item.insert(QStringLiteral("prc"), major(a.gross / line.quantity));
        item.insert(QStringLiteral("splyAmt"), major(a.gross));
        // The discount as a percentage with two decimals: 267 of 8000 gives 333.75, rounded to 334
        // and written as 3.34. The wide type keeps the multiplication from overflowing, and a
        // gross of 0 skips the division.
        item.insert(QStringLiteral("dcRt"), a.gross > 0 ? roundedRatio(__int128(a.discount) * 10000, a.gross) / 100.0 : 0.0);
        item.insert(QStringLiteral("dcAmt"), major(a.discount));
        item.insert(QStringLiteral("isrccCd"), QJsonValue::Null);
        item.insert(QStringLiteral("isrccNm"), QJsonValue::Null);
        item.insert(QStringLiteral("isrcRt"), QJsonValue::Null);
        item.insert(QStringLiteral("isrcAmt"), QJsonValue::Null);
        item.insert(QStringLiteral("taxTyCd"), a.taxType);
        item.insert(QStringLiteral("taxblAmt"), major(a.amount));
        item.insert(QStringLiteral("taxAmt"), major(a.tax));
        item.insert(QStringLiteral("totAmt"), major(a.amount));
        items.append(item);
    }

    // This flag decides the receipt type, the status, the original invoice number and which of the
    // two stamps, stock release or refund, is filled while the other is null.
    const bool credit = sale.isCreditNote;
    const QString stamp = timestamp(sale.saleDate);
    QJsonObject json;
    json.insert(QStringLiteral("tin"), sale.shopPin);
    json.insert(QStringLiteral("bhfId"), sale.branchId);
    json.insert(QStringLiteral("trdInvcNo"), clip(sale.invoiceNumber, 50));
    json.insert(QStringLiteral("invcNo"), static_cast<double>(sale.invoiceSeq));
    json.insert(QStringLiteral("orgInvcNo"), credit ? static_cast<double>(sale.originalInvoiceSeq) : 0.0);
    json.insert(QStringLiteral("custTin"), clipOrNull(sale.customerTin, 11));
    json.insert(QStringLiteral("custNm"), clipOrNull(sale.customerName, 60));
    json.insert(QStringLiteral("salesTyCd"), QStringLiteral("N"));
    json.insert(QStringLiteral("rcptTyCd"), credit ? QStringLiteral("R") : QStringLiteral("S"));
    json.insert(QStringLiteral("pmtTyCd"), sale.paymentTypeCode);
    json.insert(QStringLiteral("salesSttsCd"), credit ? QStringLiteral("05") : QStringLiteral("02"));
    json.insert(QStringLiteral("cfmDt"), stamp);
    json.insert(QStringLiteral("salesDt"), dateOnly(sale.saleDate));
    json.insert(QStringLiteral("stockRlsDt"), credit ? QJsonValue(QJsonValue::Null) : QJsonValue(stamp));
    json.insert(QStringLiteral("cnclReqDt"), QJsonValue::Null);
    json.insert(QStringLiteral("cnclDt"), QJsonValue::Null);
    json.insert(QStringLiteral("rfdDt"), credit ? QJsonValue(stamp) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("rfdRsnCd"), credit ? QJsonValue(sale.refundReasonCode) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("totItemCnt"), static_cast<int>(sale.lines.size()));
    Money taxableSum = 0;
    // All five letters are written even if the sale uses only one; the unused ones carry 0. They
    // cover everything taxType returns for a line that passed the checks, so no amount is missing
    // from the sum.
    for (const QString& letter : letters) {
        json.insert(QStringLiteral("taxblAmt") + letter, major(taxable.value(letter)));
        json.insert(QStringLiteral("taxRt") + letter, taxRatePercent(letter));
        json.insert(QStringLiteral("taxAmt") + letter, major(taxes.value(letter)));
        taxableSum = moneyAdd(taxableSum, taxable.value(letter));
    }
    json.insert(QStringLiteral("totTaxblAmt"), major(taxableSum));
    json.insert(QStringLiteral("totTaxAmt"), major(result.totalTax));
    json.insert(QStringLiteral("totAmt"), major(result.totalAmount));
    json.insert(QStringLiteral("prchrAcptcYn"), QStringLiteral("N"));
    json.insert(QStringLiteral("remark"), clipOrNull(sale.remark, 400));
    json.insert(QStringLiteral("regrId"), clip(sale.registrantId, 20));
    json.insert(QStringLiteral("modrId"), clip(sale.registrantId, 20));
    json.insert(QStringLiteral("regrNm"), clip(sale.registrantName, 60));
    json.insert(QStringLiteral("modrNm"), clip(sale.registrantName, 60));
    QJsonObject receipt;
    receipt.insert(QStringLiteral("custTin"), clipOrNull(sale.customerTin, 11));
    receipt.insert(QStringLiteral("custMblNo"), clipOrNull(sale.customerMobile, 20));
    // The receipt block repeats the invoice sequence and customer PIN from the main object, so a
    // change to either must be made in both places.
    receipt.insert(QStringLiteral("rptNo"), static_cast<double>(sale.invoiceSeq));
    receipt.insert(QStringLiteral("trdeNm"), clipOrNull(sale.tradeName, 20));
    receipt.insert(QStringLiteral("adrs"), clipOrNull(sale.address, 200));
    receipt.insert(QStringLiteral("topMsg"), clipOrNull(sale.topMessage, 20));
    receipt.insert(QStringLiteral("btmMsg"), clipOrNull(sale.bottomMessage, 20));
    receipt.insert(QStringLiteral("prchrAcptcYn"), QStringLiteral("N"));
    json.insert(QStringLiteral("receipt"), receipt);
    json.insert(QStringLiteral("itemList"), items);
    result.json = json;
    return result;
}

// Gives a failed exchange the same shape as a reply from KRA. Its code 894 lies in the range that
// parseResponse treats as retryable.
Response transportFailure(const QString& message)
{
    Response response;
    response.resultCode = QStringLiteral("894");
    response.resultMessage = message;
    response.retryable = true;
    return response;
}

// A reply that is not a JSON object, or has no result code, is handled like a failed connection
// and can be tried again.
Response parseResponse(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return transportFailure(tr("KRA's reply could not be read."));
    const QJsonObject obj = doc.object();
    Response response;
    // toString gives an empty string for a value that is not text, so a code sent as a number
    // counts as missing.
    response.resultCode = obj.value(QStringLiteral("resultCd")).toString();
    response.resultMessage = obj.value(QStringLiteral("resultMsg")).toString();
    response.resultDate = obj.value(QStringLiteral("resultDt")).toString();
    response.ok = response.resultCode == QLatin1String("000");
    response.duplicate = response.resultCode == QLatin1String("994");
    bool numeric = false;
    const int code = response.resultCode.toInt(&numeric);
    // Only codes 891 to 899 are worth sending again. A duplicate, 994, lies outside that range and
    // has its own flag.
    response.retryable = numeric && code >= 891 && code <= 899;
    if (response.resultCode.isEmpty())
        return transportFailure(tr("KRA's reply had no result code."));
    response.data = obj.value(QStringLiteral("data")).toObject();
    // Receipt fields are filled only on success with data, so check ok before using them. The two
    // counters go through jsonInteger because they may arrive as numbers or as text.
    if (response.ok && !response.data.isEmpty()) {
        const QJsonObject& d = response.data;
        response.receiptNumber = jsonInteger(d.value(QStringLiteral("rcptNo")));
        response.totalReceiptNumber = jsonInteger(d.value(QStringLiteral("totRcptNo")));
        response.internalData = d.value(QStringLiteral("intrlData")).toString();
        response.receiptSignature = d.value(QStringLiteral("rcptSign")).toString();
        response.receiptDate = d.value(QStringLiteral("VSCURcptPbctDate")).toString();
        response.sdcId = d.value(QStringLiteral("sdcId")).toString();
        response.mrcNumber = d.value(QStringLiteral("mrcNo")).toString();
    }
    return response;
}

} // namespace Etims
