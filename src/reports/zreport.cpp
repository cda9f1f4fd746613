/*
 * Gathers one till's end-of-day or single-shift figures from the sales database, works out the
 * cash-up, and turns the result into an HTML page, a chat message, a confirmation question and a
 * stored sign-off row. Control runs windowOf, then the queries in build, then settle, which adds
 * floats, expected cash and variance; the renderers and the sign-off functions read the finished
 * ZReportData and query no sales themselves. Sales queries split on kOwnDrawer, so sales of paired
 * terminals appear as a separate figure and stay out of the drawer's cash. Amounts remain integer
 * hundredths throughout and become text at the moment of output.
 */
#include "reports/zreport.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/localdays.h"
#include "data/money.h"
#include "data/salesanalyticsrepository.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {

// Reads an integer column that already holds hundredths, so nothing is scaled here: 995 stays 995.
// A NULL or unreadable value becomes 0, because toLongLong returns 0 when it can't convert.
Money cents(const QVariant& hundredths)
{
    return hundredths.toLongLong();
}

// Prepares `sql`, binds the window twice per "?"-pair and runs it.
bool runOver(QSqlQuery& q, const QString& sql, const ZReport::Window& w, int pairs = 1)
{
    // Forward-only has to be set before the query is executed. It spares Qt from caching rows, and
    // in return callers may step with next() only, which is how build reads its results.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    // Binding is positional, so the SQL must have its start and end placeholders in that order and
    // no other "?" before or between them. With pairs = 2 the values bound are start, end, start,
    // end.
    for (int i = 0; i < pairs; ++i) {
        q.addBindValue(w.start);
        q.addBindValue(w.end);
    }
    return q.exec();
}

QString money(Money amount)
{
    return formatMoney(amount);
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Label and value are inserted as they come, so a caller with outside text must pass it through
// esc first, as renderHtml does with the tax label. The three-argument arg() fills its places in
// one pass, so a "%1" inside a value is not taken for a placeholder.
QString kv(const QString& label, const QString& value, const QString& cls = QString())
{
    // The blanks keep label and value apart where flex layout is not drawn
    // (the window's rich-text view, the print).
    return QStringLiteral("<div class='kv'><span class='kv-label'>%1</span>&nbsp;&nbsp;<span class='kv-value %3'>%2</span>"
                          "</div>")
        .arg(label, value, cls);
}

// Sales rung on this till; those a paired terminal pushed went into its
// own drawer.
const char kOwnDrawer[] = "COALESCE(s.terminal_id, '') = ''";

// The one VAT rate of the report's VAT as "16%", or empty when it holds
// several rates. A report without a split by rate names the shop's rate.
QString singleTaxRate(const ZReportData& data, const BusinessSettings& settings)
{
    // The shop's rate is a fraction and the stored rates are basis points, so it is scaled to
    // match: 0.16 becomes 1600. Rounding matters because a product such as 1599.9999 would be cut
    // to 1599 by a plain cast and then count as a second rate.
    const int shopRate = static_cast<int>(std::lround(settings.taxRate * 10000.0));
    QList<int> rates = data.taxRatesBp;
    if (data.taxAtShopRate || rates.isEmpty())
        rates.append(shopRate);
    // std::unique drops equal neighbours only, hence the sort first. Rates {1600} plus a shop rate
    // of 1600 shrink to one entry and give a name; {1600, 800} stay two, and the empty result
    // makes the renderers leave the rate out.
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    if (rates.size() != 1)
        return QString();
    // Basis points divided by 100 give the percentage, and the 'g' format drops trailing zeros:
    // 1600 gives "16%" and 825 gives "8.25%".
    return QString::number(rates.first() / 100.0, 'g', 6) + QLatin1Char('%');
}

// A share in percent, for display only.
double shareOf(Money part, Money whole)
{
    // A whole of zero or less gives 0 rather than a division by zero, so a period without gross
    // sales still prints a share. The double never flows back into a Money value.
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100.0 : 0.0;
}

// The pieces join into one string with nothing between them, so each rule must close itself.
// renderHtml reads the array as Latin-1, so characters outside that set would come out garbled.
// The class names here are the ones the markup in renderHtml and kv uses.
const char kStyle[] =
    "body { font-family: 'Segoe UI', Arial, sans-serif; margin: 20px; color: #222; background: #fff; }"
    "h1 { color: #1a237e; border-bottom: 3px solid #1a237e; padding-bottom: 6px; }"
    "h2 { color: #283593; margin-top: 22px; border-left: 4px solid #3f51b5; padding-left: 8px; }"
    "table { width: 100%; border-collapse: collapse; margin-top: 8px; }"
    "th { background: #3f51b5; color: white; padding: 8px; text-align: left; }"
    "td { padding: 7px; border-bottom: 1px solid #e0e0e0; }"
    "tr:nth-child(even) td { background: #f5f5f5; }"
    "tr.total-row td { font-weight: bold; background: #e8eaf6; border-top: 2px solid #3f51b5; }"
    ".highlight { color: #e53935; font-weight: bold; }"
    ".section { margin-top: 20px; }"
    ".kv { display: flex; justify-content: space-between; padding: 5px 0; border-bottom: 1px solid #eee; }"
    ".kv-label { color: #555; }"
    ".kv-value { font-weight: bold; }"
    ".positive { color: #2e7d32; }"
    ".negative { color: #c62828; }";

} // namespace

