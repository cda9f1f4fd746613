/*
 * Checks the table of built-in country packs: finding one by its code, the order and lasting
 * address of the records, and the currency and tax values in them. Two tests compare addresses,
 * because callers receive pointers and references into one shared list. The remaining tests
 * compare the contents with literal values, so a changed pack has to be changed here as well.
 */
#include "access/countrypack.h"
#include "support/testenv.h"

#include <QtTest>

class TestCountryPack : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name"); // empty: no pack
        // Rows come in upper, lower and mixed case because the lookup ignores the case of the
        // code. Plain literals work here, as Qt Test turns them into QString.
        QTest::newRow("GB") << "GB" << "United Kingdom";
        QTest::newRow("gb") << "gb" << "United Kingdom";
        QTest::newRow("ke") << "ke" << "Kenya";
        QTest::newRow("Ke") << "Ke" << "Kenya";
        // Well formed, but there is no pack for it, so the lookup gives null just as it does for
        // an empty or overlong code.
        QTest::newRow("US") << "US" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("longer") << "KEN" << "";
    }

    void lookup()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        const CountryPack* pack = findCountryPack(code);
        if (name.isEmpty()) {
            QVERIFY(!pack);
            return;
        }
        QVERIFY(pack);
        QCOMPARE(pack->name, name);
        // Compares pointers, not contents: a lookup that built a new record per call would fail
        // here.
        QCOMPARE(pack, findCountryPack(code)); // the same lasting record
    }

    void packsInOrderAndStable()
    {
        const QList<CountryPack>& first = countryPacks();
        const QList<CountryPack>& second = countryPacks();
        // Both references must name the same list, which is what keeps pointers from
        // findCountryPack() usable later.
        QCOMPARE(&first, &second);
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].code, QStringLiteral("KE"));
        QCOMPARE(first[1].code, QStringLiteral("GB"));
    }

    void packValues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("texts"); // symbol, currency, number format, tax label, tax-id label
        // Rates are whole numbers in hundredths of a percent: 1600 is 16 % and 500 is 5 %.
        QTest::addColumn<int>("rateBp");
        QTest::addColumn<QStringList>("classes"); // "name=rate"
        QTest::newRow("Kenya") << "KE" << QStringList{"KSh", "KES", "us", "VAT", "KRA PIN"} << 1600
                               << QStringList{"Standard=1600", "Zero-rated / exempt=0"};
        QTest::newRow("United Kingdom")
            << "GB" << QStringList{QStringLiteral("£"), "GBP", "us", "VAT", "VAT registration number"} << 2000
            << QStringList{"Standard=2000", "Reduced=500", "Zero-rated / exempt=0"};
    }

    void packValues()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, texts);
        QFETCH(int, rateBp);
        QFETCH(QStringList, classes);
        const CountryPack* p = findCountryPack(code);
        QVERIFY(p);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{p->currencySymbol, p->currencyCode, p->numberFormat, p->taxLabel, p->taxIdLabel}),
                 texts);
        // These four values are the same for both packs, so they are checked here and not in the
        // table.
        QCOMPARE(p->currencyDecimals, 2);
        QVERIFY(!p->currencySymbolAfter);
        QVERIFY(p->taxEnabled);
        QVERIFY(p->taxInclusive);
        QCOMPARE(p->defaultRateBp, rateBp);
        QStringList got;
        // Flattens each class to text such as "Reduced=500", so one comparison covers names,
        // rates, order and count.
        for (const TaxClass& c : p->taxClasses)
            got << QStringLiteral("%1=%2").arg(c.name).arg(c.rateBp);
        QCOMPARE(got, classes);
        // first() needs a filled list; the comparison above has already ensured that, since both
        // rows name classes.
        QCOMPARE(p->taxClasses.first().rateBp, p->defaultRateBp); // standard first
        QVERIFY(!p->paymentsNote.isEmpty());
        QVERIFY(!p->accountingNote.isEmpty());
    }

    void ukNotesAreTheShopText()
    {
        const CountryPack* uk = findCountryPack(QStringLiteral("GB"));
        QVERIFY(uk);
        // The full wording is compared, so an edit to the note must be repeated here.
        QCOMPARE(uk->paymentsNote,
                 QStringLiteral("Cards are recorded by hand: take the payment on your card terminal (SumUp, Zettle, "
                                "Square, Stripe Terminal...) and enter the reference. There is no terminal "
                                "integration yet. Cash and bank transfer are recorded the same way."));
        QCOMPARE(uk->accountingNote,
                 QStringLiteral("VAT Return figures (the nine boxes) for filing by hand or pasting into your "
                                "accounting software, plus the Xero/QuickBooks journal export. Making Tax Digital "
                                "submission and UK payroll (PAYE, National Insurance, RTI) are not included: use "
                                "your accountant or payroll provider for those."));
    }
};

QUORVANE_TEST_MAIN(TestCountryPack)
#include "tst_countrypack.moc"
