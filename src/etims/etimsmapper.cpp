/*
 * Rebuilds an invoice from a stored sale, taking its tax treatment from what the sale was charged,
 * not from the shop's settings of today. saleInput reads the sale, its tax split, lines, tenders
 * and customer, and uses the two static helpers to work out the lines' rate and whether prices
 * held the tax. saleBody wraps that input into a request and stops when the sale is missing or its
 * rates are unclear. creditNoteBody works from invoice numbers alone and reads nothing from the
 * database.
 */
#include "etims/etimsmapper.h"

#include "data/customerrepository.h"
#include "data/salerepository.h"
#include "etims/etimscatalog.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

EtimsMapper::EtimsMapper(QSqlDatabase db, const EtimsMapSettings& settings)
    : m_db(std::move(db))
    , m_settings(settings)
{
}

// The number depends on just the prefix and the sale id, so asking again gives the same one while
// the prefix stays. Sale 42 gives QP-42 and its refund QP-CN-42 before traderInvoiceNumber takes
// the text.
QString EtimsMapper::invoiceNumberFor(int saleId, bool creditNote) const
{
    QString prefix = m_settings.invoicePrefix.trimmed();
    if (prefix.isEmpty())
        prefix = QStringLiteral("QP");
    // Both values go into one arg call, so a percent sign and digit inside the prefix is not taken
    // for a placeholder.
    const QString text = creditNote ? QStringLiteral("%1-CN-%2").arg(prefix, QString::number(saleId))
                                    : QStringLiteral("%1-%2").arg(prefix, QString::number(saleId));
    return Digitax::traderInvoiceNumber(text);
}

// Works by elimination: rates that lines carry themselves are struck from the split, and what is
// left must belong to the default lines. With a split of 1600 and 0 and one line at 0, 1600 is
// left and is the answer.
int EtimsMapper::chargedDefaultRate(const QList<int>& splitRates, const QList<int>& lineRates, int shopRate)
{
    if (splitRates.isEmpty())
        return shopRate; // stored before the split: one total at the shop rate
    // The rates the sale charged that no line with a rate of its own explains.
    QList<int> left;
    for (int rate : splitRates)
        if (!lineRates.contains(rate) && !left.contains(rate))
            left.append(rate);
    if (left.size() == 1)
        return left.first();
    // Every charged rate is also some line's own rate. A single-rate split still gives a clear
    // answer; with several, only the shop rate can be picked, and only if the sale charged it.
    if (left.isEmpty())
        return splitRates.size() == 1 ? splitRates.first() : (splitRates.contains(shopRate) ? shopRate : -1);
    // Several rates are unexplained, so the shop rate is taken if it is among them and -1 returned
    // otherwise.
    return left.contains(shopRate) ? shopRate : -1;
}

bool EtimsMapper::chargedTaxInclusive(Money subtotal, Money discount, Money tax, Money total, bool shopInclusive)
{
    if (tax == 0)
        return shopInclusive;
    // With a subtotal of 11600, no discount and tax of 1600, a total of 11600 means inclusive; a
    // subtotal of 10000 with the same tax and total means exclusive. Totals that fit neither fall
    // back to the shop's mode.
    const Money net = moneySub(subtotal, discount);
    if (total == net)
        return true;
    if (total == moneyAdd(net, tax))
        return false;
    return shopInclusive;
}