namespace ZReport {

// Both ends come back as UTC text that the queries compare with the stored stamps as start <=
// stamp < end. A chosen shift that lacks a valid opening time falls through to the whole local
// day.
Window windowOf(const ZReportRequest& request)
{
    if (request.shift.shiftId > 0 && request.shift.openedAt.isValid()) {
        // Stamps are to the second; the closing second still belongs to the shift.
        const QDateTime end = request.shift.closedAt.isValid() ? request.shift.closedAt
                                                               : QDateTime::currentDateTime();
        // The extra second makes up for the exclusive end: a shift closed at 18:00:05 gets the end
        // 18:00:06, so a sale stamped 18:00:05 is still counted.
        return {utcStampText(request.shift.openedAt), utcStampText(end.addSecs(1))};
    }
    const StampRange day = localDaysAsUtc(request.date, request.date);
    return {day.start, day.end};
}

// Worked in hundredths: a float of 5000, cash sales of 20000 and cash refunds of 1500 give 23500.
// refundCash is passed as a positive amount and subtracted here; a negative one would raise the
// expected cash.
Money expectedCash(Money openingFloat, Money cashSales, Money refundCash)
{
    return moneySub(moneyAdd(openingFloat, cashSales), refundCash);
}

QString shiftLabel(const ShiftRecord& shift)
{
    return QStringLiteral("Shift #%1 — %2").arg(QString::number(shift.shiftId), shift.cashierName);
}

// Each query sits in its own block, so its QSqlQuery is destroyed, and its result released, before
// the next one starts. The queries are independent of each other and each writes its own fields;
// the cash-up waits for settle. The date comes from the request even when a shift sets the window.
ZReportData build(QSqlDatabase db, const ZReportRequest& request)
{
    ZReportData d;
    d.date = request.date;
    const Window w = windowOf(request);

    {
        // An aggregate without GROUP BY returns one row even for a period without sales, but SUM
        // is then NULL, which COALESCE turns into 0. The alias s is required because kOwnDrawer
        // names its column through it.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total), 0), COALESCE(SUM(discount), 0), "
                                   "COALESCE(SUM(tax), 0) FROM sales s WHERE sale_date >= ? AND sale_date < ? AND ")
                        + kOwnDrawer,
                    w)
            && q.next()) {
            d.transactionCount = q.value(0).toInt();
            d.netSales = cents(q.value(1));
            d.discounts = cents(q.value(2));
            d.taxCollected = cents(q.value(3));
            // Gross is rebuilt from the stored totals, which are net of discount: 950 net plus 50
            // discount gives 1000.
            d.grossSales = moneyAdd(d.discounts, d.netSales);
        }
    }
    {
        // The exact complement of the query above. Because kOwnDrawer wraps terminal_id in
        // COALESCE it is never NULL, so NOT flips it cleanly and a sale lands on one side or the
        // other, never on both or neither.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total), 0) FROM sales s "
                                   "WHERE sale_date >= ? AND sale_date < ? AND NOT ")
                        + kOwnDrawer,
                    w)
            && q.next()) {
            d.terminalSaleCount = q.value(0).toInt();
            d.terminalSales = cents(q.value(1));
        }
    }
    {
        // Split rows with no tax or a zero rate are skipped, so zero-rated goods sold beside 16%
        // goods don't make the report look as if it had two rates.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT DISTINCT t.rate_bp FROM sale_tax t JOIN sales s ON s.id = t.sale_id "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? AND t.rate_bp > 0 AND t.tax <> 0 AND ")
                        + kOwnDrawer + QStringLiteral(" ORDER BY t.rate_bp DESC"),
                    w)) {
            while (q.next())
                d.taxRatesBp.append(q.value(0).toInt());
        }
    }
    {
        // Looks for at least one taxed sale that has no rows in sale_tax. EXISTS can stop at the
        // first match, and the answer makes singleTaxRate add the shop's rate to the ones found
        // above.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT EXISTS (SELECT 1 FROM sales s WHERE s.sale_date >= ? AND s.sale_date < ? "
                                   "AND s.tax <> 0 AND NOT EXISTS (SELECT 1 FROM sale_tax t WHERE t.sale_id = s.id) "
                                   "AND ")
                        + kOwnDrawer + QLatin1Char(')'),
                    w)
            && q.next())
            d.taxAtShopRate = q.value(0).toBool();
    }
    {
        // Refunds are picked by their own date, not the sale's: money handed back today for a sale
        // made yesterday belongs to today's report, since it left the drawer today.
        QSqlQuery q(db);
        if (runOver(q,
                    // Refunds from before the cash part was kept paid all their money in cash.
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total_refunded), 0), "
                                   "COALESCE(SUM(money_refunded), 0), "
                                   "COALESCE(SUM(COALESCE(cash_refunded, money_refunded)), 0) FROM refunds "
                                   "WHERE refund_date >= ? AND refund_date < ?"),
                    w)
            && q.next()) {
            d.refundCount = q.value(0).toInt();
            d.refundTotal = cents(q.value(1));
            d.refundMoney = cents(q.value(2));
            d.refundCash = cents(q.value(3));
        }
    }
    {
        // Sorted by total with the method name as the tie-break, so two methods with equal totals
        // keep the same order from one run to the next. salePaidBySql gets the alias s to build
        // its expression for this query's sales table.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT %1 AS method, COUNT(*), COALESCE(SUM(s.total), 0) AS t FROM sales s "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? AND %2 "
                                   "GROUP BY method ORDER BY t DESC, method")
                        .arg(salePaidBySql(QStringLiteral("s")), QLatin1String(kOwnDrawer)),
                    w)) {
            while (q.next())
                d.payments.append({q.value(0).toString(), q.value(1).toInt(), cents(q.value(2))});
        }
    }
    {
        // A sale with tenders keeps its cash tenders less the change handed
        // back beyond them: what they exceed the money kept by, never more
        // than the change given (store credit and points paid the rest of
        // the bill, as the sale's journal books it); a cash sale without
        // tenders keeps what store credit left of its total, or where points
        // paid part of it (older files stored a bill points paid as "Cash")
        // only the money handed over less the change. Sales pushed by paired
        // terminals went into their own drawers.
        QSqlQuery q(db);
        // Subselects keep one row per sale; joining the tenders would repeat its total. A 1500
        // cash tender on a 1000 bill with 500 change has paid 1500 and kept 1000, so 1500 -
        // MIN(500, 500) = 1000. Had the tender been stored as 1000, paid - kept is 0 and nothing
        // comes off. Without tenders, a cash sale of 1000 with 300 store credit counts 700. IS NOT
        // also sends a NULL method to 0, where <> would give NULL and fall through to the later
        // branches.
        if (runOver(q,
                    QStringLiteral(
                        "SELECT COALESCE(SUM(CASE WHEN n > 0 THEN cash - MIN(change, MAX(0, paid - kept)) "
                        "  WHEN method IS NOT 'Cash' THEN 0 "
                        "  WHEN points > 0 THEN MAX(0, MIN(total - credit, kept)) ELSE MAX(0, total - credit) END), 0) FROM ("
                        "  SELECT s.total AS total, s.payment_method AS method, "
                        "  COALESCE(s.loyalty_points_redeemed, 0) AS points, COALESCE(s.store_credit_used, 0) AS credit, "
                        "  COALESCE(s.amount_paid, 0) - COALESCE(s.change_due, 0) AS kept, "
                        "  MAX(0, COALESCE(s.change_due, 0)) AS change, "
                        "  (SELECT COUNT(*) FROM sale_payments sp WHERE sp.sale_id = s.id) AS n, "
                        "  (SELECT COALESCE(SUM(sp.amount), 0) FROM sale_payments sp WHERE sp.sale_id = s.id) AS paid, "
                        "  (SELECT COALESCE(SUM(sp.amount), 0) FROM sale_payments sp "
                        "   WHERE sp.sale_id = s.id AND sp.method = 'Cash') AS cash "
                        "  FROM sales s WHERE s.sale_date >= ? AND s.sale_date < ? AND ")
                        + kOwnDrawer + QLatin1Char(')'),
                    w)
            && q.next())
            d.cashSales = cents(q.value(0));
    }
    {
        // The join repeats a sale once per item line, so the sums must use columns of si; adding
        // s.total here would count a sale several times. The inner join on products leaves out
        // lines whose product row no longer exists.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT p.category, COALESCE(SUM(si.quantity), 0), COALESCE(SUM(si.subtotal), 0) AS t "
                                   "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                                   "JOIN products p ON p.id = si.product_id "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? AND %1 "
                                   "GROUP BY p.category ORDER BY t DESC, p.category")
                        .arg(QLatin1String(kOwnDrawer)),
                    w)) {
            while (q.next())
                d.categories.append({q.value(0).toString(), q.value(1).toInt(), cents(q.value(2))});
        }
    }
    {
        // The name is the one on the product's latest line in the period.
        QSqlQuery q(db);
        // Relies on SQLite's rule that a bare column beside a lone MAX() comes from the row
        // holding that maximum, so product_name belongs to the highest si.id. MAX(si.id) must
        // therefore stay in the select list though its value is not read, which is why reading
        // starts at column 1.
        if (runOver(q,
                    QStringLiteral("SELECT MAX(si.id), si.product_name, COALESCE(SUM(si.quantity), 0), "
                                   "COALESCE(SUM(si.subtotal), 0) AS t "
                                   "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? AND %1 "
                                   "GROUP BY si.product_id ORDER BY t DESC, si.product_id LIMIT 10")
                        .arg(QLatin1String(kOwnDrawer)),
                    w)) {
            while (q.next())
                d.topProducts.append({q.value(1).toString(), q.value(2).toInt(), cents(q.value(3))});
        }
    }

    // Must come after the queries, because the expected cash needs cashSales and refundCash.
    return settle(d, request);
}

