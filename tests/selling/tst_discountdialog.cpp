/*
 * Drives DiscountDialog as a cashier would, through key presses, clicks and pastes, and checks the
 * discount it works out. The dialog is built with a subtotal in cents, and getDiscountAmount
 * answers in cents: 25000 stands for 250.00. Widgets are reached by object name, and a percentage
 * is in force until the fixed radio button is clicked. The money format is global to the process,
 * so tests that change it do so before building the dialog and reset it through a scope guard.
 * Data rows cover number formats, rounding, limits and refused input; the last test covers the
 * question about a missing reason.
 */
#include "selling/discountdialog.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "support/messageboxwatcher.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <limits>

// The object names used below, such as valueField and fixedRadio, are part of what the dialog must
// keep: findChild returns null for a name that no longer exists, and the tests use the result
// unchecked.
class TestDiscountDialog : public QObject
{
    Q_OBJECT

    // The cashier types over the value, then picks a fixed amount if asked.
    static void typeValue(DiscountDialog& dialog, const QString& typed, bool fixed)
    {
        dialog.show();
        QLineEdit* value = dialog.findChild<QLineEdit*>("valueField");
        // The field opens with a zero in it; selecting it all makes the keys replace the text
        // whatever the cursor position.
        value->selectAll();
        QTest::keyClicks(value, typed);
        if (fixed)
            QTest::mouseClick(dialog.findChild<QRadioButton*>("fixedRadio"), Qt::LeftButton, {}, QPoint(6, 6));
    }

