#pragma once

#include "data/localdays.h"
#include "data/money.h"
#include "selling/carttotals.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// How a product is treated for VAT (stored in products.tax_code).
enum class TaxCode { Standard = 0, Zero = 1, Exempt = 2 };

QString taxCodeToString(TaxCode code);
// Only the exact texts "zero" and "exempt" select those codes; anything
// else, the empty text included, is standard.
TaxCode taxCodeFromString(const QString& text);
QString taxCodeLabel(TaxCode code);

// The six figures of the Kenyan VAT-3 return for a period, with a row of
// net and VAT for each other positive rate charged in it.
struct Vat3Return
{
    Money standardSalesNet = 0; // at the standard rate only
    Money outputVat = 0;        // at the standard rate only
    Money zeroRatedSales = 0;
    Money exemptSales = 0;
    Money standardPurchasesNet = 0;
    Money inputVat = 0;
    QList<TaxBreakdown> otherRates; // other positive rates, highest first

    // The VAT of every positive rate.
    Money totalOutputVat() const
    {
        Money total = outputVat;
        for (const TaxBreakdown& row : otherRates)
            total = moneyAdd(total, row.tax);
        return total;
    }

    bool operator==(const Vat3Return&) const = default;
};

// What the VAT-3 figures cannot show by themselves, for the window to say.
struct Vat3Checks
{
    // Sales of the period that charged VAT on products coded zero-rated or
    // exempt (their lines stay standard-rated, as charged).
    int mischargedSales = 0;
    Money mischargedAmount = 0; // those lines as sold
    QStringList mischargedProducts; // by name
    // Sales stored before the per-rate split and without lines to split them
    // by: counted from their totals (tax as charged).
    QList<int> totalsOnlySales;

    bool operator==(const Vat3Checks&) const = default;
};

struct VatSplit
{
    Money net = 0;
    Money vat = 0;

    bool operator==(const VatSplit&) const = default;
};

// The VAT engine over the shop database: product tax codes, the standard
// rate the VAT tables use, the VAT-3 figures of a period, the input VAT of a
// purchase order and the journal of a VAT payment. Holds no state between
// calls; build one per action and call initSchema() first.
class Vat
{
public:
    explicit Vat(QSqlDatabase db = QSqlDatabase::database());

    bool initSchema();

    // The stored standard rate as a fraction; 0.16 when none is stored.
    double standardRate() const;
    bool setStandardRate(double rate);

    TaxCode productTaxCode(int productId) const;
    bool setProductTaxCode(int productId, TaxCode code);

    // The VAT inside a VAT-inclusive amount (standard code and a rate above 0
    // only), rounded to the hundredth half away from zero.
    static VatSplit splitInclusive(Money gross, TaxCode code, double rate);

    // Output side from the tax split stored with each sale (what the
    // customer was charged, after discount), less the sales refunded in the
    // period; groups at the standard rate fill its boxes, each other positive
    // rate gets its own row; a sale stored before the split is counted from its lines and
    // its charged tax. Input side from the received purchase orders of the
    // period. `checks` (when given) receives what the window must point out.
    Vat3Return computeVat3(const QDate& from, const QDate& to, Vat3Checks* checks = nullptr) const;

    // The stored tax split of the period per rate, highest rate first, with
    // the sales refunded in the period taken out again; ok (when given) is
    // false when it could not be read.
    QList<TaxBreakdown> chargedTaxByRate(const QDate& from, const QDate& to, bool* ok = nullptr) const;

    // The VAT inside one purchase order's standard-rated lines, whatever its
    // status; 0 when it cannot be read.
    Money purchaseOrderInputVat(int purchaseOrderId) const;

    // Posts Dr 2100 / Cr payingAccount; the ledger entry id or -1.
    int postSettlement(const QDate& date, Money amount, const QString& payingAccount);

    // The settlement entries already posted for the period ending on `date`
    // (same entry date and source "vat"); -1 when the lookup fails.
    int settlementsOn(const QDate& date) const;

    QString lastError() const { return m_lastError; }
    QSqlDatabase connection() const { return m_db; }

private:
    // Counts the sales of the period stored before the per-rate split.
    bool addUnsplitSales(const QVariantList& binds, Vat3Return& sales, Money& zeroGroups,
                         QList<int>& totalsOnly) const;
    void findMischargedLines(const StampRange& range, Vat3Checks& checks) const;

    QSqlDatabase m_db;
    mutable QString m_lastError;
};

// Copies the shop's tax rate (a fraction) into the VAT tables through a
// short-lived engine; false when the tables could not be written.
bool handRateToVat(double rate, QSqlDatabase db = QSqlDatabase::database());
