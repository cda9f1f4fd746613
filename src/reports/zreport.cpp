#include "reports/zreport.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/localdays.h"
#include "data/money.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace {

double major(const QVariant& hundredths)
{
    return moneyToMajor(hundredths.toLongLong());
}

// Prepares `sql`, binds the window twice per "?"-pair and runs it.
bool runOver(QSqlQuery& q, const QString& sql, const ZReport::Window& w, int pairs = 1)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < pairs; ++i) {
        q.addBindValue(w.start);
        q.addBindValue(w.end);
    }
    return q.exec();
}

QString money(const BusinessSettings& s, double amount)
{
    return s.currencySymbol + formatMoneyMajor(amount);
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString kv(const QString& label, const QString& value, const QString& cls = QString())
{
    // The blanks keep label and value apart where flex layout is not drawn
    // (the window's rich-text view, the print).
    return QStringLiteral("<div class='kv'><span class='kv-label'>%1</span>&nbsp;&nbsp;<span class='kv-value %3'>%2</span>"
                          "</div>")
        .arg(label, value, cls);
}

int wholePercent(double rate)
{
    return static_cast<int>(std::lround(rate * 100.0));
}

double shareOf(double part, double whole)
{
    return whole > 0.0 ? part / whole * 100.0 : 0.0;
}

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

Window windowOf(const ZReportRequest& request)
{
    if (request.shift.shiftId > 0 && request.shift.openedAt.isValid()) {
        // Stamps are to the second; the closing second still belongs to the shift.
        const QDateTime end = request.shift.closedAt.isValid() ? request.shift.closedAt
                                                               : QDateTime::currentDateTime();
        return {utcStampText(request.shift.openedAt), utcStampText(end.addSecs(1))};
    }
    const StampRange day = localDaysAsUtc(request.date, request.date);
    return {day.start, day.end};
}

double expectedCash(double openingFloat, double cashSales, double refundTotal)
{
    return openingFloat + cashSales - refundTotal;
}

QString shiftLabel(const ShiftRecord& shift)
{
    return QStringLiteral("Shift #%1 — %2").arg(shift.shiftId).arg(shift.cashierName);
}

ZReportData build(QSqlDatabase db, const ZReportRequest& request)
{
    ZReportData d;
    d.date = request.date;
    const Window w = windowOf(request);

    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total), 0), COALESCE(SUM(discount), 0), "
                                   "COALESCE(SUM(tax), 0) FROM sales WHERE sale_date >= ? AND sale_date < ?"),
                    w)
            && q.next()) {
            d.transactionCount = q.value(0).toInt();
            d.netSales = major(q.value(1));
            d.discounts = major(q.value(2));
            d.taxCollected = major(q.value(3));
            d.grossSales = d.discounts + d.netSales;
        }
    }
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT COUNT(*), COALESCE(SUM(total_refunded), 0) FROM refunds "
                                   "WHERE refund_date >= ? AND refund_date < ?"),
                    w)
            && q.next()) {
            d.refundCount = q.value(0).toInt();
            d.refundTotal = major(q.value(1));
        }
    }
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT payment_method, COUNT(*), COALESCE(SUM(total), 0) AS t FROM sales "
                                   "WHERE sale_date >= ? AND sale_date < ? "
                                   "GROUP BY payment_method ORDER BY t DESC, payment_method"),
                    w)) {
            while (q.next())
                d.payments.append({q.value(0).toString(), q.value(1).toInt(), major(q.value(2))});
        }
    }
    {
        // A sale with tenders keeps its cash tenders less whatever the
        // tenders exceed the total by (change handed back); a sale without
        // tenders keeps its whole total when it was a cash sale.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral(
                        "SELECT COALESCE(SUM(CASE WHEN n > 0 THEN cash - MAX(0, paid - total) "
                        "  WHEN method = 'Cash' THEN total ELSE 0 END), 0) FROM ("
                        "  SELECT s.total AS total, s.payment_method AS method, "
                        "  (SELECT COUNT(*) FROM sale_payments sp WHERE sp.sale_id = s.id) AS n, "
                        "  (SELECT COALESCE(SUM(sp.amount), 0) FROM sale_payments sp WHERE sp.sale_id = s.id) AS paid, "
                        "  (SELECT COALESCE(SUM(sp.amount), 0) FROM sale_payments sp "
                        "   WHERE sp.sale_id = s.id AND sp.method = 'Cash') AS cash "
                        "  FROM sales s WHERE s.sale_date >= ? AND s.sale_date < ?)"),
                    w)
            && q.next())
            d.cashSales = major(q.value(0));
    }
    {
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT p.category, COALESCE(SUM(si.quantity), 0), COALESCE(SUM(si.subtotal), 0) AS t "
                                   "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                                   "JOIN products p ON p.id = si.product_id "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? "
                                   "GROUP BY p.category ORDER BY t DESC, p.category"),
                    w)) {
            while (q.next())
                d.categories.append({q.value(0).toString(), q.value(1).toInt(), major(q.value(2))});
        }
    }
    {
        // The name is the one on the product's latest line in the period.
        QSqlQuery q(db);
        if (runOver(q,
                    QStringLiteral("SELECT MAX(si.id), si.product_name, COALESCE(SUM(si.quantity), 0), "
                                   "COALESCE(SUM(si.subtotal), 0) AS t "
                                   "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                                   "WHERE s.sale_date >= ? AND s.sale_date < ? "
                                   "GROUP BY si.product_id ORDER BY t DESC, si.product_id LIMIT 10"),
                    w)) {
            while (q.next())
                d.topProducts.append({q.value(1).toString(), q.value(2).toInt(), major(q.value(3))});
        }
    }

    if (request.shift.shiftId > 0) {
        d.shiftLabel = shiftLabel(request.shift);
        d.cashierName = request.shift.cashierName;
        d.openingFloat = request.shift.openingFloat;
        d.closingFloat = request.shift.closingFloat;
    } else {
        d.shiftLabel = QStringLiteral("All Shifts");
        if (request.openShift.isOpen) {
            d.cashierName = request.openShift.cashierName;
            d.openingFloat = request.openShift.openingFloat;
        }
    }
    if (request.typedOpeningFloat && *request.typedOpeningFloat > 0.0)
        d.openingFloat = *request.typedOpeningFloat;
    if (request.typedCountedCash)
        d.closingFloat = *request.typedCountedCash;

    d.expectedCash = expectedCash(d.openingFloat, d.cashSales, d.refundTotal);
    d.variance = d.closingFloat - d.expectedCash;
    return d;
}

