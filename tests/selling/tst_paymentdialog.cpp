/*
 * Works a real PaymentDialog with mouse clicks and key presses, then checks what the cashier sees
 * and what the sale would record. A test builds a Till for a bill, plays steps through run(),
 * reads the labels and, once confirm() has closed the dialog, reads the tenders back. Bills and
 * tenders are in cents while the amount fields show shillings, so 12345 appears as 123.45. The
 * M-Pesa tests save the address of a FakeRelay in the settings before they build the Till, so
 * prompts reach that relay. Message boxes are recorded and answered by a MessageBoxWatcher, which
 * has to exist before the click that opens one.
 */
#include "selling/paymentdialog.h"

#include "access/installationsettings.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "app/appstyle.h"
#include "app/moneyspinbox.h"
#include "data/salejournal.h"
#include "messaging/mpesaclient.h"
#include "support/fakerelay.h"
#include "support/messageboxwatcher.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>

namespace {

using Lookup = PaymentDialog::ReferenceLookup;

// Drives one payment dialog the way a cashier does: mouse clicks on check
// boxes and buttons, typing into fields.
struct Till
{
    PaymentDialog dialog;
    explicit Till(Money due)
        : dialog(due)
    {
        // The window must be up before a test goes on: clicks need a finished layout, and
        // isVisible() on a child is false while its window is hidden.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

    // Finds a widget by type and object name and ends the whole run if there is none, rather than
    // handing a null pointer to the caller. The dialog's object names are therefore something
    // these tests depend on.
    template<typename T>
    T* child(const QString& name) const
    {
        T* w = dialog.findChild<T*>(name);
        if (!w)
            qFatal("no widget %s", qPrintable(name));
        return w;
    }
    // A method is named by a short key, cash, card, mobile or other, and the key with "Amount" or
    // "Check" added gives the object name, for example cashAmount.
    QDoubleSpinBox* amount(const QString& method) const { return child<QDoubleSpinBox>(method + "Amount"); }
    QCheckBox* check(const QString& method) const { return child<QCheckBox>(method + "Check"); }
    QString label(const QString& name) const { return child<QLabel>(name)->text(); }

    // Clicks near the left edge at half height. A check box reacts only on its box and text, so
    // the middle of one stretched across the form could miss.
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }
    void click(const QString& buttonName) { click(child<QPushButton>(buttonName)); }
    void tick(const QString& method) { click(check(method)); }
    // Selects what the field holds before typing, so the text replaces it as it would for a
    // cashier who tabbed in. Spin boxes and line edits need separate casts because their selectAll
    // comes from unrelated classes.
    void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
            spin->selectAll();
        else if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        QTest::keyClicks(field, text);
    }
    // "tick:card", "type:card=100", "type:codeField=qf12ab34cd", "click:exact"
    void run(const QStringList& script)
    {
        // Each step is cut at its first ":" and a typing target at its first "=", so the typed
        // text may contain either sign again.
        for (const QString& step : script) {
            const QString verb = step.section(':', 0, 0);
            const QString arg = step.section(':', 1);
            if (verb == "tick") {
                tick(arg);
            } else if (verb == "type") {
                const QString target = arg.section('=', 0, 0);
                const QString text = arg.section('=', 1);
                // The target is tried as a line edit first, as in codeField or phoneField, and
                // otherwise taken as a method key, so "type:card=100" goes to cardAmount. A plain
                // findChild is used because child() would end the run on the first miss.
                QWidget* w = dialog.findChild<QLineEdit*>(target);
                type(w ? w : amount(target), text);
            } else if (verb == "click") {
                click(arg);
            } else if (verb == "choose") {
                child<QComboBox>("otherMethod")->setCurrentText(arg);
            } else {
                // A misspelt verb stops the run; if it were skipped, a row could pass without
                // having done its step.
                qFatal("unknown step %s", qPrintable(step));
            }
        }
    }
    // True only if the click closed the dialog as accepted. A dialog still open has the result
    // Rejected from the start, so a refusal or a disabled button gives false as well.
    bool confirm()
    {
        click(QStringLiteral("confirmButton"));
        return dialog.result() == QDialog::Accepted;
    }
};

// Writes each tender as method, cents and reference, for example "Card 10000 | Cash 2345".
// Trimming removes the blank left behind when there is no reference.
QString tendersText(const QList<SalePayment>& tenders)
{
    QStringList out;
    for (const SalePayment& t : tenders)
        out << QStringLiteral("%1 %2 %3").arg(t.method).arg(t.amount).arg(t.reference).trimmed();
    return out.join(" | ");
}

// A registered customer with fixed id 7 and a phone number, both of which later tests look for in
// the dialog. Credit is in cents and may be negative for someone who owes the shop.
Customer customerWith(int points, Money credit, const QString& name = QStringLiteral("Wanjiku"))
{
    Customer c;
    c.id = 7;
    c.name = name;
    c.phone = QStringLiteral("0722000111");
    c.loyaltyPoints = points;
    c.storeCredit = credit;
    return c;
}

} // namespace

class TestPaymentDialog : public QObject
{
    Q_OBJECT

private slots:
    // Clears the settings before each test and data row, so a relay address saved by one M-Pesa
    // test does not reach the next.
    void init() { TestEnv::clearSettings(); }

    // A new dialog has cash ticked and already holding the whole bill, so the usual sale needs
    // only Confirm.
    void newDialogTakesTheWholeBillInCash()
    {
        Till t(12345);
        QVERIFY(t.check("cash")->isChecked());
        QCOMPARE(t.amount("cash")->value(), 123.45);
        QCOMPARE(t.label("dueLabel"), QStringLiteral("Amount Due: KSh 123.45"));
        QCOMPARE(t.label("changeLabel"), QStringLiteral("Change: KSh 0.00"));
        // The label's look is driven by its dynamic property "kind": success when the bill is
        // covered, danger when money is still missing. Testing the property avoids depending on a
        // colour.
        QCOMPARE(t.child<QLabel>("changeLabel")->property("kind").toString(), QStringLiteral("success"));
        QVERIFY(t.child<QPushButton>("confirmButton")->isEnabled());
        QVERIFY(!t.child<QPushButton>("stkButton")->isEnabled());
        // The button face groups its digits even in the default number format, where money texts
        // do not.
        QCOMPARE(t.child<QPushButton>("quick1000")->text(), QStringLiteral("1,000"));
        QCOMPARE(t.dialog.windowTitle(), QStringLiteral("Process Payment"));
    }