// Works on its own copy and touches no database, so the cash-up can be worked out again from
// figures already gathered when a typed amount changes.
ZReportData settle(ZReportData d, const ZReportRequest& request)
{
    // The shift table keeps major units; they become hundredths here, once.
    if (request.shift.shiftId > 0) {
        d.shiftId = request.shift.shiftId;
        d.shiftLabel = shiftLabel(request.shift);
        d.cashierName = request.shift.cashierName;
        d.openingFloat = moneyFromMajor(request.shift.openingFloat);
        d.closingFloat = moneyFromMajor(request.shift.closingFloat);
    } else {
        // No shift id is written here, so the -1 from a fresh ZReportData stays, and maySignOff
        // relies on that to tell a whole-day report from a shift's. Without an open shift the
        // cashier stays empty and signOffRow puts the business name in its place.
        d.shiftLabel = QStringLiteral("All Shifts");
        if (request.openShift.isOpen) {
            d.cashierName = request.openShift.cashierName;
            d.openingFloat = moneyFromMajor(request.openShift.openingFloat);
        }
    }
    // These tests ask whether an amount was typed, not whether it is non-zero, so a typed 0
    // replaces the shift's float. They must follow the block above, which would otherwise
    // overwrite the typed values.
    if (request.typedOpeningFloat)
        d.openingFloat = *request.typedOpeningFloat;
    if (request.typedCountedCash)
        d.closingFloat = *request.typedCountedCash;

    // Computed once both floats are final. Variance is counted minus expected, so a positive value
    // is cash over and a negative one a shortage: 23300 counted against 23500 expected gives -200.
    d.expectedCash = expectedCash(d.openingFloat, d.cashSales, d.refundCash);
    d.variance = moneySub(d.closingFloat, d.expectedCash);
    return d;
}