QString renderHtml(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString h;
    h += QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>");
    h += QLatin1String(kStyle);
    h += QStringLiteral("</style></head><body>");
    h += QStringLiteral("<h1>Z-Report — End of Day</h1>");
    h += QStringLiteral("<p><strong>Business:</strong> %1 &nbsp;|&nbsp; <strong>Date:</strong> %2 &nbsp;|&nbsp; "
                        "<strong>Shift:</strong> %3</p>")
             .arg(esc(settings.businessName), english.toString(data.date, QStringLiteral("dddd, MMMM d yyyy")),
                  esc(data.shiftLabel));
    h += QStringLiteral("<p><em>Generated: %1</em></p>")
             .arg(generatedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));

    h += QStringLiteral("<h2>Sales Summary</h2><div class='section'>");
    h += kv(QStringLiteral("Transactions"), QString::number(data.transactionCount));
    h += kv(QStringLiteral("Gross Sales"), money(settings, data.grossSales));
    if (data.discounts > 0.0)
        h += kv(QStringLiteral("Discounts Applied"), QStringLiteral("-") + money(settings, data.discounts),
                QStringLiteral("highlight"));
    h += kv(QStringLiteral("Net Sales"), money(settings, data.netSales));
    if (data.refundCount > 0)
        h += kv(QStringLiteral("Refunds (%1)").arg(data.refundCount),
                QStringLiteral("-") + money(settings, data.refundTotal), QStringLiteral("highlight"));
    if (settings.taxEnabled && data.taxCollected > 0.0)
        h += kv(QStringLiteral("%1 Collected (%2%)").arg(esc(settings.taxLabel), QString::number(wholePercent(settings.taxRate))),
                money(settings, data.taxCollected));
    h += QStringLiteral("</div>");

    if (!data.payments.isEmpty()) {
        h += QStringLiteral("<h2>By Payment Method</h2><table><tr><th>Method</th><th>Transactions</th><th>Total</th></tr>");
        for (const auto& p : data.payments)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(esc(p.method), QString::number(p.count), money(settings, p.total));
        h += QStringLiteral("</table>");
    }

    if (data.openingFloat > 0.0 || data.closingFloat > 0.0) {
        h += QStringLiteral("<h2>Cash Reconciliation</h2><div class='section'>");
        h += kv(QStringLiteral("Opening Float"), money(settings, data.openingFloat));
        h += kv(QStringLiteral("Net Sales"), money(settings, data.netSales));
        h += kv(QStringLiteral("Expected Cash"), money(settings, data.expectedCash));
        h += kv(QStringLiteral("Closing Float (Counted)"), money(settings, data.closingFloat));
        if (data.variance >= 0.0)
            h += kv(QStringLiteral("Variance"), QStringLiteral("+") + money(settings, data.variance),
                    QStringLiteral("positive"));
        else
            h += kv(QStringLiteral("Variance"), money(settings, data.variance), QStringLiteral("negative"));
        h += QStringLiteral("</div>");
    }

    if (!data.categories.isEmpty()) {
        h += QStringLiteral("<h2>Sales by Category</h2><table><tr><th>Category</th><th>Qty Sold</th><th>Sales</th>"
                            "<th>Share</th></tr>");
        int units = 0;
        for (const auto& c : data.categories) {
            units += c.quantity;
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4%</td></tr>")
                     .arg(esc(c.category), QString::number(c.quantity), money(settings, c.sales),
                          QString::number(shareOf(c.sales, data.grossSales), 'f', 1));
        }
        h += QStringLiteral("<tr class='total-row'><td>TOTAL</td><td>%1</td><td>%2</td><td>100%</td></tr></table>")
                 .arg(QString::number(units), money(settings, data.grossSales));
    }

    if (!data.topProducts.isEmpty()) {
        h += QStringLiteral("<h2>Top Products</h2><table><tr><th>#</th><th>Product</th><th>Qty</th><th>Sales</th></tr>");
        int rank = 0;
        for (const auto& p : data.topProducts)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                     .arg(QString::number(++rank), esc(p.name), QString::number(p.quantity), money(settings, p.sales));
        h += QStringLiteral("</table>");
    }

    h += QStringLiteral("<br><hr><p style='color:#999;font-size:0.85em;text-align:center;'>%1 &mdash; Report "
                        "generated by QuorvanePOS</p></body></html>")
             .arg(esc(settings.businessName));
    return h;
}

