/*
 * Keeps one computed VAT period together with its net amount and turns it into a ledger payment,
 * and words the figures for the window. Computing stores the figures, checks, net and dates
 * together; the payment then uses those stored values, not whatever the caller shows. The free
 * functions format text without touching the state, except the tax code change, which writes
 * through the engine and logs.
 */
#include "accounting/vatperiod.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"

void Vat3Period::compute(const QDate& from, const QDate& to)
{
    m_figures = m_vat->computeVat3(from, to, &m_checks);
    // The net takes in every positive rate, not just the standard one: output VAT of 1,600 and 80
    // at another rate, less input VAT of 1,000, gives 680.
    m_net = moneySub(m_figures.totalOutputVat(), m_figures.inputVat);
    m_from = from;
    m_to = to;
    m_computed = true;
}

// The dates keep their last values, so from() and to() mean something only while computed() is
// true.
void Vat3Period::clear()
{
    m_computed = false;
    m_figures = Vat3Return();
    m_checks = Vat3Checks();
    m_net = 0;
}

// 0 stands both for no earlier payment and for no computed period; check computed() first to tell
// them apart.
int Vat3Period::priorSettlements() const
{
    return m_computed ? m_vat->settlementsOn(m_to) : 0;
}

// Each successful call posts another entry, so asking about earlier payments is up to the caller.
// The action is logged only once the ledger has accepted the entry.
int Vat3Period::recordPayment()
{
    if (!payable()) {
        m_error = QStringLiteral("Nothing to settle.");
        return -1;
    }
    const int id = m_vat->postSettlement(m_to, m_net, QStringLiteral("1020"));
    if (id < 0) {
        m_error = m_vat->lastError();
        return -1;
    }
    UserManager::instance()->logUserAction(
        QStringLiteral("VAT Payment Recorded"),
        QStringLiteral("Entry #%1: %2 for %3 to %4")
            .arg(id)
            .arg(formatMoney(m_net), m_from.toString(QStringLiteral("yyyy-MM-dd")),
                 m_to.toString(QStringLiteral("yyyy-MM-dd"))));
    return id;
}

QString vat3WarningText(const Vat3Checks& checks)
{
    QStringList parts;
    if (checks.mischargedSales > 0) {
        const QString sales = checks.mischargedSales == 1 ? QStringLiteral("1 sale")
                                                          : QStringLiteral("%1 sales").arg(checks.mischargedSales);
        // All three values go in with one arg() call, so a product name that contains a percent
        // sign and a digit is left as it is.
        parts << QStringLiteral("%1 charged VAT on products coded zero-rated or exempt (%2): check those products' "
                                "tax rates. They stay in standard-rated sales, as charged: %3.")
                     .arg(sales, formatMoney(checks.mischargedAmount),
                          checks.mischargedProducts.join(QStringLiteral(", ")));
    }
    if (!checks.totalsOnlySales.isEmpty()) {
        QStringList ids;
        for (int id : checks.totalsOnlySales)
            ids << QStringLiteral("#%1").arg(id);
        parts << QStringLiteral("Sales stored without their lines are counted from their totals (their tax as "
                                "charged, the rest as standard-rated or, untaxed, zero-rated): %1.")
                     .arg(ids.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QList<Vat3Line> vat3OtherRateLines(const Vat3Return& figures)
{
    QList<Vat3Line> lines;
    for (const TaxBreakdown& row : figures.otherRates) {
        // The rate is in hundredths of a percent: 1250 gives "12.5" and 800 gives "8". Dividing by
        // 100.0 keeps the fraction that integer division would drop.
        const QString percent = QString::number(row.rateBp / 100.0, 'g', 6);
        lines.append({QStringLiteral("Sales at %1% (net):").arg(percent), row.net});
        lines.append({QStringLiteral("Output VAT at %1%:").arg(percent), row.tax});
    }
    return lines;
}

QString vat3NetText(Money net)
{
    return formatMoney(net) + (net < 0 ? QStringLiteral("  (refund/credit)") : QStringLiteral("  (payable)"));
}

QString vatRateText(double rate)
{
    // Four significant digits hide binary rounding: 0.07 times 100 is slightly above 7 but prints
    // as "7".
    return QStringLiteral("Standard rate: %1%  (from Settings > Preferences > Tax)")
        .arg(QString::number(rate * 100.0, 'g', 4));
}

// The old code serves only the log text; it is not compared with the stored one. The error pointer
// may be null, and is left untouched on success.
bool changeProductTaxCode(Vat& vat, int productId, const QString& productName, TaxCode from, TaxCode to,
                          QString* error)
{
    if (!UserManager::instance()->hasPermission(Permission::ManageFinance)) {
        if (error)
            *error = QStringLiteral("You do not have permission to change product tax codes.");
        return false;
    }
    if (!vat.setProductTaxCode(productId, to)) {
        if (error)
            *error = vat.lastError();
        return false;
    }
    UserManager::instance()->logUserAction(QStringLiteral("Tax Code Changed"),
                                           QStringLiteral("%1 (#%2): %3 -> %4")
                                               .arg(productName, QString::number(productId), taxCodeLabel(from),
                                                    taxCodeLabel(to)));
    return true;
}
