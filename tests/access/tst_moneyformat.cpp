#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "data/money.h"
#include "support/testenv.h"

#include <QtTest>
#include <limits>

namespace {
constexpr Money kMax = std::numeric_limits<Money>::max();
constexpr Money kMin = std::numeric_limits<Money>::min();
const QString nbsp = QString(QChar(0x00A0));

BusinessSettings formatSettings(const QString& numberFormat, int decimals, bool symbolAfter,
                                const QString& symbol = QStringLiteral("KSh"))
{
    BusinessSettings s;
    s.numberFormat = numberFormat;
    s.currencyDecimals = decimals;
    s.currencySymbolAfter = symbolAfter;
    s.currencySymbol = symbol;
    return s;
}
}

Q_DECLARE_METATYPE(BusinessSettings)

class TestMoneyFormat : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has applied a format yet.
    void initialFormat_data()
    {
        QTest::addColumn<Money>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("positive") << Money(987654) << "KSh 9876.54";
        QTest::newRow("small negative") << Money(-5) << "-KSh 0.05";
        QTest::newRow("zero") << Money(0) << "KSh 0.00";
    }

    void initialFormat()
    {
        QFETCH(Money, amount);
        QFETCH(QString, expected);
        QCOMPARE(formatMoney(amount), expected);
        QCOMPARE(moneyFormatStore().decimals, 2);
        QVERIFY(moneyFormatStore().groupSeparator.isNull());
    }

    void formats_data()
    {
        QTest::addColumn<BusinessSettings>("settings");
        QTest::addColumn<Money>("amount");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("money");

        const BusinessSettings plain2 = formatSettings("plain", 2, false);
        QTest::newRow("plain 2") << plain2 << Money(9876543) << "98765.43" << "KSh 98765.43";
        QTest::newRow("plain pads hundredths") << plain2 << Money(105) << "1.05" << "KSh 1.05";
        QTest::newRow("us") << formatSettings("us", 2, false) << Money(9876543) << "98,765.43" << "KSh 98,765.43";
        QTest::newRow("eu") << formatSettings("eu", 2, false) << Money(9876543) << "98.765,43" << "KSh 98.765,43";
        QTest::newRow("space") << formatSettings("space", 2, false) << Money(9876543) << "98" + nbsp + "765,43"
                               << "KSh 98" + nbsp + "765,43";
        QTest::newRow("swiss") << formatSettings("swiss", 2, false) << Money(9876543) << "98'765.43"
                               << "KSh 98'765.43";
        QTest::newRow("US upper case is plain") << formatSettings("US", 2, false) << Money(9876543) << "98765.43"
                                                << "KSh 98765.43";
        QTest::newRow("us negative") << formatSettings("us", 2, false) << Money(-9876543) << "-98,765.43"
                                     << "-KSh 98,765.43";
        QTest::newRow("us symbol after negative") << formatSettings("us", 2, true) << Money(-9876543)
                                                  << "-98,765.43" << "-98,765.43 KSh";
        QTest::newRow("us three digits ungrouped") << formatSettings("us", 2, false) << Money(99999) << "999.99"
                                                   << "KSh 999.99";
        QTest::newRow("us four digits grouped") << formatSettings("us", 2, false) << Money(100000) << "1,000.00"
                                                << "KSh 1,000.00";
        QTest::newRow("us seven digits") << formatSettings("us", 2, false) << Money(123456789) << "1,234,567.89"
                                         << "KSh 1,234,567.89";

        const BusinessSettings plain0 = formatSettings("plain", 0, false);
        QTest::newRow("0 dec half up") << plain0 << Money(150) << "2" << "KSh 2";
        QTest::newRow("0 dec below half") << plain0 << Money(149) << "1" << "KSh 1";
        QTest::newRow("0 dec negative half") << plain0 << Money(-150) << "-2" << "-KSh 2";
        QTest::newRow("0 dec negative to zero keeps sign") << plain0 << Money(-40) << "-0" << "-KSh 0";
        QTest::newRow("0 dec symbol after") << formatSettings("plain", 0, true) << Money(-40) << "-0" << "-0 KSh";

        QTest::newRow("3 dec") << formatSettings("plain", 3, false) << Money(5678) << "56.780" << "KSh 56.780";
        QTest::newRow("eu 3 dec") << formatSettings("eu", 3, false) << Money(987654321) << "9.876.543,210"
                                  << "KSh 9.876.543,210";
        QTest::newRow("1 dec shows two") << formatSettings("plain", 1, false) << Money(5678) << "56.78"
                                         << "KSh 56.78";
        QTest::newRow("decimals above 3 clamp") << formatSettings("plain", 7, false) << Money(5678) << "56.780"
                                                << "KSh 56.780";
        QTest::newRow("decimals below 0 clamp") << formatSettings("plain", -2, false) << Money(5678) << "57"
                                                << "KSh 57";

        QTest::newRow("space symbol after") << formatSettings("space", 2, true) << Money(-987654)
                                            << "-9" + nbsp + "876,54" << "-9" + nbsp + "876,54 KSh";
        QTest::newRow("empty symbol") << formatSettings("plain", 2, false, "") << Money(100) << "1.00"
                                      << "KSh 1.00";
        QTest::newRow("blank symbol") << formatSettings("plain", 2, false, "   ") << Money(100) << "1.00"
                                      << "KSh 1.00";
        QTest::newRow("symbol trimmed") << formatSettings("plain", 2, false, QStringLiteral(" € ")) << Money(100)
                                        << "1.00" << QStringLiteral("€ 1.00");
        QTest::newRow("symbol with placeholder text") << formatSettings("plain", 2, false, "%1") << Money(100)
                                                      << "1.00" << "%1 1.00";

        QTest::newRow("max plain") << plain2 << kMax << "92233720368547758.07" << "KSh 92233720368547758.07";
        QTest::newRow("min plain") << plain2 << kMin << "-92233720368547758.08" << "-KSh 92233720368547758.08";
        QTest::newRow("min us") << formatSettings("us", 2, false) << kMin << "-92,233,720,368,547,758.08"
                                << "-KSh 92,233,720,368,547,758.08";
        QTest::newRow("min symbol after") << formatSettings("plain", 2, true) << kMin << "-92233720368547758.08"
                                          << "-92233720368547758.08 KSh";
        QTest::newRow("max 0 dec") << plain0 << kMax << "92233720368547758" << "KSh 92233720368547758";
        QTest::newRow("min 0 dec rounds up") << plain0 << kMin << "-92233720368547758" << "-KSh 92233720368547758";
    }

    void formats()
    {
        QFETCH(BusinessSettings, settings);
        QFETCH(Money, amount);
        QFETCH(QString, number);
        QFETCH(QString, money);
        applyMoneyFormat(settings);
        QCOMPARE(formatMoneyNumber(amount), number);
        QCOMPARE(formatMoney(amount), money);
    }

    void applyReplacesTheWholeFormat()
    {
        applyMoneyFormat(formatSettings("eu", 3, true, "EUR"));
        applyMoneyFormat(BusinessSettings());
        QCOMPARE(formatMoney(-123456), QStringLiteral("-KSh 1234.56"));
    }

    void formatMajor_data()
    {
        QTest::addColumn<double>("major");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half up") << 7.865 << "7.87";
        QTest::newRow("negative half") << -0.005 << "-0.01";
        QTest::newRow("whole") << 12.0 << "12.00";
        QTest::newRow("below half") << 1.234 << "1.23";
    }

    void formatMajor()
    {
        QFETCH(double, major);
        QFETCH(QString, expected);
        applyMoneyFormat(BusinessSettings());
        QCOMPARE(formatMoneyMajor(major), expected);
    }

    void arithmeticSaturates_data()
    {
        QTest::addColumn<Money>("result");
        QTest::addColumn<Money>("expected");
        QTest::newRow("add within") << moneyAdd(150, -50) << Money(100);
        QTest::newRow("add past max") << moneyAdd(kMax, 1) << kMax;
        QTest::newRow("add past min") << moneyAdd(kMin, -1) << kMin;
        QTest::newRow("sub past min") << moneySub(kMin, 1) << kMin;
        QTest::newRow("sub past max") << moneySub(kMax, -1) << kMax;
        QTest::newRow("sub min from zero") << moneySub(0, kMin) << kMax;
        QTest::newRow("mul within") << moneyMul(-250, 3) << Money(-750);
        QTest::newRow("mul past max") << moneyMul(kMax / 2 + 1, 2) << kMax;
        QTest::newRow("mul past min") << moneyMul(kMax, -2) << kMin;
        QTest::newRow("mul min by -1") << moneyMul(kMin, -1) << kMax;
        QTest::newRow("major half away up") << moneyFromMajor(0.125) << Money(13);
        QTest::newRow("major half away down") << moneyFromMajor(-0.125) << Money(-13);
        QTest::newRow("major huge clamps") << moneyFromMajor(1e300) << kMax;
        QTest::newRow("major huge negative clamps") << moneyFromMajor(-1e300) << kMin;
    }

    void arithmeticSaturates()
    {
        QFETCH(Money, result);
        QFETCH(Money, expected);
        QCOMPARE(result, expected);
    }
};

QUORVANE_TEST_MAIN(TestMoneyFormat)
#include "tst_moneyformat.moc"
