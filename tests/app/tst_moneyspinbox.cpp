#include "app/moneyspinbox.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>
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
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain digits") << "us" << 2 << "2500" << 2500.0 << "KSh 2,500.00";
        QTest::newRow("with grouping") << "us" << 2 << "2,500.5" << 2500.5 << "KSh 2,500.50";
        QTest::newRow("cents") << "us" << 2 << "12.34" << 12.34 << "KSh 12.34";
        QTest::newRow("third decimal refused") << "us" << 2 << "12.345" << 12.34 << "KSh 12.34";
        QTest::newRow("letters refused") << "us" << 2 << "1a0" << 10.0 << "KSh 10.00";
        QTest::newRow("above the range refused") << "us" << 2 << "123456789" << 1234567.0 << "KSh 1,234,567.00";
        QTest::newRow("eu marks") << "eu" << 2 << "1.250,75" << 1250.75 << "KSh 1.250,75";
        QTest::newRow("point after four digits, eu") << "eu" << 2 << "1500.5" << 1500.5 << "KSh 1.500,50";
        QTest::newRow("point after four digits, space") << "space" << 2 << "1500.5" << 1500.5
                                                        << QStringLiteral("KSh 1\u00A0500,50");
        QTest::newRow("comma before cents, us") << "us" << 2 << "1,5" << 1.5 << "KSh 1.50";
        QTest::newRow("comma after four digits, us") << "us" << 2 << "1500,25" << 1500.25 << "KSh 1,500.25";
        QTest::newRow("space grouping typed") << "space" << 2 << "1 234 567,89" << 1234567.89
                                              << QStringLiteral("KSh 1\u00A0234\u00A0567,89");
        QTest::newRow("millions with grouping") << "us" << 2 << "1,234,567.89" << 1234567.89 << "KSh 1,234,567.89";
        QTest::newRow("minus refused") << "us" << 2 << "-5" << 5.0 << "KSh 5.00";
        // In a shop that shows no decimals a decimal mark, either one, ends
        // the units: the digits after it are refused and never join them.
        QTest::newRow("whole units, us, comma") << "us" << 0 << "1077,5" << 1077.0 << "KSh 1,077";
        QTest::newRow("whole units, us, point") << "us" << 0 << "1077.5" << 1077.0 << "KSh 1,077";
        QTest::newRow("whole units, us, grouped then point") << "us" << 0 << "1,077.5" << 1077.0 << "KSh 1,077";
        QTest::newRow("whole units, eu, comma") << "eu" << 0 << "1077,5" << 1077.0 << "KSh 1.077";
        QTest::newRow("whole units, eu, point") << "eu" << 0 << "1077.5" << 1077.0 << "KSh 1.077";
        QTest::newRow("whole units, plain, point") << "plain" << 0 << "1077.5" << 1077.0 << "KSh 1077";
        QTest::newRow("whole units, plain, comma") << "plain" << 0 << "1077,5" << 1077.0 << "KSh 1077";
        QTest::newRow("whole units, zeros after the mark") << "us" << 0 << "1077.00" << 1077.0 << "KSh 1,077";
        // A comma or point after three digits may still be grouping while
        // it is typed; finished as it stands, it ends the units there.
        QTest::newRow("whole units, us, comma after three digits") << "us" << 0 << "107,5" << 107.0 << "KSh 107";
        QTest::newRow("whole units, eu, point after three digits") << "eu" << 0 << "107.5" << 107.0 << "KSh 107";
        QTest::newRow("whole units, us, short last group") << "us" << 0 << "1,500,00" << 1500.0 << "KSh 1,500";
        QTest::newRow("whole units, us, grouping finished") << "us" << 0 << "107,500" << 107500.0 << "KSh 107,500";
        QTest::newRow("whole units, space, blank after three digits") << "space" << 0 << "107 5" << 107.0 << "KSh 107";
        // Where the shop writes no comma at all, a typed comma is the decimal
        // mark before one or two digits and groups before three, as in a
        // pasted amount; the digits after it never join the units.
        QTest::newRow("comma before cents, plain") << "plain" << 2 << "1,5" << 1.5 << "KSh 1.50";
        QTest::newRow("comma before two cents, swiss") << "swiss" << 2 << "1,05" << 1.05 << "KSh 1.05";
        QTest::newRow("comma groups, plain") << "plain" << 2 << "1,500" << 1500.0 << "KSh 1500.00";
        QTest::newRow("comma groups, swiss") << "swiss" << 2 << "1,500.25" << 1500.25 << "KSh 1'500.25";
        QTest::newRow("comma left at the end, plain") << "plain" << 2 << "12," << 12.0 << "KSh 12.00";
        QTest::newRow("whole units, plain, comma after three digits") << "plain" << 0 << "107,5" << 107.0 << "KSh 107";
        QTest::newRow("whole units, swiss, comma after one digit") << "swiss" << 0 << "1,5" << 1.0 << "KSh 1";
        QTest::newRow("whole units, swiss, short last group") << "swiss" << 0 << "1,500,00" << 1500.0 << "KSh 1'500";
        // Zeros before a full group are no thousands: the key that would
        // make "0,50" five hundred is refused.
        QTest::newRow("zeros grouped in front, us") << "us" << 2 << "0,500" << 0.5 << "KSh 0.50";
        QTest::newRow("zeros grouped in front, plain") << "plain" << 2 << "0,125" << 0.12 << "KSh 0.12";
        QTest::newRow("zeros grouped in front, eu") << "eu" << 2 << "0.500" << 0.5 << "KSh 0,50";
    }
    void typedAmounts()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        useFormat(format, decimals);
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

    // A blank of any kind between the digits is grouping, as a plain one
    // is: a keyboard that gives a no-break blank never stops the digits
    // after it from being taken ("1 500" is never 1).
    void blanksOfAnyKind_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("us, no-break blank") << "us" << QStringLiteral("1\u00A0500") << 1500.0;
        QTest::newRow("us, narrow no-break blank") << "us" << QStringLiteral("1\u202F500,25") << 1500.25;
        QTest::newRow("space, narrow no-break blank") << "space" << QStringLiteral("1\u202F500,25") << 1500.25;
        QTest::newRow("plain, no-break blank") << "plain" << QStringLiteral("2\u00A0000.5") << 2000.5;
    }
    void blanksOfAnyKind()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(double, value);
        useFormat(format, 2);
        QWidget host;
        MoneySpinBox* box = field(&host);
        QVERIFY(showFocused(host, box));
        box->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->value(), value);
        box->selectAll();
        QGuiApplication::clipboard()->setText(text);
        box->setValue(20.0);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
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

    // A paste lands through the field's own roads: Ctrl+V, the line's paste
    // and a plain insert. In a shop that groups no digits an amount copied
    // from elsewhere ("KSh 1,500.00") reads as what it says; one the field
    // cannot take leaves the amount as it was and says why.
    void pastesTakenOrRefusedAloud_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal");
        const QString notAnAmount = QStringLiteral("The pasted text is not an amount; amounts here are written like");
        QTest::newRow("plain, grouped, Ctrl+V") << "plain" << 2 << "key" << "KSh 1,500.00" << 1500.0 << "";
        QTest::newRow("plain, grouped, paste()") << "plain" << 2 << "paste" << "KSh 1,500.00" << 1500.0 << "";
        QTest::newRow("plain, grouped, insert()") << "plain" << 2 << "insert" << "KSh 1,500.00" << 1500.0 << "";
        QTest::newRow("plain, millions") << "plain" << 2 << "key" << "1,234,567.89" << 1234567.89 << "";
        QTest::newRow("plain, no decimals shown") << "plain" << 0 << "key" << "KSh 1,500.00" << 1500.0 << "";
        QTest::newRow("us, symbol after") << "us" << 2 << "key" << "1,500.00 KSh" << 1500.0 << "";
        QTest::newRow("plain, words") << "plain" << 2 << "key" << "fifteen hundred" << 20.0 << notAnAmount;
        QTest::newRow("plain, bad grouping") << "plain" << 2 << "insert" << "15,00,000.00" << 20.0 << notAnAmount;
        QTest::newRow("cents in a whole-unit shop") << "us" << 0 << "key" << "KSh 1,500.50" << 20.0
                                                    << "The pasted amount has cents; amounts here are whole units";
        QTest::newRow("negative") << "us" << 2 << "paste" << "-KSh 1,500.00" << 20.0
                                  << "The pasted amount is below zero";
        QTest::newRow("above the range") << "us" << 2 << "key" << "KSh 12,000,000.00" << 20.0
                                         << "The pasted amount is above the most this field takes";
    }
    void pastesTakenOrRefusedAloud()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        QFETCH(QString, route);
        QFETCH(QString, pasted);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        useFormat(format, decimals);
        QWidget host;
        MoneySpinBox* box = field(&host);
        box->setValue(20.0);
        QVERIFY(showFocused(host, box));
        QLineEdit* edit = box->findChild<QLineEdit*>();
        QVERIFY(edit);
        QSignalSpy refused(box, &MoneySpinBox::pasteRefused);
        edit->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        if (route == QLatin1String("key"))
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        else if (route == QLatin1String("paste"))
            edit->paste();
        else
            edit->insert(pasted);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(moneyFromMajor(box->value()), moneyFromMajor(value));
        if (refusal.isEmpty()) {
            QCOMPARE(refused.count(), 0);
            return;
        }
        QCOMPARE(refused.count(), 1);
        const QString said = refused.first().first().toString();
        QVERIFY2(said.startsWith(refusal), qPrintable(said));
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), said, 10000);
    }

    // A refused key is not a paste: the field stays quiet, as it always has.
    void refusedKeysSayNothing()
    {
        useFormat("plain", 2);
        QWidget host;
        MoneySpinBox* box = field(&host);
        QVERIFY(showFocused(host, box));
        QSignalSpy refused(box, &MoneySpinBox::pasteRefused);
        box->selectAll();
        QTest::keyClicks(box, "12a-x");
        QCOMPARE(box->value(), 12.0);
        // A key after an amount the program set, and one over a selection.
        box->setValue(1234.5);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_X);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Minus);
        QCOMPARE(box->value(), 1234.5);
        QCOMPARE(refused.count(), 0);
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