// Builds the page by appending sections in reading order; sections and rows without data are left
// out. Amounts are taken from data as settled, so the page and the stored sign-off show the same
// expected cash and variance.
QString renderHtml(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt)
{
    // A fixed locale keeps the weekday and month names in English, in line with the fixed English
    // headings, whatever language the system uses.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString h;
    h += QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>");
    h += QLatin1String(kStyle);
    h += QStringLiteral("</style></head><body>");
    h += QStringLiteral("<h1>Z-Report — End of Day</h1>");
    // The texts go into a single arg() call on purpose. Chained calls would scan the inserted
    // business name again, and a name containing "%2" would swallow the date.
    h += QStringLiteral("<p><strong>Business:</strong> %1 &nbsp;|&nbsp; <strong>Date:</strong> %2 &nbsp;|&nbsp; "
                        "<strong>Shift:</strong> %3</p>")
             .arg(esc(settings.businessName), english.toString(data.date, QStringLiteral("dddd, MMMM d yyyy")),
                  esc(data.shiftLabel));
    h += QStringLiteral("<p><em>Generated: %1</em></p>")
             .arg(generatedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));

    h += QStringLiteral("<h2>Sales Summary</h2><div class='section'>");
    h += kv(QStringLiteral("Transactions"), QString::number(data.transactionCount));
    h += kv(QStringLiteral("Gross Sales (before refunds)"), money(data.grossSales));
    if (data.discounts > 0)
        h += kv(QStringLiteral("Discounts Applied"), QStringLiteral("-") + money(data.discounts),
                QStringLiteral("highlight"));
    h += kv(QStringLiteral("Net Sales (before refunds)"), money(data.netSales));
    if (data.refundCount > 0)
        h += kv(QStringLiteral("Refunds (%1)").arg(data.refundCount),
                QStringLiteral("-") + money(data.refundTotal), QStringLiteral("highlight"));
    h += kv(QStringLiteral("Net Sales after Refunds"), money(data.netAfterRefunds()));
    if (settings.taxEnabled && data.taxCollected > 0) {
        // An empty rate means the tax came from several rates, so the label names none rather than
        // a wrong one.
        const QString rate = singleTaxRate(data, settings);
        h += kv(rate.isEmpty() ? QStringLiteral("%1 Collected (before refunds)").arg(esc(settings.taxLabel))
                               : QStringLiteral("%1 Collected (%2, before refunds)").arg(esc(settings.taxLabel), rate),
                money(data.taxCollected));
    }
    if (data.terminalSaleCount > 0)
        h += kv(QStringLiteral("Sales at Paired Terminals (%1, in their own drawers)").arg(data.terminalSaleCount),
                money(data.terminalSales));
    h += QStringLiteral("</div>");

    if (!data.payments.isEmpty()) {
        h += QStringLiteral("<h2>By Payment Method</h2><table><tr><th>Method</th><th>Transactions</th><th>Total</th></tr>");
        for (const auto& p : data.payments)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(esc(p.method), QString::number(p.count), money(p.total));
        h += QStringLiteral("</table>");
    }

    // The section appears once either float is above zero; with neither entered there is no count
    // to compare, and the cash rows are left out. renderText uses the same condition, so change
    // both together.
    if (data.openingFloat > 0 || data.closingFloat > 0) {
        h += QStringLiteral("<h2>Cash Reconciliation</h2><div class='section'>");
        // The rows add up: float + cash sales - cash refunded = expected.
        h += kv(QStringLiteral("Opening Float"), money(data.openingFloat));
        h += kv(QStringLiteral("Cash Sales"), money(data.cashSales));
        if (data.refundCash != 0)
            h += kv(QStringLiteral("Cash Refunded"), QStringLiteral("-") + money(data.refundCash),
                    QStringLiteral("highlight"));
        h += kv(QStringLiteral("Expected Cash"), money(data.expectedCash));
        h += kv(QStringLiteral("Closing Float (Counted)"), money(data.closingFloat));
        // The plus is added by hand, and a drawer that balances exactly prints as "+" and zero in
        // the positive style. A shortage goes to money() as a negative amount, with no sign added
        // here.
        if (data.variance >= 0)
            h += kv(QStringLiteral("Variance"), QStringLiteral("+") + money(data.variance),
                    QStringLiteral("positive"));
        else
            h += kv(QStringLiteral("Variance"), money(data.variance), QStringLiteral("negative"));
        h += QStringLiteral("</div>");
    }

    if (!data.categories.isEmpty()) {
        h += QStringLiteral("<h2>Sales by Category</h2><table><tr><th>Category</th><th>Qty Sold</th><th>Sales</th>"
                            "<th>Share</th></tr>");
        int units = 0;
        for (const auto& c : data.categories) {
            units += c.quantity;
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4%</td></tr>")
                     .arg(esc(c.category), QString::number(c.quantity), money(c.sales),
                          QString::number(shareOf(c.sales, data.grossSales), 'f', 1));
        }
        h += QStringLiteral("<tr class='total-row'><td>TOTAL</td><td>%1</td><td>%2</td><td>100%</td></tr></table>")
                 .arg(QString::number(units), money(data.grossSales));
    }

    if (!data.topProducts.isEmpty()) {
        h += QStringLiteral("<h2>Top Products</h2><table><tr><th>#</th><th>Product</th><th>Qty</th><th>Sales</th></tr>");
        int rank = 0;
        for (const auto& p : data.topProducts)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                     .arg(QString::number(++rank), esc(p.name), QString::number(p.quantity), money(p.sales));
        h += QStringLiteral("</table>");
    }

    h += QStringLiteral("<br><hr><p style='color:#999;font-size:0.85em;text-align:center;'>%1 &mdash; Report "
                        "generated by QuorvanePOS</p></body></html>")
             .arg(esc(settings.businessName));
    return h;
}