Etims::SaleInput EtimsMapper::saleInput(int saleId, bool* found, QString* error) const
{
    Etims::SaleInput input;
    SaleRepository sales(m_db);
    const Sale sale = sales.getSaleById(saleId);
    // Set before the early return, so the caller can tell a missing sale from one without lines.
    if (found)
        *found = sale.id >= 1;
    if (sale.id < 1)
        return input;

    input.invoiceNumber = invoiceNumberFor(saleId, false);
    input.pricesIncludeTax =
        chargedTaxInclusive(sale.subtotal, sale.discount, sale.tax, sale.total, m_settings.taxInclusive);
    // The stored time is UTC; the invoice carries the till's local day.
    const QDateTime utc(sale.saleDate.date(), sale.saleDate.time(), QTimeZone::utc());
    // The day can change here: 22:30 UTC is already 01:30 of the next day on a till three hours
    // ahead.
    input.saleDate = utc.toLocalTime();

    // A sale that charged tax is filed with it, even if the shop has
    // switched tax off since.
    const bool taxOn = m_settings.taxEnabled || sale.tax != 0;
    const int shopRate = taxOn ? m_settings.standardRateBp : 0;
    const QList<TaxBreakdown> split = sales.getSaleTaxLines(saleId);
    QList<int> splitRates;
    for (const TaxBreakdown& t : split)
        splitRates.append(t.rateBp);
    // The lines with each product's current barcode and catalogue entry, in
    // one read (a product deleted since keeps its line, without a barcode).
    QSqlQuery lines(m_db);
    if (lines.prepare(QStringLiteral("SELECT si.product_id, si.product_name, si.quantity, si.price, si.tax_rate_bp, "
                                     "p.id, p.barcode, e.class_code, e.zero_kind FROM sale_items si "
                                     "LEFT JOIN products p ON p.id = si.product_id "
                                     "LEFT JOIN etims_item e ON e.product_id = si.product_id "
                                     "WHERE si.sale_id = ? ORDER BY si.id"))) {
        lines.addBindValue(saleId);
        if (lines.exec()) {
            while (lines.next()) {
                const int productId = lines.value(0).toInt();
                const QString classCode = lines.value(7).toString();
                // A NULL rate means the line was stored at the shop default. It is held as -1
                // until the whole sale has been read, because the default can't be worked out
                // before the other lines' rates are known.
                const int itemRate = lines.value(4).isNull() ? -1 : lines.value(4).toInt();
                Etims::Line line;
                line.itemCode = QStringLiteral("P%1").arg(productId);
                line.classCode = classCode.isEmpty() ? m_settings.defaultClassCode : classCode;
                line.name = lines.value(1).toString();
                line.barcode = lines.value(5).isNull() ? QString() : lines.value(6).toString();
                line.quantity = lines.value(2).toLongLong();
                line.unitPrice = lines.value(3).toLongLong();
                line.taxRateBp = taxOn ? itemRate : 0;
                // With tax off, each line goes out at rate 0 as NonVat, whatever the catalogue
                // says about it.
                line.zeroKind =
                    taxOn ? EtimsCatalog::zeroKindFrom(lines.value(8).toString()) : Etims::ZeroKind::NonVat;
                input.lines.append(line);
            }
        }
    }
    // Lines stored at the shop default go out at the rate the sale charged
    // them, which the shop rate may no longer be.
    QList<int> ownRates;
    // Must run before the -1 rates are replaced, or the defaults would count as lines with a rate
    // of their own.
    for (const Etims::Line& line : std::as_const(input.lines))
        if (line.taxRateBp >= 0)
            ownRates.append(line.taxRateBp);
    const int defaultRate = taxOn ? chargedDefaultRate(splitRates, ownRates, m_settings.standardRateBp) : 0;
    bool anyAtShopRate = false;
    for (Etims::Line& line : input.lines) {
        if (line.taxRateBp < 0) {
            anyAtShopRate = true;
            // An unclear rate still gets the shop rate, so no line leaves with -1; the error set
            // below is what makes saleBody refuse the sale.
            line.taxRateBp = defaultRate < 0 ? m_settings.standardRateBp : defaultRate;
        }
    }
    // Only a line at the shop rate needs to be told apart.
    if (defaultRate < 0 && anyAtShopRate && error)
        *error = QCoreApplication::translate("EtimsMapper",
                                             "Sale #%1 was charged several VAT rates and its lines at the shop rate "
                                             "cannot be told apart. File this invoice in the DigiTax dashboard by "
                                             "hand, or refund the sale and sell it again.")
                     .arg(saleId);

    for (const TaxBreakdown& t : split)
        input.rateTotals.append({t.rateBp, t.net, t.tax});
    // Without a split the whole sale becomes one total: 11600 with tax of 1600 is entered as net
    // 10000 and tax 1600.
    if (split.isEmpty()) {
        if (taxOn)
            input.rateTotals.append({shopRate, moneySub(sale.total, sale.tax), sale.tax});
        else
            input.rateTotals.append({shopRate, sale.total, 0});
    }

    // Recorded tenders take precedence over the sale's single payment method, which is read only
    // when there are none.
    const QList<SalePayment> tenders = sales.getSalePayments(saleId);
    if (!tenders.isEmpty()) {
        QList<std::pair<QString, qint64>> pairs;
        for (const SalePayment& p : tenders)
            pairs.append({p.method, p.amount});
        input.paymentTypeCode = Etims::paymentCodeForSplit(pairs);
    } else {
        input.paymentTypeCode = Etims::paymentCode(sale.paymentMethod);
        // A bill the customer's points paid in full took no money; older
        // sales stored it as "Cash".
        if (input.paymentTypeCode == QLatin1String("01") && sale.total > 0
            && moneySub(sale.amountPaid, sale.changeDue) <= 0) {
            QSqlQuery points(m_db);
            if (points.prepare(QStringLiteral("SELECT COALESCE(loyalty_points_redeemed, 0) FROM sales WHERE id = ?"))) {
                points.addBindValue(saleId);
                // The code changes only if points were really redeemed; if the query fails, the
                // cash code stays.
                if (points.exec() && points.next() && points.value(0).toInt() > 0)
                    input.paymentTypeCode = QStringLiteral("07");
            }
        }
    }

    QSqlQuery q(m_db);
    if (q.prepare(QStringLiteral("SELECT customer_id FROM sales WHERE id = ?"))) {
        q.addBindValue(saleId);
        if (q.exec() && q.next() && !q.value(0).isNull()) {
            CustomerRepository customers(m_db);
            const Customer customer = customers.getCustomerById(q.value(0).toInt());
            const QString pin = customer.taxPin.trimmed();
            // Name and PIN are set together, so a customer without a PIN leaves both unset.
            if (customer.id > 0 && !pin.isEmpty()) {
                input.customerTin = pin;
                input.customerName = customer.name;
            }
        }
    }
    return input;
}

