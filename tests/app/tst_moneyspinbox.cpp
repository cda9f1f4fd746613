#include "app/moneyspinbox.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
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

    static bool showFocused(QWidget& host, MoneySpinBox* box)
    {
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return false;
        box->setFocus();
        return true;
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
        QTest::newRow("point after four digits, eu") << "eu" << "1500.5" << 1500.5 << "KSh 1.500,50";
        QTest::newRow("point after four digits, space") << "space" << "1500.5" << 1500.5
                                                        << QStringLiteral("KSh 1\u00A0500,50");
        QTest::newRow("comma before cents, us") << "us" << "1,5" << 1.5 << "KSh 1.50";
        QTest::newRow("comma after four digits, us") << "us" << "1500,25" << 1500.25 << "KSh 1,500.25";
        QTest::newRow("space grouping typed") << "space" << "1 234 567,89" << 1234567.89
                                              << QStringLiteral("KSh 1\u00A0234\u00A0567,89");
        QTest::newRow("millions with grouping") << "us" << "1,234,567.89" << 1234567.89 << "KSh 1,234,567.89";
        QTest::newRow("minus refused") << "us" << "-5" << 5.0 << "KSh 5.00";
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
        QVERIFY(showFocused(host, box));
        box->selectAll();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->value(), value);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->value(), value);
    }

    // An amount copied from any money text of the till, symbol and all,
    // pastes as that amount over the whole field or over its number.
    void pastedAmounts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("wholeField");
        QTest::addColumn<double>("value");
        QTest::newRow("whole field") << "us" << "KSh 1,500.00" << true << 1500.0;
        QTest::newRow("over the number") << "us" << "KSh 1,500.00" << false << 1500.0;
        QTest::newRow("number alone") << "us" << "1,500.00" << false << 1500.0;
        QTest::newRow("eu, over the number") << "eu" << "KSh 1.234.567,89" << false << 1234567.89;
    }
    void pastedAmounts()
    {
        QFETCH(QString, format);
        QFETCH(QString, pasted);
        QFETCH(bool, wholeField);
        QFETCH(double, value);
        useFormat(format, 2);
        QWidget host;
        MoneySpinBox* box = field(&host);
        QVERIFY(showFocused(host, box));
        QLineEdit* edit = box->findChild<QLineEdit*>();
        QVERIFY(edit);
        if (wholeField)
            edit->selectAll();
        else
            box->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->value(), value);
        QCOMPARE(moneyFromMajor(box->value()), moneyFromMajor(value));
    }

    // The shop may show no decimals or three; the amount behind the field
    // stays in hundredths, so a set amount is kept to the cent while the
    // field is passed through, and a typed amount is whole hundredths.
    void keepsHundredthsUnderAnyDecimals_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("set");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none shown, set") << 0 << 1826.5 << "" << 1826.5 << "KSh 1,827";
        QTest::newRow("none shown, typed") << 0 << 1826.5 << "1830" << 1830.0 << "KSh 1,830";
        QTest::newRow("none shown, grouped") << 0 << 0.0 << "1,500" << 1500.0 << "KSh 1,500";
        QTest::newRow("three shown, set") << 3 << 12.34 << "" << 12.34 << "KSh 12.340";
        QTest::newRow("three shown, zero third") << 3 << 0.0 << "12.340" << 12.34 << "KSh 12.340";
        QTest::newRow("three shown, third refused") << 3 << 0.0 << "12.345" << 12.34 << "KSh 12.340";
    }
    void keepsHundredthsUnderAnyDecimals()
    {
        QFETCH(int, decimals);
        QFETCH(double, set);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        useFormat("us", decimals);
        QWidget host;
        MoneySpinBox* box = field(&host);
        auto* next = new QLineEdit(&host);
        host.setLayout(new QVBoxLayout);
        host.layout()->addWidget(box);
        host.layout()->addWidget(next);
        box->setValue(set);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), 10000);
        if (!typed.isEmpty()) {
            box->selectAll();
            QTest::keyClicks(box, typed);
        }
        next->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(next->hasFocus(), 10000);
        QCOMPARE(box->text(), shown);
        QCOMPARE(moneyFromMajor(box->value()), moneyFromMajor(value));
    }
};

QUORVANE_TEST_MAIN(TestMoneySpinBox)
#include "tst_moneyspinbox.moc"