    // The shop's number format until the guard ends.
    static auto useShopFormat(const QString& numberFormat)
    {
        BusinessSettings shop;
        shop.numberFormat = numberFormat;
        applyMoneyFormat(shop);
        return qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
    }

private slots:
    void preview_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QString>("newTotal");
        QTest::newRow("10 percent") << false << "10" << qint64(2500) << "New Total: KSh 225.00";
        // The discount is limited to the subtotal, so the new total stops at zero. At the other
        // end, a negative entry gives no discount instead of raising the bill.
        QTest::newRow("150 percent") << false << "150" << qint64(25000) << "New Total: KSh 0.00";
        QTest::newRow("minus 5 percent") << false << "-5" << qint64(0) << "New Total: KSh 250.00";
        QTest::newRow("not a number") << false << "abc" << qint64(0) << "New Total: KSh 250.00";
        QTest::newRow("fixed 300") << true << "300" << qint64(25000) << "New Total: KSh 0.00";
        QTest::newRow("fixed minus 20") << true << "-20" << qint64(0) << "New Total: KSh 250.00";
        QTest::newRow("fixed 10") << true << "10" << qint64(1000) << "New Total: KSh 240.00";
        // The two special words part ways: nan gives no discount, while inf counts as more than
        // the bill and is cut to the whole 25000.
        QTest::newRow("nan") << true << "nan" << qint64(0) << "New Total: KSh 250.00";
        QTest::newRow("infinite percent") << false << "inf" << qint64(25000) << "New Total: KSh 0.00";
    }
    void preview()
    {
        QFETCH(bool, fixed);
        QFETCH(QString, typed);
        QFETCH(qint64, discount);
        QFETCH(QString, newTotal);
        // A subtotal of 250.00, so 10 percent is 2500 cents and a fixed 10 is 1000.
        DiscountDialog dialog(25000);
        typeValue(dialog, typed, fixed);
        QCOMPARE(dialog.getDiscountAmount(), discount);
        QCOMPARE(dialog.findChild<QLabel*>("newTotalLabel")->text(), newTotal);
    }

    // A fixed amount reads as the shop writes money: its decimal mark and its
    // grouping. A percentage takes the decimal mark alone.
    void valueInTheShopsNumberFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("discount");
        QTest::newRow("eu, decimal comma") << "eu" << true << "150,5" << qint64(15050);
        // Here the point groups digits, so this is fifteen hundred, cut to the subtotal of 25000.
        // Read as one and a half it would give 150.
        QTest::newRow("eu, grouped") << "eu" << true << "1.500" << qint64(25000);
        QTest::newRow("eu, grouped and decimals") << "eu" << true << "1.200,25" << qint64(25000);
        QTest::newRow("eu, percent") << "eu" << false << "12,5" << qint64(3125);
        QTest::newRow("space, decimal comma") << "space" << true << "99,99" << qint64(9999);
        QTest::newRow("us, grouped") << "us" << true << "1,000" << qint64(25000);
        QTest::newRow("us, point") << "us" << true << "0.5" << qint64(50);
        QTest::newRow("plain, point") << "plain" << true << "12.5" << qint64(1250);
        // A percentage is a plain decimal: the shop's decimal mark, no group
        // marks. A text holding a group mark is no number, so it never reads
        // as thousands of percent (the whole bill free).
        QTest::newRow("us, point, percent") << "us" << false << "7.125" << qint64(1781);
        // Read as 7125 percent this would be cut to 25000, and read as 7.125 it would give 1781.
        // Zero shows that the text was refused, not reinterpreted.
        QTest::newRow("us, comma groups, percent") << "us" << false << "7,125" << qint64(0);
        QTest::newRow("us, whole, percent") << "us" << false << "10" << qint64(2500);
        QTest::newRow("eu, point groups, percent") << "eu" << false << "1.500" << qint64(0);
        QTest::newRow("eu, point and comma, percent") << "eu" << false << "1.500,5" << qint64(0);
        QTest::newRow("space, comma, percent") << "space" << false << "7,5" << qint64(1875);
        // Where the point is not a group mark it also serves as the decimal mark, so 7.5 and 7,5
        // both give 1875.
        QTest::newRow("space, point does not group, percent") << "space" << false << "7.5" << qint64(1875);
        QTest::newRow("space, grouped, percent") << "space" << false << QStringLiteral("1\u00A0500") << qint64(0);
        QTest::newRow("space, blank inside, percent") << "space" << false << "1 5" << qint64(0);
        QTest::newRow("plain, point, percent") << "plain" << false << "7.125" << qint64(1781);
        QTest::newRow("plain, comma is no mark, percent") << "plain" << false << "7,125" << qint64(0);
        QTest::newRow("swiss, apostrophe groups, percent") << "swiss" << false << "1'500" << qint64(0);
        // Digits only: an exponent is no percentage a cashier types.
        QTest::newRow("us, exponent, percent") << "us" << false << "1e3" << qint64(0);
        QTest::newRow("eu, exponent, percent") << "eu" << false << "5E1" << qint64(0);
    }
    void valueInTheShopsNumberFormat()
    {
        QFETCH(QString, format);
        QFETCH(bool, fixed);
        QFETCH(QString, typed);
        QFETCH(qint64, discount);
        // Declared before the dialog and so destroyed after it: the shop's format stays in force
        // for the dialog's whole life.
        const auto plain = useShopFormat(format);
        DiscountDialog dialog(25000);
        typeValue(dialog, typed, fixed);
        QCOMPARE(dialog.getDiscountAmount(), discount);
    }

    // An amount copied from a money text of the till pastes into the fixed
    // amount as that amount, in a shop that groups no digits too.
    void pastedFixedAmount_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<qint64>("discount");
        // This format writes no group marks itself, yet the comma in the copied text must still be
        // read as grouping, and the currency symbol skipped.
        QTest::newRow("plain, grouped copy") << "plain" << "KSh 1,500.00" << qint64(150000);
        QTest::newRow("plain, own text") << "plain" << "KSh 1500.00" << qint64(150000);
        QTest::newRow("us") << "us" << "KSh 1,500.00" << qint64(150000);
        QTest::newRow("eu") << "eu" << "KSh 1.500,00" << qint64(150000);
        QTest::newRow("symbol after") << "us" << "1,500.00 KSh" << qint64(150000);
    }
    void pastedFixedAmount()
    {
        QFETCH(QString, format);
        QFETCH(QString, pasted);
        QFETCH(qint64, discount);
        const auto plain = useShopFormat(format);
        // The subtotal lies above the 1,500.00 that is pasted; otherwise the limit would hide a
        // misread amount.
        DiscountDialog dialog(300000);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The fixed type is chosen before the paste, as the currency symbol and group marks belong
        // to a money text, not to a percentage. A radio button reacts only on its indicator or
        // text, so the click goes near the left edge; the centre of a stretched button could miss
        // both.
        QTest::mouseClick(dialog.findChild<QRadioButton*>("fixedRadio"), Qt::LeftButton, {}, QPoint(6, 6));
        auto* value = dialog.findChild<QLineEdit*>("valueField");
        value->setFocus();
        value->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(value, Qt::Key_V, Qt::ControlModifier);
        // Makes sure the paste arrived and was left as it was, so a wrong amount below can only
        // come from reading the text.
        QCOMPARE(value->text(), pasted);
        QCOMPARE(dialog.getDiscountAmount(), discount);
    }

    // A fixed amount reads as the money field reads the same text once its
    // edit is finished: where the field refuses it (a decimal mark the shop
    // does not use, more decimals than the shop shows) there is no discount,
    // and where the shop shows no decimals a short group after the last mark
    // ends the units. It never reads ten, a hundred or a thousand times over.
    void fixedAmountReadsAsTheMoneyField_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("discount");
        QTest::newRow("us, comma-decimal text") << "us" << 2 << "1.500,00" << qint64(0);
        // Refused outright, not rounded to 12.35 or cut to 12.34, since the shop shows two
        // decimals.
        QTest::newRow("us, more decimals than shown") << "us" << 2 << "12.345" << qint64(0);
        QTest::newRow("us, grouped with cents") << "us" << 2 << "1,500.50" << qint64(150050);
        // With no decimals shown, the units end at the comma and the 5 is dropped: 107 units,
        // which are 10700 cents. Closing the gap would read 1075.
        QTest::newRow("us, whole units, short group") << "us" << 0 << "107,5" << qint64(10700);
        QTest::newRow("us, whole units, cents as a group") << "us" << 0 << "1,500,00" << qint64(150000);
        // A point with a digit other than zero after it is refused here, while the next row
        // accepts .00 because nothing is lost.
        QTest::newRow("us, whole units, cents") << "us" << 0 << "1077.5" << qint64(0);
        QTest::newRow("us, whole units, zeros after the point") << "us" << 0 << "1,077.00" << qint64(107700);
        QTest::newRow("eu, whole units, short group") << "eu" << 0 << "1.5" << qint64(100);
        // Results stay in cents whatever the number of decimals shown: 1,500 is one and a half
        // units, so 150.
        QTest::newRow("eu, three decimals") << "eu" << 3 << "1,500" << qint64(150);
        QTest::newRow("space, grouped") << "space" << 2 << QStringLiteral("1\u00A0500,25") << qint64(150025);
        QTest::newRow("swiss, grouped") << "swiss" << 2 << "1'500.25" << qint64(150025);
        QTest::newRow("us, zeros grouped in front") << "us" << 2 << "0,125" << qint64(0);
        // This format has no group marks, so a lone comma with one digit after it is taken as the
        // decimal mark. With whole units, in the next row, the same shape loses its last digit
        // instead.
        QTest::newRow("plain, comma before cents") << "plain" << 2 << "1,5" << qint64(150);
        QTest::newRow("plain, whole units, short group") << "plain" << 0 << "107,5" << qint64(10700);
        QTest::newRow("plain, comma left at the end") << "plain" << 2 << "12," << qint64(1200);
        QTest::newRow("plain, exponent") << "plain" << 2 << "1e3" << qint64(0);
        // Equals the subtotal the dialog is built with: infinity is cut to the whole bill. The
        // other rows stay well below that limit, so their numbers are the amounts as read.
        QTest::newRow("plain, words for infinity") << "plain" << 2 << "inf" << qint64(30000000);
    }
    void fixedAmountReadsAsTheMoneyField()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        QFETCH(QString, typed);
        QFETCH(qint64, discount);
        BusinessSettings shop;
        shop.numberFormat = format;
        shop.currencyDecimals = decimals;
        applyMoneyFormat(shop);
        // Set by hand because useShopFormat takes no number of decimals; it resets both settings
        // to their defaults in the same way.
        const auto restore = qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
        DiscountDialog dialog(30000000);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QRadioButton*>("fixedRadio"), Qt::LeftButton, {}, QPoint(6, 6));
        // Puts the whole text in at once without key presses, so what is checked is the reading of
        // the finished text, not the handling of single keys.
        dialog.findChild<QLineEdit*>("valueField")->setText(typed);
        QCOMPARE(dialog.getDiscountAmount(), discount);
    }

    // The value field opens on "0"; what the cashier types reads as typed,
    // whether the zero was selected or the cursor sat after it.
    void typedValueReadsAsTyped_data()
    {
        QTest::addColumn<bool>("cursorAtEnd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("discount");
        QTest::newRow("as opened") << false << "10" << "10" << qint64(2500);
        QTest::newRow("after the zero") << true << "10" << "10" << qint64(2500);
        // The field starts as 0, so these keys would leave 00010; the leading zeros must go from
        // the shown text as well as from the value.
        QTest::newRow("zeros typed") << true << "0010" << "10" << qint64(2500);
        QTest::newRow("a decimal keeps its zero") << false << "0.5" << "0.5" << qint64(125);
        // The zero already there is kept when a decimal mark follows it. Half a percent of 25000
        // is 125.
        QTest::newRow("after the zero, a decimal") << true << ".5" << "0.5" << qint64(125);
        QTest::newRow("zero alone") << false << "0" << "0" << qint64(0);
    }
    void typedValueReadsAsTyped()
    {
        QFETCH(bool, cursorAtEnd);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qint64, discount);
        DiscountDialog dialog(25000);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* value = dialog.findChild<QLineEdit*>("valueField");
        // Focus arrives some time after the window is shown, so this waits for it. It also checks
        // that the dialog itself puts the cursor in the value field.
        QTRY_COMPARE(QApplication::focusWidget(), value);
        if (cursorAtEnd)
            value->end(false);
        // Goes to whichever widget has the focus, as real typing would, and without selectAll, so
        // the selection the dialog opens with is part of what is checked.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(value->text(), shown);
        QCOMPARE(dialog.getDiscountAmount(), discount);
    }

    void percentageIsExactToTheCent_data()
    {
        QTest::addColumn<qint64>("subtotal");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("discountText");
        QTest::addColumn<QString>("newTotal");
        // 31270 x 15 % is 4690.5 cents, which goes up to 4691 and leaves 26579. The new total is
        // the subtotal less the rounded discount, so the two texts add up to the bill.
        QTest::newRow("15 % of 312.70") << qint64(31270) << "15" << "Discount Amount: KSh 46.91"
                                         << "New Total: KSh 265.79";
        QTest::newRow("12.5 % of 0.04") << qint64(4) << "12.5" << "Discount Amount: KSh 0.01" << "New Total: KSh 0.03";
        QTest::newRow("33.33 % of 1,000.01") << qint64(100001) << "33.33" << "Discount Amount: KSh 333.30"
                                              << "New Total: KSh 666.71";
        QTest::newRow("15 % of 1,999.90") << qint64(199990) << "15" << "Discount Amount: KSh 299.99"
                                           << "New Total: KSh 1699.91";
        // Half a cent goes up; less than half of the smallest coin is nothing.
        QTest::newRow("0.5 % of 1.00") << qint64(100) << "0.5" << "Discount Amount: KSh 0.01" << "New Total: KSh 0.99";
        QTest::newRow("0.5 % of 0.01") << qint64(1) << "0.5" << "Discount Amount: KSh 0.00" << "New Total: KSh 0.01";
        // A rate typed with three decimals is read as typed, not cut to two.
        QTest::newRow("12.345 % of 100.00") << qint64(10000) << "12.345" << "Discount Amount: KSh 12.35"
                                             << "New Total: KSh 87.65";
        // A large subtotal makes a lost third decimal plain: 12.34 percent would give 1234000.00,
        // five hundred less.
        QTest::newRow("12.345 % of 9,999,999.99") << qint64(999999999) << "12.345" << "Discount Amount: KSh 1234500.00"
                                                   << "New Total: KSh 8765499.99";
        QTest::newRow("0.5 % of 9,999,999.99") << qint64(999999999) << "0.5" << "Discount Amount: KSh 50000.00"
                                                << "New Total: KSh 9949999.99";
        // The full percentage must take off exactly the whole bill, leaving no cent behind at this
        // size.
        QTest::newRow("100 % of 9,999,999.99") << qint64(999999999) << "100" << "Discount Amount: KSh 9999999.99"
                                                << "New Total: KSh 0.00";
    }
    void percentageIsExactToTheCent()
    {
        QFETCH(qint64, subtotal);
        QFETCH(QString, typed);
        QFETCH(QString, discountText);
        QFETCH(QString, newTotal);
        DiscountDialog dialog(subtotal);
        dialog.show();
        QLineEdit* value = dialog.findChild<QLineEdit*>("valueField");
        value->selectAll();
        QTest::keyClicks(value, typed);
        QCOMPARE(dialog.findChild<QLabel*>("discountLabel")->text(), discountText);
        QCOMPARE(dialog.findChild<QLabel*>("newTotalLabel")->text(), newTotal);
    }

    void switchingTypeKeepsTheValue()
    {
        DiscountDialog dialog(25000);
        dialog.show();
        QLineEdit* value = dialog.findChild<QLineEdit*>("valueField");
        value->selectAll();
        QTest::keyClicks(value, "10");
        QCOMPARE(dialog.getDiscountAmount(), 2500);
        QTest::mouseClick(dialog.findChild<QRadioButton*>("fixedRadio"), Qt::LeftButton, {}, QPoint(6, 6));
        // No key is pressed between the two checks: changing the type alone must make the dialog
        // read the same 10 again, now as 10.00, and refresh the label.
        QCOMPARE(dialog.getDiscountAmount(), 1000);
        QCOMPARE(dialog.findChild<QLabel*>("discountLabel")->text(), QStringLiteral("Discount Amount: KSh 10.00"));
    }

    void apply_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("storedReason");
        QTest::newRow("blank reason, No") << "10" << "" << QMessageBox::No << true << false << "";
        // Blanks alone count as no reason: the question still comes up, and after Yes the stored
        // reason is empty.
        QTest::newRow("blank reason, Yes") << "10" << "  " << QMessageBox::Yes << true << true << "";
        // No question is expected here, so the answer No has no effect. Were the question to come
        // up after all, No would keep the dialog from being accepted.
        QTest::newRow("reason trimmed") << "10" << "  loyal customer " << QMessageBox::No << false << true
                                        << "loyal customer";
        // With nothing taken off, no reason is asked for and the dialog is accepted at once.
        QTest::newRow("zero discount") << "0" << "" << QMessageBox::No << false << true << "";
    }
    void apply()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, asked);
        QFETCH(bool, accepted);
        QFETCH(QString, storedReason);
        DiscountDialog dialog(25000);
        dialog.show();
        QLineEdit* value = dialog.findChild<QLineEdit*>("valueField");
        value->selectAll();
        QTest::keyClicks(value, typed);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("reasonField"), reason);
        // Has to exist before the click, as it supplies the answer to the question that the click
        // may raise.
        MessageBoxWatcher boxes(answer);
        QTest::mouseClick(dialog.findChild<QPushButton*>("applyButton"), Qt::LeftButton);
        QCOMPARE(boxes.titles, asked ? QStringList{"No Reason Provided"} : QStringList{});
        // The dialog was shown rather than run with exec, so the outcome is read from result().
        // After No it must not be Accepted, which leaves the cashier free to add a reason.
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        if (accepted)
            QCOMPARE(dialog.getDiscountReason(), storedReason);
    }
};

// As the Q_OBJECT class lives in this .cpp file, the moc output named after the file has to be
// included below it.
QUORVANE_TEST_MAIN(TestDiscountDialog)
#include "tst_discountdialog.moc"