Digitax::Body EtimsMapper::saleBody(int saleId, const QString& number) const
{
    bool found = false;
    QString rateError;
    Etims::SaleInput input = saleInput(saleId, &found, &rateError);
    Digitax::Body body;
    if (!found) {
        body.error = QCoreApplication::translate("EtimsMapper", "Sale #%1 was not found.").arg(saleId);
        return body;
    }
    // Checked before building, since the input is filled in even when its rates are a fallback.
    if (!rateError.isEmpty()) {
        body.error = rateError;
        return body;
    }
    if (!number.isEmpty())
        input.invoiceNumber = number;
    return Digitax::buildSaleBody(input, QString());
}

Digitax::Body EtimsMapper::creditNoteBody(int saleId, const QString& number, const QString& saleNumber) const
{
    Digitax::CreditNote note;
    note.saleId = QStringLiteral("pending");
    // The return date is the local day on which the body is built, not a date taken from the sale.
    note.returnDate = QDate::currentDate();
    note.invoiceNumber = number.isEmpty() ? invoiceNumberFor(saleId, true) : number;
    note.reason = QStringLiteral("06");
    note.invoiceDetails =
        QStringLiteral("Refund of sale %1").arg(saleNumber.isEmpty() ? invoiceNumberFor(saleId, false) : saleNumber);
    return Digitax::buildExpressCreditNoteBody(note);
}
