#include "app/moneyspinbox.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "support/testenv.h"

#include <QLineEdit>
#include <QtTest>

// The amount field writes and reads amounts in the shop's number format.
class TestMoneySpinBox : public QObject
{
    Q_OBJECT

    static void useFormat(const QString& numberFormat, int decimals)
    {
        BusinessSettings s;
        s.numberFormat = numberFormat;
        s.currencyDecimals = decimals;
        applyMoneyFormat(s);
    }

    static MoneySpinBox* field(QWidget* parent)
    {
        auto* box = new MoneySpinBox(parent);
        box->setRange(0.0, 9999999.99);
        box->setPrefix(currencySymbolStore() + QLatin1Char(' '));
        return box;
    }

private slots:
    void cleanup() { applyMoneyFormat(BusinessSettings{}); }

    // A value set by the program reads as every other amount of the shop.
    void showsTheShopsFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("us") << "us" << 2 << 1500.0 << "KSh 1,500.00";
        QTest::newRow("us, millions") << "us" << 2 << 1234567.89 << "KSh 1,234,567.89";
        QTest::newRow("eu") << "eu" << 2 << 1500.5 << "KSh 1.500,50";
        QTest::newRow("space") << "space" << 2 << 1500.0 << QStringLiteral("KSh 1\u00A0500,00");
        QTest::newRow("swiss") << "swiss" << 2 << 1500.0 << "KSh 1'500.00";
        QTest::newRow("plain") << "plain" << 2 << 1500.0 << "KSh 1500.00";
        QTest::newRow("no decimals") << "us" << 0 << 1500.0 << "KSh 1,500";
        QTest::newRow("small") << "us" << 2 << 0.5 << "KSh 0.50";
    }
    void showsTheShopsFormat()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, shown);
        useFormat(format, decimals);
        QWidget host;
        MoneySpinBox* box = field(&host);
        box->setValue(value);
        QCOMPARE(box->text(), shown);
        QCOMPARE(formatMoney(qRound64(value * 100)), shown);
    }

    // What the cashier types, with the grouping or without, is the value;
    // the field regroups it once the edit is done. Refused keys leave the
    // value as it was.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain digits") << "us" << "2500" << 2500.0 << "KSh 2,500.00";
        QTest::newRow("with grouping") << "us" << "2,500.5" << 2500.5 << "KSh 2,500.50";
        QTest::newRow("cents") << "us" << "12.34" << 12.34 << "KSh 12.34";
        QTest::newRow("third decimal refused") << "us" << "12.345" << 12.34 << "KSh 12.34";
        QTest::newRow("letters refused") << "us" << "1a0" << 10.0 << "KSh 10.00";
        QTest::newRow("above the range refused") << "us" << "123456789" << 1234567.0 << "KSh 1,234,567.00";
        QTest::newRow("eu marks") << "eu" << "1.250,75" << 1250.75 << "KSh 1.250,75";
    }
    void typedAmounts()
    {
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        useFormat(format, 2);
        QWidget host;
        MoneySpinBox* box = field(&host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->value(), value);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->value(), value);
    }
};

QUORVANE_TEST_MAIN(TestMoneySpinBox)
#include "tst_moneyspinbox.moc"
