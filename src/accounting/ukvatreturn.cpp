/*
 * Builds the UK VAT return from the VAT engine's figures and turns it into window texts and CSV.
 * computeUkVatFigures fetches the tax lines and purchase figures of a period and passes them to
 * buildUkVatReturn, which does only arithmetic. ukVatReturnRows lays out the cells once, and both
 * the CSV text and the written file are made from it, so the two carry the same content.
 */
#include "accounting/ukvatreturn.h"

#include "access/moneyformat.h"
#include "accounting/vat.h"
#include "data/csvwriter.h"

UkVatReturn buildUkVatReturn(const QList<TaxBreakdown>& lines, Money inputVat, Money purchasesNet)
{
    Money taxSum = 0;
    Money netSum = 0;
    for (const TaxBreakdown& line : lines) {
        taxSum = moneyAdd(taxSum, line.tax);
        netSum = moneyAdd(netSum, line.net);
    }
    UkVatReturn r;
    r.box1 = taxSum;
    r.box3 = r.box1;
    r.box4 = inputVat;
    // Box 5 holds the size of the difference and the flag its direction. With box 3 at 12000 and
    // box 4 at 15000, box 5 is 3000 and reclaim is true; equal boxes give 0 to pay.
    r.reclaim = r.box4 > r.box3;
    r.box5 = r.reclaim ? moneySub(r.box4, r.box3) : moneySub(r.box3, r.box4);
    // Integer division drops the pence toward zero, once on the total and not per line: 123456
    // becomes 1234. Boxes 2, 8 and 9 keep their default of 0.
    r.box6 = netSum / 100;
    r.box7 = purchasesNet / 100;
    return r;
}

QList<QStringList> ukVatReturnRows(const UkVatReturn& r, const QDate& from, const QDate& to)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The amount arrives already encoded, because boxes 1 to 5 are money and boxes 6 to 9 plain
    // whole numbers.
    auto box = [](int number, const QString& description, const QString& amount) {
        return QStringList{Csv::number(qint64(number)), Csv::text(description), amount};
    };
    return {
        {Csv::text(QStringLiteral("Period")),
         Csv::text(QStringLiteral("%1 to %2").arg(from.toString(format), to.toString(format))), QString()},
        Csv::texts({QStringLiteral("Box"), QStringLiteral("Description"), QStringLiteral("Amount")}),
        box(1, QStringLiteral("VAT due on sales and other outputs"), Csv::money(r.box1)),
        box(2, QStringLiteral("VAT due on acquisitions from the EU"), Csv::money(r.box2)),
        box(3, QStringLiteral("Total VAT due"), Csv::money(r.box3)),
        box(4, QStringLiteral("VAT reclaimed on purchases and other inputs"), Csv::money(r.box4)),
        box(5, r.reclaim ? QStringLiteral("Net VAT to reclaim from HMRC") : QStringLiteral("Net VAT to pay HMRC"),
            Csv::money(r.box5)),
        box(6, QStringLiteral("Total value of sales excluding VAT (whole pounds)"), Csv::number(r.box6)),
        box(7, QStringLiteral("Total value of purchases excluding VAT (whole pounds)"), Csv::number(r.box7)),
        box(8, QStringLiteral("Total value of supplies to the EU (whole pounds)"), Csv::number(r.box8)),
        box(9, QStringLiteral("Total value of acquisitions from the EU (whole pounds)"), Csv::number(r.box9)),
    };
}

QString ukVatReturnCsv(const UkVatReturn& r, const QDate& from, const QDate& to)
{
    QString text;
    for (const QStringList& cells : ukVatReturnRows(r, from, to))
        text += Csv::row(cells);
    return text;
}

UkVatFigures computeUkVatFigures(const QDate& from, const QDate& to, QSqlDatabase db)
{
    Vat vat(db);
    // Comes first because the queries below read products.tax_code and vat_config, which this adds
    // when they are absent.
    vat.initSchema();
    const QList<TaxBreakdown> lines = vat.chargedTaxByRate(from, to);
    const Vat3Return v = vat.computeVat3(from, to);
    // The flag tells whether tax groups exist, not whether they add up to anything: a period whose
    // sales were all refunded still sets it.
    return {buildUkVatReturn(lines, v.inputVat, v.standardPurchasesNet), !lines.isEmpty()};
}

QPair<QDate, QDate> previousQuarter(const QDate& today)
{
    // Quarters count from 0. A day in May gives q = 1 and a start of 1 January; a day in February
    // gives q = 0 and falls back to 1 October of the year before.
    const int q = (today.month() - 1) / 3;
    const QDate from = q == 0 ? QDate(today.year() - 1, 10, 1) : QDate(today.year(), 3 * q - 2, 1);
    // Three months on, less a day, finds the last day whatever the month's length: 1 January leads
    // to 31 March.
    return {from, from.addMonths(3).addDays(-1)};
}

QString ukBox5Text(const UkVatReturn& r)
{
    return formatMoney(r.box5) + (r.reclaim ? QStringLiteral("  (to reclaim)") : QStringLiteral("  (to pay)"));
}

QString ukWholePoundsText(qint64 pounds)
{
    return currencySymbolStore() + QLatin1Char(' ') + QString::number(pounds);
}

QString ukNoteText(bool hasRateLines)
{
    return hasRateLines
        ? QStringLiteral("Boxes 6 and 7 are whole pounds. Box 7 counts purchase orders with a standard VAT rate only. "
                         "EU boxes are 0. Flat Rate and Cash Accounting schemes are not handled.")
        : QStringLiteral("No sales with a recorded VAT split in this period. Sales made before VAT rates were "
                         "recorded per sale are not included.");
}

QString ukNoteKind(bool hasRateLines)
{
    return hasRateLines ? QStringLiteral("secondary") : QStringLiteral("warning");
}

bool writeUkVatReturnCsv(const QString& path, const UkVatReturn& r, const QDate& from, const QDate& to,
                         QString* error)
{
    CsvWriter writer(path);
    if (writer.open()) {
        for (const QStringList& cells : ukVatReturnRows(r, from, to))
            writer.writeRow(cells);
        // Only a successful commit counts as written; a failed open or commit ends in the error
        // hand-over below.
        if (writer.commit())
            return true;
    }
    if (error)
        *error = writer.lastError();
    return false;
}
