/*
 * Loads the sales of a range of local days into memory and derives from them what a history view
 * needs: filtered lists, totals, tender references, a printable details text and a CSV export.
 * load() replaces the sales, their tenders and the refunded ids together, and the other queries
 * work on that state. Filtered results are positions in the loaded list, so a new load() makes
 * older ones meaningless. The details text goes back to the database for the sale, its items, its
 * tax lines and its refund state.
 */
#include "backoffice/saleshistory.h"

#include "access/moneyformat.h"
#include "data/boundquery.h"
#include "data/csvwriter.h"
#include "data/database.h"
#include "data/localdays.h"
#include "data/refundrepository.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

// Not a stored method name: filter() turns it into a test for " + " in the sale's payment method.
const QString kMultiple = QStringLiteral("Multiple");
const QString kAllMethods = QStringLiteral("All Payment Methods");

QString rule(QChar c)
{
    return QString(31, c) + QLatin1Char('\n');
}

} // namespace

SalesHistory::SalesHistory(Database& database)
    : m_database(database)
{
}

// The tender map is filled by the same call that reads the sales. Refunds are picked by the date
// of their sale, not of the refund, so a sale in range that was refunded weeks later is still
// marked.
void SalesHistory::load(const QDate& from, const QDate& to)
{
    m_payments.clear();
    m_sales = m_database.sales()->getSalesWithPaymentsByDateRange(from, to, &m_payments);
    m_refunded.clear();

    const StampRange range = localDaysAsUtc(from, to);
    QSqlQuery q(m_database.connection());
    q.setForwardOnly(true);
    // The range is half-open: a sale stamped exactly range.end is left out.
    if (execBound(q,
                  QStringLiteral("SELECT r.sale_id FROM refunds r JOIN sales s ON s.id = r.sale_id "
                                 "WHERE s.sale_date >= ? AND s.sale_date < ?"),
                  {range.start, range.end})) {
        while (q.next())
            m_refunded.insert(q.value(0).toInt());
    }
}

// A sale must pass both the search and the method test. The result holds ascending positions in
// m_sales, not sale ids.
QVector<int> SalesHistory::filter(const QString& search, const QString& method) const
{
    QVector<int> shown;
    shown.reserve(m_sales.size());
    const QString needle = search.trimmed();
    for (int i = 0; i < m_sales.size(); ++i) {
        const Sale& sale = m_sales.at(i);
        if (!search.isEmpty()) {
            // Sale numbers match on any part: "12" finds 12, 112 and 1205. References match the
            // same way, but without regard to case.
            const bool idMatch = QString::number(sale.id).contains(search);
            if (!idMatch && !referenceText(sale.id).contains(needle, Qt::CaseInsensitive))
                continue;
        }
        if (method == kMultiple) {
            // A sale paid "Cash + Card" is listed under "Multiple", but not under "Cash" or
            // "Card", because the other methods need an exact match.
            if (!sale.paymentMethod.contains(QStringLiteral(" + ")))
                continue;
        } else if (!method.isEmpty() && method != kAllMethods && sale.paymentMethod != method) {
            continue;
        }
        shown.append(i);
    }
    return shown;
}

// Refunded sales are not taken out of these figures. The positions must come from a filter() call
// made since the last load().
SalesHistorySummary SalesHistory::summary(const QVector<int>& shown) const
{
    SalesHistorySummary s;
    for (int i : shown) {
        s.total = moneyAdd(s.total, m_sales.at(i).total);
        s.tax = moneyAdd(s.tax, m_sales.at(i).tax);
    }
    s.count = shown.size();
    // The test avoids dividing by zero when nothing is listed. A total of 1000 over 3 sales gives
    // 333.
    s.average = s.count > 0 ? s.total / s.count : 0;
    return s;
}

QString SalesHistory::referenceText(int saleId) const
{
    const auto it = m_payments.constFind(saleId);
    if (it == m_payments.constEnd())
        return {};
    const QList<SalePayment>& payments = it.value();
    QStringList parts;
    for (const SalePayment& p : payments) {
        const QString ref = p.reference.trimmed();
        if (ref.isEmpty())
            continue;
        // The count includes tenders without a reference, so cash plus a card payment with
        // reference A1 gives "Card: A1", not a bare "A1".
        parts << (payments.size() >= 2 ? p.method + QStringLiteral(": ") + ref : ref);
    }
    return parts.join(QStringLiteral("; "));
}

QString SalesHistory::paymentLines(int saleId) const
{
    // A sale outside the loaded range has no entry in the map, so its tenders are read from the
    // database instead.
    QList<SalePayment> payments = m_payments.value(saleId);
    if (payments.isEmpty())
        payments = m_database.sales()->getSalePayments(saleId);
    QString text;
    for (const SalePayment& p : payments) {
        text += QStringLiteral("  %1  %2").arg(p.method, formatMoney(p.amount));
        const QString ref = p.reference.trimmed();
        if (!ref.isEmpty())
            text += QStringLiteral("  ") + ref;
        text += QLatin1Char('\n');
    }
    return text;
}