QString renderText(const ZReportData& data, const BusinessSettings& settings, const QDateTime& generatedAt)
{
    const QString sym = settings.currencySymbol;
    QString t;
    t += QStringLiteral("📊 *Z-REPORT*\n");
    t += QString(20, QChar(0x2501)) + QStringLiteral("\n\n");
    t += QStringLiteral("📅 Date: %1\n").arg(data.date.toString(QStringLiteral("yyyy-MM-dd")));
    t += QStringLiteral("🏪 %1\n").arg(settings.businessName);
    t += QStringLiteral("👤 %1\n\n").arg(data.shiftLabel);
    t += QStringLiteral("💰 *SALES SUMMARY*\n");
    t += QStringLiteral("Transactions: %1\n").arg(data.transactionCount);
    t += QStringLiteral("Gross Sales: %1%2\n").arg(sym, formatMoneyMajor(data.grossSales));
    if (data.discounts > 0.0)
        t += QStringLiteral("Discounts: -%1%2\n").arg(sym, formatMoneyMajor(data.discounts));
    t += QStringLiteral("*Net Sales: %1%2*\n").arg(sym, formatMoneyMajor(data.netSales));
    if (settings.taxEnabled && data.taxCollected > 0.0)
        t += QStringLiteral("%1 (%2%): %3%4\n")
                 .arg(settings.taxLabel, QString::number(wholePercent(settings.taxRate)), sym,
                      formatMoneyMajor(data.taxCollected));
    if (data.openingFloat > 0.0 || data.closingFloat > 0.0) {
        t += QStringLiteral("\n💵 *CASH RECONCILIATION*\n");
        t += QStringLiteral("Opening Float: %1%2\n").arg(sym, formatMoneyMajor(data.openingFloat));
        t += QStringLiteral("Expected Cash: %1%2\n").arg(sym, formatMoneyMajor(data.expectedCash));
        t += QStringLiteral("Closing Float: %1%2\n").arg(sym, formatMoneyMajor(data.closingFloat));
        const bool over = data.variance >= 0.0;
        t += QStringLiteral("%1 Variance: %2%3%4\n")
                 .arg(over ? QStringLiteral("✅") : QStringLiteral("⚠\uFE0F"), over ? QStringLiteral("+") : QString(),
                      sym, formatMoneyMajor(std::fabs(data.variance)));
    }
    if (!data.categories.isEmpty()) {
        t += QStringLiteral("\n📂 *SALES BY CATEGORY*\n");
        for (qsizetype i = 0; i < data.categories.size() && i < 5; ++i) {
            const auto& c = data.categories.at(i);
            t += QStringLiteral("• %1: %2%3 (%4%)\n")
                     .arg(c.category, sym, formatMoneyMajor(c.sales),
                          QString::number(shareOf(c.sales, data.grossSales), 'f', 0));
        }
    }
    if (!data.topProducts.isEmpty()) {
        t += QStringLiteral("\n🏆 *TOP 5 PRODUCTS*\n");
        for (qsizetype i = 0; i < data.topProducts.size() && i < 5; ++i) {
            const auto& p = data.topProducts.at(i);
            t += QStringLiteral("%1. %2\n   ×%3 — %4%5\n")
                     .arg(QString::number(i + 1), p.name, QString::number(p.quantity), sym, formatMoneyMajor(p.sales));
        }
    }
    t += QStringLiteral("\n_Generated: %1_").arg(generatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return t;
}

SignOffRow signOffRow(const ZReportData& data, const BusinessSettings& settings, const QString& signedOffBy)
{
    SignOffRow r;
    r.reconciliationDate = data.date.toString(QStringLiteral("yyyy-MM-dd"));
    r.cashierName = data.cashierName.isEmpty() ? settings.businessName : data.cashierName;
    r.openingFloat = moneyFromMajor(data.openingFloat);
    r.cashSales = moneyFromMajor(data.cashSales);
    r.expectedCash = moneyFromMajor(data.expectedCash);
    r.countedCash = moneyFromMajor(data.closingFloat);
    r.variance = moneyFromMajor(data.variance);
    r.signedOffBy = signedOffBy;
    return r;
}

bool signOff(QSqlDatabase db, const ZReportData& data, const BusinessSettings& settings, QString* error)
{
    UserManager* users = UserManager::instance();
    if (!users->hasPermission(Permission::ViewReports)) {
        if (error)
            *error = QStringLiteral("You do not have permission to sign off the till.");
        return false;
    }
    const SignOffRow r = signOffRow(data, settings, users->getCurrentUsername());
    QSqlQuery q(db);
    const bool prepared =
        q.prepare(QStringLiteral("INSERT INTO till_reconciliations (reconciliation_date, cashier_name, opening_float, "
                                 "cash_sales, expected_cash, counted_cash, variance, signed_off_by) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v : QVariantList{r.reconciliationDate, r.cashierName, r.openingFloat, r.cashSales,
                                          r.expectedCash, r.countedCash, r.variance, r.signedOffBy})
        q.addBindValue(v);
    if (!prepared || !q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    users->logUserAction(QStringLiteral("Till Signed Off"),
                         QStringLiteral("Date: %1, Expected: %2, Counted: %3, Variance: %4")
                             .arg(r.reconciliationDate, formatMoney(r.expectedCash), formatMoney(r.countedCash),
                                  formatMoney(r.variance)));
    return true;
}

} // namespace ZReport