// Plain text for a chat, so nothing is HTML-escaped, and the asterisks and underscores are the
// chat's bold and italic marks. It is shorter than the page: payment methods are left out and the
// lists stop at five entries.
QString renderText(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt)
{
    QString t;
    t += QStringLiteral("📊 *Z-REPORT*\n");
    t += QString(20, QChar(0x2501)) + QStringLiteral("\n\n");
    t += QStringLiteral("📅 Date: %1\n").arg(data.date.toString(QStringLiteral("yyyy-MM-dd")));
    t += QStringLiteral("🏪 %1\n").arg(settings.businessName);
    t += QStringLiteral("👤 %1\n\n").arg(data.shiftLabel);
    t += QStringLiteral("💰 *SALES SUMMARY*\n");
    t += QStringLiteral("Transactions: %1\n").arg(data.transactionCount);
    t += QStringLiteral("Gross Sales: %1\n").arg(money(data.grossSales));
    if (data.discounts > 0)
        t += QStringLiteral("Discounts: -%1\n").arg(money(data.discounts));
    t += QStringLiteral("*Net Sales: %1*\n").arg(money(data.netSales));
    if (settings.taxEnabled && data.taxCollected > 0) {
        const QString rate = singleTaxRate(data, settings);
        // The label is joined on rather than passed into the pattern, so a percent sign in it
        // can't be taken for a placeholder.
        t += settings.taxLabel
            + (rate.isEmpty() ? QStringLiteral(": %1\n").arg(money(data.taxCollected))
                              : QStringLiteral(" (%1): %2\n").arg(rate, money(data.taxCollected)));
    }
    // The count is made a string first because the multi-argument arg() accepts strings only; it
    // fills both places in one pass.
    if (data.terminalSaleCount > 0)
        t += QStringLiteral("Sales at Paired Terminals (%1, in their own drawers): %2\n")
                 .arg(QString::number(data.terminalSaleCount), money(data.terminalSales));
    if (data.openingFloat > 0 || data.closingFloat > 0) {
        t += QStringLiteral("\n💵 *CASH RECONCILIATION*\n");
        t += QStringLiteral("Opening Float: %1\n").arg(money(data.openingFloat));
        t += QStringLiteral("Cash Sales: %1\n").arg(money(data.cashSales));
        if (data.refundCash != 0)
            t += QStringLiteral("Cash Refunded: -%1\n").arg(money(data.refundCash));
        t += QStringLiteral("Expected Cash: %1\n").arg(money(data.expectedCash));
        t += QStringLiteral("Closing Float: %1\n").arg(money(data.closingFloat));
        // Zero counts as over and gets the plus. For a shortage the sign is flipped before
        // formatting: -200 becomes 0 - (-200) = 200.
        const bool over = data.variance >= 0;
        // A shortage shows by the warning sign alone, without a minus.
        t += QStringLiteral("%1 Variance: %2%3\n")
                 .arg(over ? QStringLiteral("✅") : QStringLiteral("⚠\uFE0F"), over ? QStringLiteral("+") : QString(),
                      money(over ? data.variance : moneySub(0, data.variance)));
    }
    if (!data.categories.isEmpty()) {
        t += QStringLiteral("\n📂 *SALES BY CATEGORY*\n");
        // build sorts categories by sales, highest first, so the first five are the best sellers.
        // The size test comes first and covers shorter lists.
        for (qsizetype i = 0; i < data.categories.size() && i < 5; ++i) {
            const auto& c = data.categories.at(i);
            t += QStringLiteral("• ") + c.category
                + QStringLiteral(": %1 (%2%)\n")
                      .arg(money(c.sales), QString::number(shareOf(c.sales, data.grossSales), 'f', 0));
        }
    }
    if (!data.topProducts.isEmpty()) {
        t += QStringLiteral("\n🏆 *TOP 5 PRODUCTS*\n");
        for (qsizetype i = 0; i < data.topProducts.size() && i < 5; ++i) {
            const auto& p = data.topProducts.at(i);
            t += QStringLiteral("%1. %2\n   ×%3 — %4\n")
                     .arg(QString::number(i + 1), p.name, QString::number(p.quantity), money(p.sales));
        }
    }
    t += QStringLiteral("\n_Generated: %1_").arg(generatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return t;
}

// Copies the settled figures without recalculating, so the row matches the report the user saw.
// closingFloat becomes countedCash, and amounts stay in hundredths.
SignOffRow signOffRow(const ZReportData& data, const BusinessSettings& settings, const QString& signedOffBy)
{
    SignOffRow r;
    r.reconciliationDate = data.date.toString(QStringLiteral("yyyy-MM-dd"));
    r.cashierName = data.cashierName.isEmpty() ? settings.businessName : data.cashierName;
    r.openingFloat = data.openingFloat;
    r.cashSales = data.cashSales;
    r.expectedCash = data.expectedCash;
    r.countedCash = data.closingFloat;
    r.variance = data.variance;
    r.signedOffBy = signedOffBy;
    return r;
}

QString signOffQuestion(const ZReportData& data)
{
    // The refund line carries its own line break and fills place %4, so without cash refunds it
    // vanishes completely instead of leaving a blank line in the question.
    const QString refunded = data.refundCash != 0
        ? QStringLiteral("Cash Refunded:  -") + money(data.refundCash) + QLatin1Char('\n')
        : QString();
    return QStringLiteral("Till Sign-Off — %1\n\nOpening Float:  %2\nCash Sales:     %3\n%4Expected Cash:  %5\n"
                          "Counted Cash:   %6\nVariance:       %7\n\nRecord this reconciliation?")
        .arg(data.date.toString(QStringLiteral("yyyy-MM-dd")), money(data.openingFloat), money(data.cashSales),
             refunded, money(data.expectedCash), money(data.closingFloat), money(data.variance));
}

// shiftClosedByUser is a shift id, not a user id, and is compared with the report's shift.
bool maySignOff(UserRole role, int reportShiftId, int shiftClosedByUser)
{
    if (RoleManager::hasPermission(role, Permission::ManageFinance))
        return true;
    // The test for an id above 0 is essential: a whole-day report has -1, and so does a user who
    // closed no shift, so without it the two would match and any selling role could sign off the
    // whole day.
    return reportShiftId > 0 && reportShiftId == shiftClosedByUser
        && RoleManager::hasPermission(role, Permission::MakeSales);
}

// The permission check runs here, before the database is touched, so it holds whichever way a
// caller arrives. error may be null, in which case the reason is dropped and false alone tells of
// the failure.
bool signOff(QSqlDatabase db, const ZReportData& data, const BusinessSettings& settings, int shiftClosedByUser,
             QString* error)
{
    UserManager* users = UserManager::instance();
    if (!users->isLoggedIn() || !maySignOff(users->getCurrentUserRole(), data.shiftId, shiftClosedByUser)) {
        if (error)
            *error = QStringLiteral("You do not have permission to sign off the till.");
        return false;
    }
    // The name comes from the signed-in session rather than from a parameter, so a caller can't
    // record the sign-off under another name.
    const SignOffRow r = signOffRow(data, settings, users->getCurrentUsername());
    QSqlQuery q(db);
    const bool prepared =
        q.prepare(QStringLiteral("INSERT INTO till_reconciliations (reconciliation_date, cashier_name, opening_float, "
                                 "cash_sales, expected_cash, counted_cash, variance, signed_off_by) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // The list order must match the column list of the INSERT, since the values are bound by
    // position; swapping two amounts would store them in each other's columns without an error.
    for (const QVariant& v : QVariantList{r.reconciliationDate, r.cashierName, r.openingFloat, r.cashSales,
                                          r.expectedCash, r.countedCash, r.variance, r.signedOffBy})
        q.addBindValue(v);
    // A failed prepare skips exec, so lastError still describes the prepare failure.
    if (!prepared || !q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Logged after the insert has succeeded, so a refused or failed sign-off leaves no entry here
    // claiming that it took place.
    users->logUserAction(QStringLiteral("Till Signed Off"),
                         QStringLiteral("Date: %1, Expected: %2, Counted: %3, Variance: %4")
                             .arg(r.reconciliationDate, formatMoney(r.expectedCash), formatMoney(r.countedCash),
                                  formatMoney(r.variance)));
    return true;
}

} // namespace ZReport