QString SalesHistory::localText(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString SalesHistory::rateText(int rateBp)
{
    if (rateBp % 100 == 0)
        return QString::number(rateBp / 100);
    // Whole percents have already returned, so at most one trailing zero can be left: 1250 gives
    // "12.50", then "12.5", while 1605 stays "16.05".
    QString text = QString::number(rateBp / 100.0, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString SalesHistory::detailsText(int saleId) const
{
    SaleRepository* repo = m_database.sales();
    const Sale sale = repo->getSaleById(saleId);
    const QList<SaleItem> items = repo->getSaleItems(saleId);
    const QList<TaxBreakdown> taxes = repo->getSaleTaxLines(saleId);
    const bool refunded = m_database.refunds()->isRefunded(saleId);

    const QChar heavy(0x2550), light(0x2500);
    QString t;
    t += rule(heavy);
    t += QStringLiteral("         SALE DETAILS\n");
    t += rule(heavy);
    t += QLatin1Char('\n');
    t += QStringLiteral("Sale ID: #%1\n").arg(sale.id);
    t += QStringLiteral("Date: %1\n").arg(localText(sale.saleDate));
    t += QStringLiteral("Payment: %1\n").arg(sale.paymentMethod);
    t += paymentLines(saleId);
    t += QLatin1Char('\n');
    t += QStringLiteral("ITEMS PURCHASED:\n");
    t += rule(light);
    for (const SaleItem& item : items) {
        t += QStringLiteral("%1 x %2\n").arg(item.quantity).arg(item.productName);
        t += QStringLiteral("  @ %1 = %2\n").arg(formatMoney(item.price), formatMoney(item.subtotal));
        t += QLatin1Char('\n');
    }
    t += rule(light);
    t += QStringLiteral("Subtotal:  %1\n").arg(formatMoney(sale.subtotal));
    // With two or more rates each gets its own line and amount. A single rate above zero is named
    // beside the sale's tax, so 1600 prints "Tax (16%)". No tax line, or a single zero rate,
    // leaves the plain label.
    if (taxes.size() >= 2) {
        for (const TaxBreakdown& line : taxes)
            t += QStringLiteral("Tax %1%:  %2\n").arg(rateText(line.rateBp), formatMoney(line.tax));
    } else if (taxes.size() == 1 && taxes.first().rateBp > 0) {
        t += QStringLiteral("Tax (%1%): %2\n").arg(rateText(taxes.first().rateBp), formatMoney(sale.tax));
    } else {
        t += QStringLiteral("Tax:       %1\n").arg(formatMoney(sale.tax));
    }
    if (sale.discount > 0)
        t += QStringLiteral("Discount:  -%1\n").arg(formatMoney(sale.discount));
    t += rule(heavy);
    t += QStringLiteral("TOTAL:     %1\n").arg(formatMoney(sale.total));
    t += rule(heavy);
    if (refunded) {
        t += QLatin1Char('\n');
        t += QStringLiteral("THIS SALE HAS BEEN REFUNDED\n");
    }
    return t;
}

// A failed open() or commit() returns false and passes on the writer's text; error may be null.
// The payment method is written as stored, without the refunded mark.
bool SalesHistory::exportCsv(const QString& path, QString* error) const
{
    CsvWriter writer(path);
    if (!writer.open()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    writer.writeTextRow({QStringLiteral("Sale ID"), QStringLiteral("Date"), QStringLiteral("Payment Method"),
                         QStringLiteral("Reference"), QStringLiteral("Subtotal"), QStringLiteral("Tax"),
                         QStringLiteral("Discount"), QStringLiteral("Total")});
    for (const Sale& sale : m_sales) {
        // The cells must stay in the order of the heading row above. Dates are local time without
        // an offset.
        writer.writeRow({Csv::number(sale.id),
                         Csv::text(sale.saleDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))),
                         Csv::text(sale.paymentMethod), Csv::text(referenceText(sale.id)), Csv::money(sale.subtotal),
                         Csv::money(sale.tax), Csv::money(sale.discount), Csv::money(sale.total)});
    }
    if (!writer.commit()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    return true;
}

// from and to are written only when the entry is known, so a caller's dates survive a false
// return.
bool SalesHistory::quickRange(const QString& item, const QDate& today, QDate* from, QDate* to)
{
    QDate f, t = today;
    if (item == QLatin1String("Today")) {
        f = today;
    } else if (item == QLatin1String("Yesterday")) {
        f = t = today.addDays(-1);
    } else if (item == QLatin1String("Last 7 Days")) {
        f = today.addDays(-7);
    } else if (item == QLatin1String("Last 30 Days")) {
        f = today.addDays(-30);
    } else if (item == QLatin1String("This Month")) {
        f = QDate(today.year(), today.month(), 1);
    } else if (item == QLatin1String("Last Month")) {
        // Counting from the first of the month avoids month-length trouble: on 31 March it gives 1
        // February to the last day of February, and in January it steps back into December.
        const QDate firstOfThis(today.year(), today.month(), 1);
        f = firstOfThis.addMonths(-1);
        t = firstOfThis.addDays(-1);
    } else {
        return false;
    }
    *from = f;
    *to = t;
    return true;
}