    // The cursor waits in "Cash given" with the amount selected: digits
    // typed at once replace it, Enter confirms and Escape cancels.
    void cashGivenHasTheCursor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("cash");
        QTest::newRow("enter") << int(Qt::Key_Return) << int(QDialog::Accepted) << 200.0;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(QDialog::Accepted) << 200.0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(QDialog::Rejected) << 200.0;
    }
    void cashGivenHasTheCursor()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(double, cash);
        Till t(12345);
        // focusWidget() gives nothing useful until the window is active, so this wait has to come
        // before the focus check.
        QVERIFY(QTest::qWaitForWindowActive(&t.dialog));
        QDoubleSpinBox* given = t.amount("cash");
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), given, 10000);
        // Typed at whatever has the focus, not at the cash field directly, so the test fails if
        // the cursor waits somewhere else. The digits replace 123.45, and 200.00 less 123.45
        // leaves 76.55.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("200"));
        QCOMPARE(given->value(), cash);
        QCOMPARE(t.label("changeLabel"), QStringLiteral("Change: KSh 76.55"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Rejected is also the result of a dialog that is still open, so the escape row means
        // something only once the window has closed.
        QTRY_VERIFY_WITH_TIMEOUT(!t.dialog.isVisible(), 10000);
        QCOMPARE(t.dialog.result(), result);
    }

    // Every amount field reads in the shop's number format, as the amount
    // due above it does.
    void amountFieldsFollowTheNumberFormat()
    {
        // The money format is shared by the whole program. The guard puts the default back even
        // when a failed check leaves the function early.
        const auto back = qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
        BusinessSettings format;
        format.numberFormat = QStringLiteral("us");
        // Applied before the dialog is built, so its fields and labels start out in this format.
        applyMoneyFormat(format);
        Till t(182600);
        QCOMPARE(t.label("dueLabel"), QStringLiteral("Amount Due: KSh 1,826.00"));
        QCOMPARE(t.amount("cash")->text(), QStringLiteral("KSh 1,826.00"));
        // The typed text contains a grouping comma, which the field must read as 1500 and not
        // reject.
        t.run({"tick:mobile", "type:mobile=1,500"});
        QCOMPARE(t.amount("mobile")->value(), 1500.0);
        // Taking the focus away makes the mobile field rewrite its text from "1,500" to "KSh
        // 1,500.00".
        t.amount("cash")->setFocus();
        QCOMPARE(t.amount("mobile")->text(), QStringLiteral("KSh 1,500.00"));
        // Cash still holds the full 1,826.00, so the extra 1,500.00 by mobile is all change.
        QCOMPARE(t.label("changeLabel"), QStringLiteral("Change: KSh 1,500.00"));
    }

    // An amount copied from a money text pastes into Cash given of a shop
    // that groups no digits, as the change shows; one the field cannot take
    // leaves the cash as it was and says why.
    void pastedCashGiven_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<double>("cash");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        QTest::newRow("grouped copy") << "KSh 1,500.00" << 1500.0 << "Change: KSh 1376.55" << false;
        // Commas after one and after three digits form no valid grouping, so the field keeps
        // 123.45. In the row before, 1500.00 less the 123.45 due gives a change of 1376.55.
        QTest::newRow("not an amount") << "KSh 1,50,0" << 123.45 << "Change: KSh 0.00" << true;
    }
    void pastedCashGiven()
    {
        QFETCH(QString, pasted);
        QFETCH(double, cash);
        QFETCH(QString, change);
        QFETCH(bool, refused);
        Till t(12345);
        // The cast shows that the field really is the money version of the spin box, which has the
        // pasteRefused signal.
        auto* given = qobject_cast<MoneySpinBox*>(t.amount("cash"));
        QVERIFY(given);
        QSignalSpy said(given, &MoneySpinBox::pasteRefused);
        given->setFocus();
        // The text is selected in the inner line edit so that the paste replaces the amount
        // instead of being inserted into it.
        given->findChild<QLineEdit*>()->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(given, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(given->value(), cash);
        QCOMPARE(t.label("changeLabel"), change);
        // The signal must come exactly once for a refused paste and not at all for an accepted
        // one.
        QCOMPARE(said.count(), refused ? 1 : 0);
    }

    // Paid is what was handed over, change included, whereas the tenders add up to the bill. When
    // several methods are used, the tenders list cash last but the method text names it first.
    void splitPayments_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("tenders");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<qint64>("paid");

        // Of the 500.00 handed over only 123.45 is recorded as cash tender; the other 376.55 goes
        // back as change, and paid stays at 50000.
        QTest::newRow("quick cash 500") << qint64(12345) << QStringList{"click:quick500"} << "Change: KSh 376.55"
                                        << "Cash 12345" << "Cash" << "" << qint64(50000);
        // After 100.00 by card the exact button lowers cash to the 23.45 still missing, so paid
        // equals the bill.
        QTest::newRow("card typed over cash, then exact")
            << qint64(12345) << QStringList{"tick:card", "type:card=100", "click:exactButton"} << "Change: KSh 0.00"
            << "Card 10000 | Cash 2345" << "Cash + Card" << "" << qint64(12345);
        // Typing a card amount leaves cash at 123.45, so 223.45 is entered. The card counts in
        // full, cash is recorded as the remaining 23.45 and 100.00 is change.
        QTest::newRow("card typed over cash keeps cash") << qint64(12345) << QStringList{"tick:card", "type:card=100"}
                                                         << "Change: KSh 100.00" << "Card 10000 | Cash 2345"
                                                         << "Cash + Card" << "" << qint64(22345);
        // Cash starts ticked, so "tick:cash" takes it off here. The tender keeps the bare 4821
        // while the sale's reference text puts the method in front.
        QTest::newRow("card alone at the bill")
            << qint64(12345) << QStringList{"tick:card", "tick:cash", "type:card=123.45", "type:cardRef=4821"}
            << "Change: KSh 0.00" << "Card 12345 4821" << "Card" << "Card 4821" << qint64(12345);
        // Ticking the other method fills in what mobile left open, 100.00 less 60.00, so no amount
        // is typed for it. Airtel Money is the choice it starts with.
        QTest::newRow("mobile and airtel")
            << qint64(10000)
            << QStringList{"tick:mobile", "tick:cash", "type:mobile=60", "tick:other", "type:otherRef=AM55",
                           "type:codeField=qf12ab34cd"}
            << "Change: KSh 0.00" << "Airtel Money 4000 AM55 | Mobile Money 6000 QF12AB34CD"
            << "Mobile Money + Airtel Money" << "M-Pesa QF12AB34CD; Airtel Money AM55" << qint64(10000);
        // The cheque covers 30.00 and the exact button sets cash to the other 70.00. The reference
        // keeps its leading zeros because it is handled as text.
        QTest::newRow("cheque with cash")
            << qint64(10000) << QStringList{"tick:other", "choose:Cheque", "type:other=30", "type:otherRef=000123",
                                          "click:exactButton"}
            << "Change: KSh 0.00" << "Cheque 3000 000123 | Cash 7000" << "Cash + Cheque" << "Cheque 000123"
            << qint64(10000);
        // Ticking card a second time takes it off again, and the 20.00 typed for it must not
        // survive as a tender.
        QTest::newRow("cleared method gives no tender")
            << qint64(5000) << QStringList{"tick:card", "type:card=20", "tick:card"} << "Change: KSh 0.00"
            << "Cash 5000" << "Cash" << "" << qint64(5000);
        // Cash already covers the bill, so the newly ticked method starts at zero. It then gives
        // no tender and asks for no code.
        QTest::newRow("ticked method at zero gives nothing")
            << qint64(5000) << QStringList{"tick:mobile"} << "Change: KSh 0.00" << "Cash 5000" << "Cash" << ""
            << qint64(5000);
    }
    void splitPayments()
    {
        QFETCH(qint64, due);
        QFETCH(QStringList, script);
        QFETCH(QString, change);
        QFETCH(QString, tenders);
        QFETCH(QString, method);
        QFETCH(QString, reference);
        QFETCH(qint64, paid);
        Till t(due);
        t.run(script);
        // The label is compared before confirming, because it shows the state the cashier decides
        // on.
        QCOMPARE(t.label("changeLabel"), change);
        QVERIFY(t.confirm());
        QCOMPARE(tendersText(t.dialog.getTenders()), tenders);
        QCOMPARE(t.dialog.getPaymentMethod(), method);
        QCOMPARE(t.dialog.getReferenceNumber(), reference);
        QCOMPARE(t.dialog.getAmountPaid(), paid);
        // Change is paid less due and not below 0: 50000 less 12345 gives 37655 in the quick cash
        // row.
        QCOMPARE(t.dialog.getChange(), paid - due > 0 ? paid - due : 0);
    }

    // A non-cash tender cannot pass what is due: the till would count card or
    // mobile takings that went back to the customer as cash.
    void nonCashAboveTheBillIsRefused_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("text");
        QTest::newRow("card alone above the bill")
            << qint64(12345) << QStringList{"tick:card", "tick:cash", "type:card=150", "type:cardRef=4821"}
            << "Card, M-Pesa and other payments come to KSh 150.00, more than the KSh 123.45 due. Change is given "
               "from cash only: lower them to what is due and take the rest in cash.";
        // Neither payment passes the bill alone, but 60.00 and 50.00 together do. Cash is still
        // ticked here and is left out of the 110.00 in the message.
        QTest::newRow("card and cheque together above the bill")
            << qint64(10000)
            << QStringList{"tick:card", "type:card=60", "tick:other", "choose:Cheque", "type:other=50",
                           "type:otherRef=000123"}
            << "Card, M-Pesa and other payments come to KSh 110.00, more than the KSh 100.00 due. Change is given "
               "from cash only: lower them to what is due and take the rest in cash.";
    }
    void nonCashAboveTheBillIsRefused()
    {
        QFETCH(qint64, due);
        QFETCH(QStringList, script);
        QFETCH(QString, text);
        Till t(due);
        t.run(script);
        MessageBoxWatcher boxes;
        // Calls the slot directly, so the check inside it is tested whatever state the button is
        // in. The call comes back once the watcher has answered the box.
        t.dialog.onConfirmClicked();
        QCOMPARE(boxes.titles, QStringList{"Change From Cash Only"});
        QCOMPARE(boxes.texts, QStringList{text});
        // Rejected is the result a dialog starts with, so this shows that the payment was not
        // accepted.
        QCOMPARE(t.dialog.result(), int(QDialog::Rejected));
    }

    // A ticked tender's fields are on screen without scrolling while the
    // screen has room for them: the window grows to take them.
    void windowGrowsToShowTickedTenders_data()
    {
        QTest::addColumn<QStringList>("ticks");
        QTest::newRow("card") << QStringList{"tick:card"};
        QTest::newRow("card and M-Pesa") << QStringList{"tick:card", "tick:mobile"};
    }
    void windowGrowsToShowTickedTenders()
    {
        QFETCH(QStringList, ticks);
        Till t(12345);
        // Taken before anything is ticked, to have a height the growth can be measured against.
        const int before = t.dialog.height();
        t.run(ticks);
        const auto* scroll = t.child<QScrollArea>("tenderScroll");
        QTRY_VERIFY(t.dialog.height() > before);
        // The first change of height may not be the last, so the layout gets a moment to settle
        // before the scroll range is read.
        QTest::qWait(50);
        // A scroll range of 0 means that everything in the area fits without scrolling.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // The window may grow only as far as the usable part of its screen.
        QVERIFY(t.dialog.frameGeometry().bottom() <= t.dialog.screen()->availableGeometry().bottom());
        for (const QString& tick : ticks) {
            const QWidget* field = t.amount(tick.section(':', 1));
            // The field's lower edge is translated into viewport coordinates, since positions
            // inside the scrolled content say nothing about what is in view.
            const QPoint bottom = field->mapTo(scroll->viewport(), QPoint(0, field->height()));
            QVERIFY2(bottom.y() <= scroll->viewport()->height(), qPrintable(tick));
        }
    }

    // With 40.00 of 100.00 entered the label turns from change to "Remaining: KSh 60.00" and
    // Confirm is disabled. The slot is then called directly to show that it refuses a short
    // payment by itself and leaves the dialog open.
    void shortPaymentCannotConfirm()
    {
        Till t(10000);
        t.type(t.amount("cash"), "40");
        QCOMPARE(t.label("changeLabel"), QStringLiteral("Remaining: KSh 60.00"));
        QCOMPARE(t.child<QLabel>("changeLabel")->property("kind").toString(), QStringLiteral("danger"));
        QVERIFY(!t.child<QPushButton>("confirmButton")->isEnabled());
        MessageBoxWatcher boxes;
        t.dialog.onConfirmClicked();
        QCOMPARE(boxes.titles, QStringList{"Insufficient Payment"});
        QCOMPARE(boxes.texts, QStringList{"Entered KSh 40.00 but KSh 100.00 is due."});
        QVERIFY(t.dialog.isVisible());
    }

    void amountFieldsRefuseTooMuch()
    {
        Till t(100);
        t.type(t.amount("cash"), "99999999");
        // Eight digits are typed although the limit is 9999999.99. The test accepts either a
        // refused digit or a corrected value, as long as the limit holds.
        QVERIFY(t.amount("cash")->value() <= 9999999.99);
    }

    // Points are whole and rounded up, while their value stops at the bill. Redeemed is counted in
    // points and value in cents.
    void loyaltyRedemption_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("centsPerPoint");
        QTest::addColumn<qint64>("due");
        QTest::addColumn<int>("redeemed");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("dueText");
        QTest::addColumn<QString>("line");
        // 1235 cents at 10 cents a point need 123.5 points, so 124 are taken. They are worth 12.35
        // and not 12.40, because no more than the bill is taken off.
        QTest::newRow("points cover the bill") << 1000 << 10 << qint64(1235) << 124 << qint64(1235)
                                               << "Amount Due: KSh 0.00"
                                               << "Redeemed 124 pts -> KSh 12.35 off  (remaining: 876 pts)";
        // A bill of 0.99 at 1.00 a point uses up the whole point but takes off only 0.99.
        QTest::newRow("part of a point is a whole point") << 1 << 100 << qint64(99) << 1 << qint64(99)
                                                          << "Amount Due: KSh 0.00"
                                                          << "Redeemed 1 pts -> KSh 0.99 off  (remaining: 0 pts)";
        // All 50 points are worth 5.00, which leaves 7.35 of the 12.35 to pay.
        QTest::newRow("points below the bill") << 50 << 10 << qint64(1235) << 50 << qint64(500)
                                               << "Amount Due: KSh 7.35"
                                               << "Redeemed 50 pts -> KSh 5.00 off  (remaining: 0 pts)";
        // The value per point is the shop's own: 40 points at 25 cents make 10.00.
        QTest::newRow("shop value per point") << 40 << 25 << qint64(10000) << 40 << qint64(1000)
                                              << "Amount Due: KSh 90.00"
                                              << "Redeemed 40 pts -> KSh 10.00 off  (remaining: 0 pts)";
    }
    void loyaltyRedemption()
    {
        QFETCH(int, points);
        QFETCH(int, centsPerPoint);
        QFETCH(qint64, due);
        QFETCH(int, redeemed);
        QFETCH(qint64, value);
        QFETCH(QString, dueText);
        QFETCH(QString, line);
        Till t(due);
        t.dialog.setLoyaltyCentsPerPoint(centsPerPoint);
        t.dialog.setLoyaltyCentsPerPoint(0); // ignored
        t.dialog.setCustomer(customerWith(points, 0));
        QVERIFY(t.child<QPushButton>("redeemButton")->isVisible());
        // The customer has no credit, so only the points are offered.
        QVERIFY(!t.child<QPushButton>("creditButton")->isVisible());
        t.click("redeemButton");
        // The button goes off after one use, so the same points cannot be taken off the bill
        // twice.
        QVERIFY(!t.child<QPushButton>("redeemButton")->isEnabled());
        QCOMPARE(t.label("dueLabel"), dueText);
        QCOMPARE(t.label("loyaltyLine"), line);
        QVERIFY(t.confirm());
        QCOMPARE(t.dialog.getLoyaltyPointsRedeemed(), redeemed);
        QCOMPARE(t.dialog.getLoyaltyValueRedeemed(), value);
        QCOMPARE(t.dialog.getCustomerId(), 7);
        // The points' value is out of the tenders: what is tendered is the rest.
        Money tendered = 0;
        for (const SalePayment& p : t.dialog.getTenders())
            tendered += p.amount;
        // The points' value is no tender of its own. In the third row 1235 less 500 leaves 735 in
        // cash, and where points cover the bill the sum is 0.
        QCOMPARE(tendered, due - value);

        // The sale's journal still balances with the points' value out of the tenders.
        QList<SaleTender> journalTenders;
        for (const SalePayment& p : t.dialog.getTenders())
            journalTenders.append({p.method, p.amount});
        Money debits = 0;
        Money credits = 0;
        // Builds the ledger lines from the figures the dialog hands out, so points counted twice
        // or left out would upset the totals.
        for (const GLLine& l : buildSaleJournal(due, 0, journalTenders, t.dialog.getStoreCreditUsed(),
                                                t.dialog.getLoyaltyValueRedeemed(), 0, 0)) {
            debits += l.debit;
            credits += l.credit;
        }
        QCOMPARE(debits, credits);
        // Equal sides alone could still stand at a wrong total, so the sum is also held against
        // the bill.
        QCOMPARE(credits, due);
    }

    // A bill the customer's points (and credit) clear takes no money: it
    // is recorded as paid by them, never as cash.
    void billClearedByPointsConfirmsWithoutTender_data()
    {
        // No value per point is set here, so the default of 10 cents applies: 1000 points are
        // worth far more than the 12.35 due, while 50 points take off 5.00 and leave 7.35 for the
        // credit.
        QTest::addColumn<int>("points");
        QTest::addColumn<qint64>("credit");
        QTest::addColumn<QString>("method");
        QTest::newRow("points alone") << 1000 << qint64(0) << "Loyalty Points";
        QTest::newRow("points, then credit for the rest") << 50 << qint64(2000) << "Store Credit + Loyalty Points";
    }
    void billClearedByPointsConfirmsWithoutTender()
    {
        QFETCH(int, points);
        QFETCH(qint64, credit);
        Till t(1235);
        t.dialog.setCustomer(customerWith(points, credit));
        // Takes cash off, so nothing but points and credit can pay the bill.
        t.tick("cash");
        t.click("redeemButton");
        if (credit > 0)
            t.click("creditButton");
        // With nothing left to pay, Confirm must work although no payment method is ticked.
        QVERIFY(t.confirm());
        QVERIFY(t.dialog.getTenders().isEmpty());
        QTEST(t.dialog.getPaymentMethod(), "method");
        // Points and credit are not money received, so the amount paid is 0 even though the bill
        // is settled.
        QCOMPARE(t.dialog.getAmountPaid(), 0);
    }

    void storeCredit_data()
    {
        QTest::addColumn<qint64>("credit");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("method");
        // Of 20.00 credit the bill takes 12.35 and 7.65 remains. No other payment is left, so the
        // method reads Store Credit.
        QTest::newRow("credit covers the bill") << qint64(2000) << true << qint64(1235)
                                                << "Store credit applied: KSh 12.35  (balance after: KSh 7.65)"
                                                << "Store Credit";
        // The credit covers 5.00 and cash the other 7.35. The method then names cash only, and the
        // credit is reported through getStoreCreditUsed.
        QTest::newRow("credit below the bill") << qint64(500) << true << qint64(500)
                                               << "Store credit applied: KSh 5.00  (balance after: KSh 0.00)"
                                               << "Cash";
        QTest::newRow("no credit") << qint64(0) << false << qint64(0) << "" << "Cash";
        // A negative balance is a debt, so nothing is offered and nothing is used.
        QTest::newRow("customer owes the shop") << qint64(-500) << false << qint64(0) << "" << "Cash";
    }
    void storeCredit()
    {
        QFETCH(qint64, credit);
        QFETCH(bool, offered);
        QFETCH(qint64, used);
        QFETCH(QString, line);
        QFETCH(QString, method);
        Till t(1235);
        t.dialog.setCustomer(customerWith(0, credit));
        QVERIFY(!t.child<QPushButton>("redeemButton")->isVisible());
        QCOMPARE(t.child<QPushButton>("creditButton")->isVisible(), offered);
        if (offered) {
            t.click("creditButton");
            QCOMPARE(t.label("creditLine"), line);
            // As with points, the credit can be applied only once for a payment.
            QVERIFY(!t.child<QPushButton>("creditButton")->isEnabled());
        }
        QVERIFY(t.confirm());
        QCOMPARE(t.dialog.getStoreCreditUsed(), used);
        QVERIFY(t.dialog.getStoreCreditUsed() >= 0);
        QCOMPARE(t.dialog.getPaymentMethod(), method);
    }

    void loyaltyThenStoreCredit()
    {
        Till t(10000);
        t.dialog.setCustomer(customerWith(300, 5000));
        // The customer's phone number is filled in ahead, ready for an M-Pesa prompt.
        QCOMPARE(t.child<QLineEdit>("phoneField")->text(), QStringLiteral("0722000111"));
        t.click("redeemButton");   // 30.00 off
        t.click("creditButton");   // 50.00 of the 70.00 left
        QCOMPARE(t.label("dueLabel"), QStringLiteral("Amount Due: KSh 20.00"));
        // Cash follows the bill down as points and credit come off: 100.00 less 30.00 less 50.00
        // leaves 20.00.
        QCOMPARE(t.amount("cash")->value(), 20.0);
        QVERIFY(t.confirm());
        QCOMPARE(tendersText(t.dialog.getTenders()), QStringLiteral("Cash 2000"));
        QCOMPARE(t.dialog.getStoreCreditUsed(), 5000);
        QCOMPARE(t.dialog.getLoyaltyPointsRedeemed(), 300);
    }

    // A customer built with no data counts as a walk-in: no points line is shown and the sale
    // carries customer id 0.
    void walkInCustomerGetsNoOffers()
    {
        Till t(1000);
        t.dialog.setCustomer(Customer{});
        QVERIFY(!t.child<QLabel>("loyaltyLine")->isVisible());
        QCOMPARE(t.dialog.getCustomerId(), 0);
    }

    void customerNamesArePlainText()
    {
        Till t(1000);
        t.dialog.setCustomer(customerWith(10, 100, QStringLiteral("<b>Ann</b> & <i>Co</i>")));
        // A label left to detect its own format would take this name for markup and show "Ann" in
        // bold without the tags. Plain text keeps the name as it was entered.
        for (const char* name : {"loyaltyLine", "creditLine"}) {
            QLabel* line = t.child<QLabel>(name);
            QCOMPARE(line->textFormat(), Qt::PlainText);
            QVERIFY(line->text().contains(QStringLiteral("<b>Ann</b> & <i>Co</i>")));
        }
    }

    void codeFieldTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower case shown upper") << "qf12ab34cd" << "QF12AB34CD";
        QTest::newRow("eleventh character refused") << "QF12AB34CDX" << "QF12AB34CD";
        // The blank is dropped and typing goes on, so the characters after it still arrive. A
        // refused key must not end the entry.
        QTest::newRow("blank refused") << "QF12 AB" << "QF12AB";
    }
    void codeFieldTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Till t(1000);
        // The code field belongs to the M-Pesa group, so the method is ticked before typing.
        t.tick("mobile");
        QLineEdit* code = t.child<QLineEdit>("codeField");
        t.type(code, typed);
        QCOMPARE(code->text(), shown);
        QCOMPARE(code->font().styleHint(), QFont::Monospace);
    }

    void referenceRules_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("lookup"); // answer of the used-reference test; -1: none installed
        QTest::addColumn<QString>("title"); // empty: accepted
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asked"); // what the test was asked about

        // Ticks M-Pesa and takes cash off, which moves the whole 50.00 to M-Pesa and so makes a
        // code necessary.
        const QStringList mobile{"tick:mobile", "tick:cash"};
        // The code is typed in lower case but looked up in upper case, so one code cannot pass as
        // two.
        QTest::newRow("fresh code accepted") << (mobile + QStringList{"type:codeField=qf12ab34cd"})
                                             << int(Lookup::Unused) << "" << "" << "QF12AB34CD";
        // Without a lookup installed a well-formed code is simply accepted.
        QTest::newRow("no test installed") << (mobile + QStringList{"type:codeField=QF12AB34CD"}) << -1 << "" << ""
                                           << "";
        QTest::newRow("empty code") << mobile << int(Lookup::Unused) << "M-Pesa Code Required"
                                    << "Enter the 10-character M-Pesa code (or use Send STK Prompt)." << "";
        // The form is checked before the lookup, so a code that is too short is refused without
        // asking about it.
        QTest::newRow("nine characters") << (mobile + QStringList{"type:codeField=QF12AB34C"}) << int(Lookup::Unused)
                                         << "M-Pesa Code Required"
                                         << "That doesn't look like an M-Pesa code — 10 letters/numbers." << "";
        QTest::newRow("code used earlier")
            << (mobile + QStringList{"type:codeField=qf12ab34cd"}) << int(Lookup::Used) << "M-Pesa Code Already Used"
            << "The code QF12AB34CD was already recorded on an earlier sale. Each M-Pesa payment can only pay for one "
               "sale. Check the code against the customer's SMS."
            << "QF12AB34CD";
        // A lookup that cannot answer counts as a refusal: the payment is not taken on the chance
        // that the code is new.
        QTest::newRow("code check cannot run")
            << (mobile + QStringList{"type:codeField=QF12AB34CD"}) << int(Lookup::Unavailable)
            << "Reference Not Checked"
            << "The reference QF12AB34CD could not be checked against earlier sales, so this payment was not taken. "
               "Try again, or take the payment another way."
            << "QF12AB34CD";
        // M-Pesa is ticked but holds no amount, so neither the code nor the lookup matters even
        // though the lookup would say used.
        QTest::newRow("mobile at zero skips the code") << QStringList{"tick:mobile"} << int(Lookup::Used) << "" << ""
                                                       << "";
        QTest::newRow("cheque without reference")
            << QStringList{"tick:other", "choose:Cheque", "tick:cash"} << int(Lookup::Unused) << "Reference Required"
            << "Enter the reference for the Cheque payment (transaction code, transfer reference or cheque number)."
            << "";
        // The blanks around the reference are dropped. The message repeats it as typed, trf99, but
        // the lookup is asked about TRF99.
        QTest::newRow("transfer reference used, typed in lower case")
            << QStringList{"tick:other", "choose:Bank Transfer", "tick:cash", "type:otherRef= trf99 "}
            << int(Lookup::Used) << "Reference Already Used"
            << "The reference trf99 was already recorded on an earlier sale. Check it before taking this payment."
            << "TRF99";
        // The default choice of the other method follows the same rule as M-Pesa when the lookup
        // fails.
        QTest::newRow("transfer reference check cannot run")
            << QStringList{"tick:other", "tick:cash", "type:otherRef=AM1"} << int(Lookup::Unavailable)
            << "Reference Not Checked"
            << "The reference AM1 could not be checked against earlier sales, so this payment was not taken. Try "
               "again, or take the payment another way."
            << "AM1";
        // Card references are not looked up: the test would answer used, yet the payment is taken
        // and no question is recorded.
        QTest::newRow("card reference never checked")
            << QStringList{"tick:card", "tick:cash", "type:cardRef=4821"} << int(Lookup::Used) << "" << "" << "";
    }
    void referenceRules()
    {
        QFETCH(QStringList, script);
        QFETCH(int, lookup);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, asked);
        Till t(5000);
        QStringList questions;
        if (lookup >= 0) {
            // Records each reference the dialog asks about, so a row can check the spelling used
            // and also that no question was asked.
            t.dialog.setReferenceUsedCheck([&](const QString& reference) {
                questions << reference;
                return static_cast<Lookup>(lookup);
            });
        }
        t.run(script);
        MessageBoxWatcher boxes;
        const bool accepted = t.confirm();
        // Waits for a box only in the rows that expect one; the others go straight on.
        QTRY_VERIFY(title.isEmpty() || !boxes.titles.isEmpty());
        QCOMPARE(accepted, title.isEmpty());
        QCOMPARE(boxes.titles.value(0), title);
        QCOMPARE(boxes.texts.value(0), text);
        // The message may contain text typed by the cashier, so it must not be read as markup.
        if (!title.isEmpty())
            QCOMPARE(boxes.formats.value(0), Qt::PlainText);
        // value(0) gives an empty text when nothing was asked, which matches the rows that leave
        // the column empty.
        QCOMPARE(questions.value(0), asked);
    }

    // 135 seconds make up the whole wait of 2:15, and seconds are padded to two digits, as in
    // 0:07. The hint about typing the code by hand begins at exactly 45 seconds, hence the rows
    // for 44 and 45.
    void stkWaitLine_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("hint");
        QTest::newRow("7 s") << 7 << "Waiting 0:07 of 2:15." << false;
        QTest::newRow("44 s") << 44 << "Waiting 0:44 of 2:15." << false;
        QTest::newRow("45 s") << 45 << "Waiting 0:45 of 2:15." << true;
        QTest::newRow("135 s") << 135 << "Waiting 2:15 of 2:15." << true;
    }
    void stkWaitLine()
    {
        QFETCH(int, elapsed);
        QFETCH(QString, start);
        QFETCH(bool, hint);
        const QString text = PaymentDialog::stkWaitText(elapsed);
        QVERIFY2(text.startsWith(start), qPrintable(text));
        // Compared with the expected flag in both directions, so a hint that comes too early fails
        // just like a missing one.
        QCOMPARE(text.contains(QStringLiteral(" Taking long? If they say they have paid, press Stop waiting and type "
                                              "the code from their SMS.")),
                 hint);
    }

    void stkRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("status");
        // "0712 345 6" has only eight digits; the blanks do not count towards the number.
        QTest::newRow("eight digits") << "0712 345 6" << "100" << "Enter the customer's phone number (e.g. 0712345678).";
        QTest::newRow("amount below 1") << "0712345678" << "0.50" << "Enter the M-Pesa amount (at least KSh 1) first.";
        QTest::newRow("more than is due") << "0712345678" << "150"
                                          << "The M-Pesa amount is more than the KSh 100.00 due. Change is given from "
                                             "cash only: lower it to what is due.";
    }
    void stkRefusedBeforeSending()
    {
        QFETCH(QString, phone);
        QFETCH(QString, amount);
        QFETCH(QString, status);
        FakeRelay relay;
        // A working relay is set up although nothing should reach it, so a count of 0 comes from
        // the dialog's own checks and not from a missing service.
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        t.run({"tick:mobile", "type:phoneField=" + phone, "type:mobile=" + amount});
        t.click("stkButton");
        QCOMPARE(t.label("stkStatus"), status);
        QCOMPARE(t.child<QLabel>("stkStatus")->property("kind").toString(), QStringLiteral("danger"));
        // Gives a request sent by mistake time to arrive before the relay's count is read.
        QTest::qWait(50);
        QCOMPARE(relay.requests.size(), 0);
        // A refusal must leave the amount open, or the cashier could not correct it.
        QVERIFY(!t.amount("mobile")->isReadOnly());
    }

    // Without the vendor service the prompt button is off and the reason is
    // on the dialog itself, whole, before anything is asked.
    void stkUnavailableSaysSoWithoutABox()
    {
        // The till's own look, whose roomier fields push the note below the fold.
        const QString sheetBefore = qApp->styleSheet();
        const QPalette paletteBefore = QApplication::palette();
        // Style sheet and palette belong to the whole application, so both are put back however
        // the test ends. They are captured by value, as they were before the theme was applied.
        const auto back = qScopeGuard([=] {
            qApp->setStyleSheet(sheetBefore);
            QApplication::setPalette(paletteBefore);
        });
        applyAppTheme(AppTheme::Light);
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), QString());
        // Records any box and answers it, so an unexpected one would fail the check at the end and
        // not hold up the test.
        MessageBoxWatcher boxes(QMessageBox::Yes);
        Till t(182600);
        t.run({"tick:mobile"});
        auto* button = t.child<QPushButton>("stkButton");
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), PaymentDialog::promptsUnavailableText());
        auto* status = t.child<QLabel>("stkStatus");
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), PaymentDialog::promptsUnavailableText());
        QVERIFY(status->wordWrap());
        // A wrapped label squeezed below the height its width calls for would cut off lines, so
        // the note has to get its full height.
        QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
        // Scrolled into view with its group, however short the screen.
        auto* scroll = t.child<QScrollArea>("tenderScroll");
        QTRY_VERIFY(scroll->viewport()->rect().contains(
            QRect(status->mapTo(scroll->viewport(), QPoint(0, 0)), status->size())));
        // A complete phone number is entered, so the missing service is the only thing left that
        // can stop the prompt.
        t.run({"type:phoneField=0712345678"});
        // The button is disabled, so the click must have no effect: no box appears and the amount
        // stays editable.
        t.click(button);
        QTest::qWait(50);
        QVERIFY(boxes.titles.isEmpty());
        QVERIFY(!t.amount("mobile")->isReadOnly());
    }

    // Amounts are rounded to the nearest whole shilling, but not above the bill. The question
    // shown depends on the direction, and cash is expected to balance whatever M-Pesa leaves.
    void stkRounding_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("question"); // empty: sent without asking
        QTest::addColumn<int>("sentWhole");     // 0: nothing sent
        QTest::addColumn<double>("cashAfter");
        const QString downText = QStringLiteral("The remaining cents must be paid another way, for example in cash.");
        // 123.45 goes down to 123, which leaves 0.45 for cash.
        QTest::newRow("cents paid in cash") << qint64(12345) << "123.45" << QMessageBox::Yes
                                            << "M-Pesa cannot charge cents. The customer will be asked for KSh 123.00 "
                                               "instead of KSh 123.45.\n\n" + downText + "\n\nSend the prompt for KSh 123.00?"
                                            << 123 << 0.45;
        // Rounding up past the bill would leave change from M-Pesa, which
        // Confirm refuses: the prompt rounds down and cash takes the cents.
        QTest::newRow("rounding up past the bill rounds down")
            << qint64(39766) << "397.66" << QMessageBox::Yes
            << "M-Pesa cannot charge cents. The customer will be asked for KSh 397.00 instead of KSh 397.66.\n\n"
                   + downText + "\n\nSend the prompt for KSh 397.00?"
            << 397 << 0.66;
        // 100.60 goes up to 101, still within the bill of 123.45, so cash falls to 22.45.
        QTest::newRow("rounded up within the bill") << qint64(12345) << "100.60" << QMessageBox::Yes
                                                    << "M-Pesa cannot charge cents. The customer will be asked for KSh "
                                                       "101.00 instead of KSh 100.60.\n\nThe customer pays a little "
                                                       "more by M-Pesa, so a little less is left to pay another way."
                                                       "\n\nSend the prompt for KSh 101.00?"
                                                    << 101 << 22.45;
        // Nothing is sent after No, so the typed 123.45 must stay; the test returns before it
        // would look at the last column.
        QTest::newRow("declined") << qint64(12345) << "123.45" << QMessageBox::No
                                  << "M-Pesa cannot charge cents. The customer will be asked for KSh 123.00 instead of "
                                     "KSh 123.45.\n\n" + downText + "\n\nSend the prompt for KSh 123.00?"
                                  << 0 << 0.0;
        QTest::newRow("whole amount sent at once") << qint64(12345) << "123" << QMessageBox::Yes << "" << 123 << 0.45;
    }
    void stkRounding()
    {
        QFETCH(qint64, due);
        QFETCH(QString, amount);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, question);
        QFETCH(int, sentWhole);
        QFETCH(double, cashAfter);
        FakeRelay relay;
        // The relay holds back its reply, so the dialog stays in the sending state while its texts
        // and locked fields are read.
        relay.holdPrompts = true;
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(due);
        // Cash is ticked last, so it balances whatever M-Pesa leaves.
        t.run({"tick:cash", "tick:mobile", "tick:cash", "type:phoneField=0712 345 678", "type:mobile=" + amount});
        MessageBoxWatcher boxes(answer);
        t.click("stkButton");
        // An empty question means that no box came up at all, since value(0) then gives an empty
        // text.
        QCOMPARE(boxes.texts.value(0), question);
        if (sentWhole == 0) {
            QCOMPARE(t.amount("mobile")->value(), amount.toDouble());
            QVERIFY(!t.amount("mobile")->isReadOnly());
            QTest::qWait(50);
            QCOMPARE(relay.requests.size(), 0);
            return;
        }
        // The field itself takes the rounded amount, so what is recorded agrees with what the
        // customer was asked for.
        QCOMPARE(t.amount("mobile")->value(), double(sentWhole));
        QCOMPARE(t.amount("cash")->value(), cashAfter);
        // Amount and phone are locked while a prompt is out; changing them then would leave the
        // dialog at odds with the request already sent.
        QVERIFY(t.amount("mobile")->isReadOnly());
        QVERIFY(!t.child<QLineEdit>("phoneField")->isEnabled());
        QCOMPARE(t.label("stkStatus"), QStringLiteral("Sending M-Pesa prompt to 0712 345 678…"));
        QTRY_COMPARE(relay.requests.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(relay.requests.first().body).object();
        QCOMPARE(body.value("amount").toInt(), sentWhole);
        // The phone number goes to the relay as it was typed, blanks included.
        QCOMPARE(body.value("phone").toString(), QStringLiteral("0712 345 678"));
        QCOMPARE(body.value("accountRef").toString(), QStringLiteral("POS"));
        // What the dialog proposed, it accepts: no change out of M-Pesa.
        QCOMPARE(t.label("changeLabel"), QStringLiteral("Change: KSh 0.00"));
        // The prompt is still unanswered, so a code typed by hand has to be enough to finish the
        // sale.
        t.type(t.child<QLineEdit>("codeField"), "QF12AB34CD");
        // Any box opened by Confirm would now be answered with Ok and would add to the count
        // checked below.
        boxes.setAnswer(QMessageBox::Ok);
        QVERIFY2(t.confirm(), qPrintable(boxes.texts.join(" / ")));
        QCOMPARE(boxes.texts.size(), question.isEmpty() ? 0 : 1);
    }

    // The prompt against a local relay, from sending to each ending.
    void stkOutcomes_data()
    {
        // The first two columns are what the relay answers to the prompt and to the status
        // question. Locked says whether the amount must stay fixed afterwards, which is so only
        // for a confirmed payment.
        QTest::addColumn<QByteArray>("promptReply");
        QTest::addColumn<QByteArray>("statusReply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("locked");
        QTest::newRow("confirmed") << relayJson("{'ok':true,'checkoutId':'ws_CO_1'}")
                                   << relayJson("{'status':'success','receipt':'qk7ab12cde'}")
                                   << "M-Pesa received — code qk7ab12cde" << "success" << true;
        // Without a description from the relay the dialog uses its own sentence; the next row
        // brings one and that is shown instead.
        QTest::newRow("failed") << relayJson("{'ok':true,'checkoutId':'ws_CO_1'}") << relayJson("{'status':'failed'}")
                                << "The customer did not complete the payment.  You can also type the code manually."
                                << "danger" << false;
        QTest::newRow("cancelled by the customer")
            << relayJson("{'ok':true,'checkoutId':'ws_CO_1'}")
            << relayJson("{'status':'failed','resultDesc':'Request cancelled by user'}")
            << "Request cancelled by user  You can also type the code manually." << "danger" << false;
        // The relay keeps answering pending, so this ending comes from the client giving up and
        // not from a reply.
        QTest::newRow("timed out") << relayJson("{'ok':true,'checkoutId':'ws_CO_1'}")
                                   << relayJson("{'status':'pending'}")
                                   << "Timed out waiting for M-Pesa confirmation. If the customer was charged, enter "
                                      "the code manually.  You can also type the code manually."
                                   << "danger" << false;
        // The prompt itself is refused, so no status question follows and that reply is left
        // empty.
        QTest::newRow("refused by the relay") << relayJson("{'ok':false,'error':'mpesa_not_configured'}") << QByteArray()
                                              << "M-Pesa isn't set up for this shop yet. Open Settings > Preferences > "
                                                 "Payments.  You can also type the code manually."
                                              << "danger" << false;
    }
    void stkOutcomes()
    {
        QFETCH(QByteArray, promptReply);
        QFETCH(QByteArray, statusReply);
        QFETCH(QString, status);
        QFETCH(QString, kind);
        QFETCH(bool, locked);
        FakeRelay relay;
        relay.promptAnswer = {200, promptReply};
        relay.statusAnswers = {{200, statusReply}};
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        // A much shorter pause between status questions, so that even the row that times out
        // finishes within the limit of the wait below.
        t.dialog.mpesaClient()->setPollInterval(2);
        // The lookup would call every code used. If Confirm still succeeds, the code that came
        // with the payment was accepted without asking.
        t.dialog.setReferenceUsedCheck([](const QString&) { return Lookup::Used; });
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678"});
        QCOMPARE(t.amount("mobile")->value(), 100.0);
        t.click("stkButton");
        // The kind turns to success or danger only when the prompt has ended, so waiting for it
        // also waits for the replies.
        QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("stkStatus")->property("kind").toString(), kind, 10000);
        QCOMPARE(t.label("stkStatus"), status);
        QVERIFY(!t.child<QLabel>("stkWaitLine")->isVisible());
        QVERIFY(!t.child<QPushButton>("stopWaitingButton")->isVisible());
        QCOMPARE(t.amount("mobile")->isReadOnly(), locked);
        // The button and the phone field come back after every ending, so another prompt can be
        // sent.
        QVERIFY(t.child<QPushButton>("stkButton")->isEnabled());
        QVERIFY(t.child<QLineEdit>("phoneField")->isEnabled());
        if (locked) {
            // The receipt arrives in lower case and the status line repeats it so, but the code
            // field holds it in upper case.
            QCOMPARE(t.child<QLineEdit>("codeField")->text(), QStringLiteral("QK7AB12CDE"));
            // A confirmed prompt's code is taken without the used-code test.
            QVERIFY(t.confirm());
            QCOMPARE(tendersText(t.dialog.getTenders()), QStringLiteral("Mobile Money 10000 QK7AB12CDE"));
        }
    }

    // Prompt 100.00 paid; then a prompt for 1,000.00 that the customer
    // declines. The first code pays 100.00 only, never the larger bill.
    void earlierPaidPromptCannotPayALaterOne()
    {
        FakeRelay relay;
        relay.statusAnswers = {{200, relayJson("{'status':'success','receipt':'QWE123RTY9'}")}};
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(100000);
        t.dialog.mpesaClient()->setPollInterval(2);
        // Answers unused for each code, so the refusals below cannot come from the lookup.
        t.dialog.setReferenceUsedCheck([](const QString&) { return Lookup::Unused; });
        // Only 100.00 of the 1000.00 due goes by M-Pesa, and cash is off, so the rest is still
        // open when the first payment arrives.
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678", "type:mobile=100"});
        t.click("stkButton");
        QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("stkStatus")->property("kind").toString(), QStringLiteral("success"),
                                  10000);
        QCOMPARE(t.child<QLineEdit>("codeField")->text(), QStringLiteral("QWE123RTY9"));

        // A second prompt for the same amount, given up on, frees the amount.
        relay.statusAnswers = {{200, relayJson("{'status':'pending'}")}};
        t.click("stkButton");
        // Sending again empties the code field at once, so the earlier payment's code cannot stand
        // in for the new one.
        QCOMPARE(t.child<QLineEdit>("codeField")->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(t.child<QPushButton>("stopWaitingButton")->isVisible(), 10000);
        t.click("stopWaitingButton");
        QVERIFY(!t.amount("mobile")->isReadOnly());

        // 1,000.00 by M-Pesa; the customer declines.
        relay.statusAnswers = {{200, relayJson("{'status':'failed','resultDesc':'Declined'}")}};
        t.run({"type:mobile=1000"});
        t.click("stkButton");
        QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("stkStatus")->property("kind").toString(), QStringLiteral("danger"),
                                  10000);
        // A declined prompt must not bring the earlier code back next to the larger amount.
        QCOMPARE(t.child<QLineEdit>("codeField")->text(), QString());

        MessageBoxWatcher boxes;
        // M-Pesa holds 1000.00 but no code, so Confirm asks for one.
        QVERIFY(!t.confirm());
        QCOMPARE(boxes.titles, QStringList{"M-Pesa Code Required"});
        // The first prompt's code typed back pays what that prompt paid.
        t.type(t.child<QLineEdit>("codeField"), "QWE123RTY9");
        // The code has the right form and the lookup calls it unused. It is refused because the
        // dialog remembers that this code paid 100.00, not 1000.00.
        QVERIFY(!t.confirm());
        QCOMPARE(boxes.titles.value(1), QStringLiteral("M-Pesa Amount Changed"));
        QCOMPARE(boxes.texts.value(1), QStringLiteral("The confirmed M-Pesa payment was for KSh 100.00, not KSh "
                                                      "1000.00. Set the M-Pesa amount back to KSh 100.00, or take "
                                                      "the rest another way."));
        // Back at 100.00 by M-Pesa, and cash ticked for the rest.
        t.run({"type:mobile=100", "tick:cash"});
        // Cash takes what M-Pesa leaves of the bill: 1000.00 less 100.00.
        QCOMPARE(t.amount("cash")->value(), 900.0);
        QVERIFY2(t.confirm(), qPrintable(boxes.texts.join(" / ")));
        QCOMPARE(tendersText(t.dialog.getTenders()),
                 QStringLiteral("Mobile Money 10000 QWE123RTY9 | Cash 90000"));
    }

    // A second press while the prompt is out sends nothing and keeps the
    // code the cashier typed meanwhile.
    void secondPressWhileWaitingChangesNothing()
    {
        FakeRelay relay;
        // With the reply held back, the prompt is still out when the second press comes.
        relay.holdPrompts = true;
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678"});
        t.click("stkButton");
        // The first request has to be counted before the second press, or the later check for a
        // single request would prove little.
        QTRY_COMPARE(relay.requests.size(), 1);
        t.type(t.child<QLineEdit>("codeField"), "QF12AB34CD");
        // Goes straight to the slot, so the guard inside it is tested even if the button would not
        // take a click.
        t.dialog.onStkPushClicked();
        QCOMPARE(t.child<QLineEdit>("codeField")->text(), QStringLiteral("QF12AB34CD"));
        // Leaves time for a second request to arrive, if one had been sent.
        QTest::qWait(50);
        QCOMPARE(relay.requests.size(), 1);
        QVERIFY(t.amount("mobile")->isReadOnly());
    }

    void stopWaiting()
    {
        FakeRelay relay;
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678"});
        t.click("stkButton");
        // The button to stop appears once the relay has taken the prompt and the dialog is waiting
        // for the customer.
        QTRY_VERIFY(t.child<QPushButton>("stopWaitingButton")->isVisible());
        QCOMPARE(t.label("stkStatus"), QStringLiteral("Waiting for the customer to authorize on their phone…"));
        QVERIFY(t.label("stkWaitLine").startsWith(QStringLiteral("Waiting 0:00 of 2:15.")));
        t.click("stopWaitingButton");
        // Stopping must end the client's status questions too; otherwise a late reply could still
        // change the dialog.
        QVERIFY(!t.dialog.mpesaClient()->isActive());
        QVERIFY(!t.amount("mobile")->isReadOnly());
        QVERIFY(!t.child<QPushButton>("stopWaitingButton")->isVisible());
        // Neither success nor danger: the customer may have paid after all, so the cashier is told
        // to ask for the code.
        QCOMPARE(t.child<QLabel>("stkStatus")->property("kind").toString(), QStringLiteral("warning"));
        QCOMPARE(t.label("stkStatus"), QStringLiteral("Stopped waiting. If the customer says they paid, type the code "
                                                      "from their M-Pesa SMS below."));
        // Manual entry still works afterwards.
        t.type(t.child<QLineEdit>("codeField"), "QF12AB34CD");
        QVERIFY(t.confirm());
    }

    // Unticking M-Pesa after a confirmed prompt and ticking it again brings
    // the paid amount back; unticking while waiting drops the prompt.
    void mobileTickedAgainKeepsTheConfirmedPayment()
    {
        FakeRelay relay;
        relay.promptAnswer = {200, relayJson("{'ok':true,'checkoutId':'ws_CO_1'}")};
        relay.statusAnswers = {{200, relayJson("{'status':'success','receipt':'QK7AB12CDE'}")}};
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        t.dialog.mpesaClient()->setPollInterval(2);
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678"});
        t.click("stkButton");
        QTRY_COMPARE_WITH_TIMEOUT(t.child<QLabel>("stkStatus")->property("kind").toString(), QStringLiteral("success"),
                                  10000);
        // The first step takes M-Pesa off and the second puts it back, without a new prompt.
        t.run({"tick:mobile", "tick:mobile"});
        QCOMPARE(t.amount("mobile")->value(), 100.0);
        QVERIFY(t.confirm());
        // The code comes back together with the amount; without it Confirm would have asked for
        // one.
        QCOMPARE(tendersText(t.dialog.getTenders()), QStringLiteral("Mobile Money 10000 QK7AB12CDE"));
    }

    void mobileUntickedWhileWaitingDropsThePrompt()
    {
        FakeRelay relay;
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        Till t(10000);
        t.run({"tick:mobile", "tick:cash", "type:phoneField=0712345678"});
        t.click("stkButton");
        QTRY_VERIFY(t.child<QPushButton>("stopWaitingButton")->isVisible());
        // Taking M-Pesa off has the same effect as pressing the stop button: the client goes idle
        // and the button disappears.
        t.run({"tick:mobile"});
        QVERIFY(!t.dialog.mpesaClient()->isActive());
        QVERIFY(!t.child<QPushButton>("stopWaitingButton")->isVisible());
        t.run({"tick:mobile"});
        // No payment was confirmed, so there is no amount to hold on to, and the field and the
        // prompt button must be free again.
        QVERIFY(!t.amount("mobile")->isReadOnly());
        QVERIFY(t.child<QPushButton>("stkButton")->isEnabled());
    }

    // The window as the cashier sees it, saved for a look by eye.
    void picture()
    {
        applyAppTheme(AppTheme::Light);
        Till t(123450);
        // Points and credit are both given so that the picture shows both offers.
        t.dialog.setCustomer(customerWith(1200, 2500));
        t.run({"tick:mobile", "type:mobile=1000"});
        // The picture goes to the folder named by the environment variable, or to a new test
        // folder if it is not set. The test checks only that saving worked, not what the picture
        // looks like.
        const QString folder = qEnvironmentVariableIsSet("QUORVANE_PICTURES") ? qEnvironmentVariable("QUORVANE_PICTURES")
                                                                               : TestEnv::newFolder("picture");
        QVERIFY(t.dialog.grab().save(folder + "/payment.png"));
    }
};

QUORVANE_TEST_MAIN(TestPaymentDialog)
#include "tst_paymentdialog.moc"
