/*
 * Checks the conversion between stored business settings and the answers of the setup questions,
 * without any window. startValues() turns a stored record into the first answers shown, apply()
 * writes answers back into a record or refuses them, and summaryHtml() builds the closing text.
 * Rates are fractions in the record and percentages in the answers, so 0.16 and 16 are the same
 * rate. The first two are driven by tables whose rows hold both input and expected result.
 */
#include "preferences/onboardingvalues.h"
#include "support/testenv.h"

#include <QtTest>

class TestOnboardingValues : public QObject
{
    Q_OBJECT

private slots:
    void startValues_data()
    {
        // The first five columns are the stored record, the last five the answers expected from
        // it; the rows below are split over two lines the same way.
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("storedTax");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<QString>("storedLabel");
        QTest::addColumn<bool>("storedInclusive");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tax");
        QTest::addColumn<double>("ratePercent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("inclusive");

        // A new shop starts from the fixed answers, not from the database's
        // own defaults ("Tax", 0 %).
        QTest::newRow("new shop") << "My Business" << false << 0.0 << "Tax" << false
                                  << "" << false << 16.0 << "VAT" << false;
        // A named shop that charges VAT sees it: clicking through keeps it.
        QTest::newRow("named shop with VAT") << "Duka Bora" << true << 0.16 << "VAT" << true
                                             << "Duka Bora" << true << 16.0 << "VAT" << true;
        // A name of its own is enough to keep the stored values: the rate stays 0 and is not
        // raised to the 16 a new shop gets.
        QTest::newRow("named shop without tax") << "Duka Bora" << false << 0.0 << "Tax" << false
                                                << "Duka Bora" << false << 0.0 << "Tax" << false;
        // Tax already switched on also rules out the fixed answers. Only the default name is
        // blanked, so the user still has to type one.
        QTest::newRow("unnamed shop already charging tax") << "My Business" << true << 0.08 << "GST" << false
                                                           << "" << true << 8.0 << "GST" << false;
        // 0.12345 is 12.345 %, which is shown as 12.35.
        QTest::newRow("odd rate rounds to two places") << "Kiosk" << true << 0.12345 << "VAT" << false
                                                       << "Kiosk" << true << 12.35 << "VAT" << false;
        // Only the exact default counts as unnamed.
        QTest::newRow("name differs in case") << "my business" << false << 0.0 << "Tax" << false
                                              << "my business" << false << 0.0 << "Tax" << false;
    }

    void startValues()
    {
        QFETCH(QString, storedName);
        QFETCH(bool, storedTax);
        QFETCH(double, storedRate);
        QFETCH(QString, storedLabel);
        QFETCH(bool, storedInclusive);
        BusinessSettings s;
        s.businessName = storedName;
        s.taxEnabled = storedTax;
        s.taxRate = storedRate;
        s.taxLabel = storedLabel;
        s.taxInclusive = storedInclusive;

        const OnboardingValues v = Onboarding::startValues(s);
        // QTEST compares with the named column of the current row and names that row when it
        // fails.
        QTEST(v.businessName, "name");
        QTEST(v.taxEnabled, "tax");
        QTEST(v.taxRatePercent, "ratePercent");
        QTEST(v.taxLabel, "label");
        QTEST(v.taxInclusive, "inclusive");
    }

    void apply_data()
    {
        // The last three columns are the record after the call: the new values when accepted, the
        // starting ones set in apply() when refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("ratePercent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<QString>("storedLabel");

        QTest::newRow("trimmed") << "  Mama Fua  " << 16.0 << " VAT " << true << "Mama Fua" << 0.16 << "VAT";
        QTest::newRow("eight percent") << "Kiosk" << 8.0 << "VAT" << true << "Kiosk" << 0.08 << "VAT";
        // A label of blanks would title the till's tax line " (16%):".
        QTest::newRow("blank label becomes Tax") << "Kiosk" << 16.0 << "   " << true << "Kiosk" << 0.16 << "Tax";
        // A name of blanks is refused: the record stays as stored.
        QTest::newRow("blank name") << "   " << 8.0 << "GST" << false << "Old Name" << 0.16 << "VAT";
        QTest::newRow("empty name") << "" << 8.0 << "GST" << false << "Old Name" << 0.16 << "VAT";
        QTest::newRow("tab and newline") << "\t\n" << 8.0 << "GST" << false << "Old Name" << 0.16 << "VAT";
    }

    void apply()
    {
        QFETCH(QString, name);
        QFETCH(double, ratePercent);
        QFETCH(QString, label);
        // The record starts with tax on, and the answers below turn it off and make prices
        // inclusive, so both an applied and a refused change can be seen.
        BusinessSettings s;
        s.businessName = QStringLiteral("Old Name");
        s.taxEnabled = true;
        s.taxRate = 0.16;
        s.taxLabel = QStringLiteral("VAT");
        s.receiptFooter = QStringLiteral("Karibu tena");
        s.country = QStringLiteral("UG");

        OnboardingValues v;
        v.businessName = name;
        v.taxRatePercent = ratePercent;
        v.taxLabel = label;
        v.taxEnabled = false;
        v.taxInclusive = true;
        QFETCH(bool, accepted);
        QCOMPARE(Onboarding::apply(v, s), accepted);
        QTEST(s.businessName, "storedName");
        QFETCH(double, storedRate);
        // The rate comes from a percentage, for example 8 to 0.08, so it is compared within a
        // tolerance; 17 digits in the message show the exact double.
        QVERIFY2(qAbs(s.taxRate - storedRate) < 1e-12, qPrintable(QString::number(s.taxRate, 'g', 17)));
        QTEST(s.taxLabel, "storedLabel");
        // Accepted answers switch tax off; refused ones leave it on as it started.
        QCOMPARE(s.taxEnabled, accepted ? false : true);
        // After a refusal this is the record's own default, which is expected to be off.
        QCOMPARE(s.taxInclusive, accepted);
        // Nothing beyond the five answers changes.
        QCOMPARE(s.receiptFooter, QStringLiteral("Karibu tena"));
        QCOMPARE(s.country, QStringLiteral("UG"));
    }

    // The summary is rich text, so a raw "<Shop>" would be read as a tag and vanish from the name.
    // Only the bold tags around it are markup.
    void summaryEscapesTheName()
    {
        const QString html = Onboarding::summaryHtml(QStringLiteral("Tom & Jerry <Shop>"));
        QVERIFY(html.contains(QStringLiteral("<b>Tom &amp; Jerry &lt;Shop&gt;</b>")));
        QVERIFY(!html.contains(QStringLiteral("<Shop>")));
    }
};

QUORVANE_TEST_MAIN(TestOnboardingValues)
#include "tst_onboardingvalues.moc"
