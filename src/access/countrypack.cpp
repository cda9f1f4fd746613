/*
 * Holds the built-in country defaults as a constant list and looks entries up by country code. The
 * list is built on the first call to countryPacks() and shared by later calls, and findCountryPack
 * returns pointers into that same list, so callers must not delete them.
 */
#include "access/countrypack.h"

namespace {

// Designated initialisers must follow the order in which CountryPack declares its fields, so a new
// field goes in the same position here as in the struct. One left out silently takes its default.
QList<CountryPack> buildPacks()
{
    // The default rate repeats the rate of the first tax class, so both need changing together.
    // With inclusive tax at 1600 basis points, a price of 116 contains 16 of tax.
    const CountryPack kenya{
        .code = QStringLiteral("KE"),
        .name = QStringLiteral("Kenya"),
        .currencySymbol = QStringLiteral("KSh"),
        .currencyCode = QStringLiteral("KES"),
        .currencyDecimals = 2,
        .numberFormat = QStringLiteral("us"),
        .currencySymbolAfter = false,
        .taxEnabled = true,
        .taxLabel = QStringLiteral("VAT"),
        .taxInclusive = true,
        .defaultRateBp = 1600,
        .taxClasses = {{QStringLiteral("Standard"), 1600}, {QStringLiteral("Zero-rated / exempt"), 0}},
        .taxIdLabel = QStringLiteral("KRA PIN"),
        .paymentsNote = QStringLiteral(
            "M-Pesa payments are recorded by their transaction code, or sent as an STK Push prompt straight "
            "into your own Safaricom account once it is set up under Settings > Preferences > Payments."),
        .accountingNote = QStringLiteral(
            "Includes the VAT-3 summary, payroll deductions (NSSF, SHIF, Housing Levy, PAYE) and the "
            "QuickBooks/Xero journal export."),
    };

    // Here the standard rate is 2000 basis points, so an inclusive price of 120 contains 20 of
    // tax. The notes are texts for the user and describe what the program does, so they need
    // updating when that changes.
    const CountryPack unitedKingdom{
        .code = QStringLiteral("GB"),
        .name = QStringLiteral("United Kingdom"),
        .currencySymbol = QStringLiteral("£"),
        .currencyCode = QStringLiteral("GBP"),
        .currencyDecimals = 2,
        .numberFormat = QStringLiteral("us"),
        .currencySymbolAfter = false,
        .taxEnabled = true,
        .taxLabel = QStringLiteral("VAT"),
        .taxInclusive = true,
        .defaultRateBp = 2000,
        .taxClasses = {{QStringLiteral("Standard"), 2000},
                       {QStringLiteral("Reduced"), 500},
                       {QStringLiteral("Zero-rated / exempt"), 0}},
        .taxIdLabel = QStringLiteral("VAT registration number"),
        .paymentsNote = QStringLiteral(
            "Cards are recorded by hand: take the payment on your card terminal (SumUp, Zettle, Square, Stripe "
            "Terminal...) and enter the reference. There is no terminal integration yet. Cash and bank transfer "
            "are recorded the same way."),
        .accountingNote = QStringLiteral(
            "VAT Return figures (the nine boxes) for filing by hand or pasting into your accounting software, "
            "plus the Xero/QuickBooks journal export. Making Tax Digital submission and UK payroll (PAYE, "
            "National Insurance, RTI) are not included: use your accountant or payroll provider for those."),
    };

    return {kenya, unitedKingdom};
}

} // namespace

const QList<CountryPack>& countryPacks()
{
    // A local static is initialised once, even if several threads make the first call together.
    static const QList<CountryPack> packs = buildPacks();
    return packs;
}

const CountryPack* findCountryPack(const QString& code)
{
    // An empty code means no country is chosen, so the search is skipped.
    if (code.isEmpty())
        return nullptr;
    // Iterating by reference matters: the address returned below must be that of the list's own
    // element and not of a loop copy.
    for (const CountryPack& pack : countryPacks()) {
        // The whole code has to match, so "gb" finds GB while "GB " with a trailing space finds
        // nothing.
        if (pack.code.compare(code, Qt::CaseInsensitive) == 0)
            return &pack;
    }
    return nullptr;
}
