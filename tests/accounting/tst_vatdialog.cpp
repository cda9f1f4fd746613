/*
 * Drives the VAT dialog as a user would: choose dates, compute the return, record the payment and
 * edit products' tax codes. Before each test a fresh database is seeded with the same quarter and
 * an administrator is signed in. The tests then compare labels, message boxes, ledger entries and
 * activity rows with the expected figures. Changing a date discards the computed return, so
 * computeReturn() has to follow each change before figures can be read or a payment recorded.
 */
#include "access/accountfixture.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "accounting/producttaxcodemodel.h"
#include "accounting/vatdialog.h"
#include "ledgerfixture.h"
#include "monthfixture.h"
#include "roles.h"
#include "quarterfixture.h"
#include "support/messageboxwatcher.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace QuarterFixture;

class TestVatDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    // Works on the connection of the database above. Members are destroyed in reverse order, so
    // declaring it second makes it go first, the same order as in cleanup().
    std::unique_ptr<Vat> vat;
    Quarter q;

    // Each setDate is a change of its own that clears the computed figures, so the dialog is left
    // without a return. Callers that need figures call computeReturn() afterwards.
    static void setPeriod(VatDialog& d, const QDate& from, const QDate& to)
    {
        d.fromEdit()->setDate(from);
        d.toEdit()->setDate(to);
    }

    // Counts by source, so entries posted to the ledger for other reasons do not disturb the tests
    // that expect no payment or exactly one.
    int vatEntries() { return scalar(t->db().connection(), QStringLiteral("SELECT COUNT(*) FROM gl_entries WHERE source = 'vat'")).toInt(); }

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>(true, true);
        // formatMoney takes only an amount, so its format is state shared by the whole process. It
        // is set back to the defaults here so that both the dialog and the expected texts use the
        // same one.
        applyMoneyFormat(BusinessSettings{});
        vat = std::make_unique<Vat>(t->db().connection());
        QVERIFY(vat->initSchema());
        // Only the quarter's own products stay on the list.
        QVERIFY(QuarterFixture::exec(t->db().connection(), QStringLiteral("UPDATE products SET is_active = 0")));
        // Comes after the update that switches off all existing products. The other way round, the
        // quarter's own four would be hidden too and the row numbers used below would not fit.
        q = seed(t->db());
        QVERIFY(q.ok);
        QVERIFY(signInAs(QStringLiteral("Admin")));
    }

    // Runs after each test, failed ones included. The user manager is a singleton that outlives
    // the test, so the user is signed out while the database is still open, and Vat is released
    // before the connection it uses.
    void cleanup()
    {
        UserManager::instance()->logout();
        vat.reset();
        t.reset();
    }

    void showsTheQuarterAndPostsItsPayment()
    {
        QVERIFY(vat->setStandardRate(0.16));
        VatDialog d(vat.get());
        QCOMPARE(d.rateLabel()->text(), QStringLiteral("Standard rate: 16%  (from Settings > Preferences > Tax)"));
        setPeriod(d, first(), last());
        QVERIFY(!d.paymentButton()->isEnabled()); // the dates moved: compute first
        d.computeReturn();
        // The labels 0 to 5 follow the rows of the form: standard net, output VAT, zero-rated,
        // exempt, purchases net and input VAT. Label 6 is the balance, 16640 - 9600 = 7040.
        const Money expected[6] = {104000, 16640, 9000, 18000, 60000, 9600};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(d.valueLabel(i)->text(), formatMoney(expected[i]));
        QCOMPARE(d.valueLabel(6)->text(), formatMoney(7040) + QStringLiteral("  (payable)"));
        QVERIFY(d.paymentButton()->isEnabled());

        // Has to exist before recordPayment() is called: the message boxes are modal, and without
        // something to answer them the test would hang. It also keeps the titles and texts in the
        // order shown.
        MessageBoxWatcher answers(QMessageBox::Yes);
        d.recordPayment();
        QCOMPARE(answers.titles, QStringList({QStringLiteral("Record VAT Payment"), QStringLiteral("VAT Payment Posted")}));
        QCOMPARE(answers.texts[0], QStringLiteral("Post a VAT payment of ") + formatMoney(7040)
                                       + QStringLiteral(" to the ledger (Dr VAT Output / Cr Bank)?"));
        Ledger ledger(t->db().connection());
        // The entry carries the last day of the period and not today's date, so a payment made
        // later still belongs to its quarter.
        const QList<JournalLineRow> lines = ledger.journalLines(last(), last());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(answers.texts[1], QStringLiteral("Recorded as ledger entry #%1.").arg(lines[0].entryId));
        QCOMPARE(lines[0].accountCode, QStringLiteral("2100"));
        QCOMPARE(lines[0].debit, Money(7040));
        QCOMPARE(lines[1].accountCode, QStringLiteral("1020"));
        QCOMPARE(lines[1].credit, Money(7040));
        QCOMPARE(LedgerFixture::activityRows(QStringLiteral("VAT Payment Recorded")), 1);

        // A second payment for the same period asks first; No posts nothing.
        answers.setAnswer(QMessageBox::No);
        d.recordPayment();
        // The watcher keeps adding to its list, so the new question is the last title and the two
        // from the first payment come before it.
        QCOMPARE(answers.titles.last(), QStringLiteral("Payment Already Recorded"));
        QCOMPARE(vatEntries(), 1);
    }

    void changedDatesNeedANewComputation()
    {
        VatDialog d(vat.get());
        setPeriod(d, first(), last());
        d.computeReturn();
        QCOMPARE(d.period().netVat(), Money(7040));
        d.toEdit()->setDate(QDate(2026, 2, 28));
        QVERIFY(!d.paymentButton()->isEnabled());
        for (int i = 0; i < 7; ++i) // no figure of the old period stays on screen
            QCOMPARE(d.valueLabel(i)->text(), QStringLiteral("—"));
        MessageBoxWatcher answers(QMessageBox::Yes);
        // Called directly, past the disabled button. Without a computed return the method must do
        // nothing: no question and no entry, so the old 7040 cannot be posted under the new dates.
        d.recordPayment();
        QVERIFY(answers.titles.isEmpty());
        QCOMPARE(vatEntries(), 0);

        // Computed again, the payment carries the new period's figure and date.
        d.computeReturn();
        d.recordPayment();
        Ledger ledger(t->db().connection());
        const QList<JournalLineRow> lines = ledger.journalLines(QDate(2026, 2, 28), QDate(2026, 2, 28));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].debit, d.period().netVat());
    }

    // Products coded zero-rated or exempt but charged VAT are named, so the
    // owner corrects the products; the figures keep the tax as charged.
    void mischargedCodesAreNamed()
    {
        // The angle brackets in the name are deliberate. A QLabel left to detect the format could
        // take them for markup and drop part of the name, hence the check for plain text below.
        const int juice = addProduct(t->db().connection(), QStringLiteral("Juice <fresh>"), 5800, -1,
                                     QStringLiteral("zero"));
        const int water = addProduct(t->db().connection(), QStringLiteral("Water"), 5800, 1600,
                                     QStringLiteral("exempt"));
        QVERIFY(sell(t->db(), {{juice, QStringLiteral("Juice <fresh>"), 1, 5800, -1}}, 0,
                     QStringLiteral("2026-02-12 10:00")) > 0);
        QVERIFY(sell(t->db(), {{juice, QStringLiteral("Juice <fresh>"), 1, 5800, -1}, {water, QStringLiteral("Water"), 1, 5800, 1600}},
                     0, QStringLiteral("2026-02-13 10:00")) > 0);
        VatDialog d(vat.get());
        setPeriod(d, first(), last());
        d.computeReturn();
        // isHidden() tells whether the label itself was hidden. isVisible() would be false in any
        // case, because the dialog is never shown in this test.
        QVERIFY(!d.warningLabel()->isHidden());
        QCOMPARE(d.warningLabel()->textFormat(), Qt::PlainText);
        // Two sales hold three mischarged lines of 5800, which makes 17400. Sales are counted once
        // however many such lines they have, and Juice is named once although it was sold twice.
        QCOMPARE(d.warningLabel()->text(),
                 QStringLiteral("2 sales charged VAT on products coded zero-rated or exempt (%1): check those "
                                "products' tax rates. They stay in standard-rated sales, as charged: Juice <fresh>, "
                                "Water.")
                     .arg(formatMoney(17400)));
        // Each of the three lines adds 5000 net to the quarter's 104000, so the wrongly coded
        // products still raise the standard-rated box by 15000.
        QCOMPARE(d.valueLabel(0)->text(), formatMoney(104000 + 15000));
        d.fromEdit()->setDate(QDate(2026, 1, 2));
        QVERIFY(d.warningLabel()->isHidden());
    }

    void creditPeriodHasNothingToPay()
    {
        VatDialog d(vat.get());
        setPeriod(d, QDate(2026, 2, 1), QDate(2026, 2, 1)); // PO1 only
        d.computeReturn();
        QCOMPARE(d.valueLabel(6)->text(), formatMoney(-8000) + QStringLiteral("  (refund/credit)"));
        MessageBoxWatcher answers;
        d.recordPayment();
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Nothing to Pay")});
        QCOMPARE(answers.texts[0], QStringLiteral("Net VAT for this period is not payable (zero or a credit)."));
        setPeriod(d, QDate(2026, 6, 1), QDate(2026, 6, 30));
        d.computeReturn();
        // A balance of exactly zero is labelled payable; only a negative one is called a refund or
        // credit. The message above treats both alike, as neither leaves anything to pay.
        QCOMPARE(d.valueLabel(6)->text(), formatMoney(0) + QStringLiteral("  (payable)"));
    }

    void viewOnlyRoleSeesFiguresButChangesNothing()
    {
        // Replaces the administrator from init(). It comes before the dialog is built, so the
        // button and the table are set up for the role that may only view.
        QVERIFY(signInAs(QStringLiteral("Accountant")));
        VatDialog d(vat.get());
        QVERIFY(!d.paymentButton()->isEnabled());
        QCOMPARE(d.paymentButton()->toolTip(), QStringLiteral("Your role can view this but not change it."));
        ProductTaxCodeModel* model = d.productModel();
        QCOMPARE(model->rowCount(), 4);
        const QModelIndex code = model->index(0, 1);
        QVERIFY(!(model->flags(code) & Qt::ItemIsEditable));

        // The slot checks the right itself, whatever the view allows.
        MessageBoxWatcher answers;
        // Row 0 is Book, which is exempt, so the value 1 for zero-rated would be a real change.
        // The next check compares the database with the model to show that both kept the old code.
        QVERIFY(!model->setData(code, 1));
        QCOMPARE(vat->productTaxCode(model->productId(0)), model->code(0));
        // value(0) gives an empty string when no box appeared, so the comparison fails cleanly
        // where an index past the end would stop the program.
        QCOMPARE(answers.titles.value(0), QStringLiteral("Tax Code Not Changed"));
        d.recordPayment();
        QCOMPARE(answers.titles.value(1), QStringLiteral("Access Denied"));
        QCOMPARE(vatEntries(), 0);
    }

    void taxCodeChangesAreWrittenLoggedOrPutBack()
    {
        VatDialog d(vat.get());
        ProductTaxCodeModel* model = d.productModel();
        // Ordered by name: Book, Bread, Milk, Soda.
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("Bread"));
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("Standard-rated"));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("Exempt"));
        // Soda is stored as "Zero" with a capital letter, which the strict reading does not
        // accept, so the table shows the code the computation really uses.
        QCOMPARE(model->data(model->index(3, 1)).toString(), QStringLiteral("Standard-rated")); // "Zero" text

        // Through the one editor the delegate opens.
        QTableView* view = d.productTable();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        view->edit(model->index(1, 1));
        auto* editor = view->findChild<QComboBox*>(QStringLiteral("taxCodeEditor"));
        QVERIFY(editor);
        // One combo box in the whole table means that editors are created on demand and not kept
        // open for each row.
        QCOMPARE(view->findChildren<QComboBox*>().size(), 1);
        editor->setCurrentIndex(1);
        // setCurrentIndex() from code does not emit activated(), which Qt keeps for choices made
        // by the user. It is emitted by hand so that the delegate commits the new code.
        emit editor->activated(1);
        QCOMPARE(vat->productTaxCode(q.bread), TaxCode::Zero);
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("Zero-rated (0%)"));
        QCOMPARE(LedgerFixture::activityRows(QStringLiteral("Tax Code Changed")), 1);

        QVERIFY(QuarterFixture::exec(t->db().connection(),
                                     QStringLiteral("CREATE TRIGGER locked BEFORE UPDATE OF tax_code ON products "
                                                    "BEGIN SELECT RAISE(ABORT, 'tax codes are locked'); END")));
        MessageBoxWatcher answers;
        // The value 2 asks for Exempt and the trigger refuses it. The model must go back to the
        // code that is stored, tell the user why, and write no second activity row, since nothing
        // changed.
        QVERIFY(!model->setData(model->index(1, 1), 2));
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("Zero-rated (0%)"));
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Tax Code Not Changed")});
        QVERIFY(answers.texts[0].contains(QStringLiteral("tax codes are locked")));
        QCOMPARE(LedgerFixture::activityRows(QStringLiteral("Tax Code Changed")), 1);
    }

    // Each positive rate has its own rows under the standard rate's, and
    // the payable VAT counts them all (monthfixture.h, worked by hand).
    void otherRatesHaveRowsOfTheirOwn()
    {
        QVERIFY(HandWorkedMonth::seed(t->db()).ok);
        VatDialog d(vat.get());
        // Reads the form from top to bottom as caption and value, so the test covers the order of
        // the rows too. It expects a QLabel on both sides of each row.
        const auto rows = [&d] {
            QStringList out;
            QFormLayout* form = d.summaryForm();
            for (int r = 0; r < form->rowCount(); ++r) {
                auto* caption = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
                auto* value = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
                out << caption->text() + u' ' + value->text();
            }
            return out;
        };
        setPeriod(d, HandWorkedMonth::first, HandWorkedMonth::last);
        d.computeReturn();
        const QStringList november{
            "Standard-rated sales (net): " + formatMoney(51239),
            "Output VAT (on sales): " + formatMoney(8198),
            "Sales at 8% (net): " + formatMoney(91667),
            "Output VAT at 8%: " + formatMoney(7333),
            "Zero-rated sales: " + formatMoney(11000),
            "Exempt sales: " + formatMoney(50000),
            "Standard-rated purchases (net): " + formatMoney(0),
            "Input VAT (recoverable): " + formatMoney(0),
            "Net VAT payable: " + formatMoney(15531) + "  (payable)",
        };
        QCOMPARE(rows(), november);
        // Computing again must first remove the rows added for other rates, or the 8 % pair would
        // appear twice and the form would have eleven rows in place of nine.
        d.computeReturn(); // again: the rows are not doubled
        QCOMPARE(rows(), november);
        QCOMPARE(d.period().netVat(), Money(15531));
        QVERIFY(d.minimumSizeHint().height() <= 768); // the added rows still fit

        // October has the standard rate only; a date change clears the rows.
        setPeriod(d, QDate(2026, 10, 1), QDate(2026, 10, 31));
        // Seven rows are the fixed ones. The two for 8 % are gone as soon as the dates change,
        // even before October is computed.
        QCOMPARE(rows().size(), 7);
        d.computeReturn();
        QCOMPARE(rows().at(1), "Output VAT (on sales): " + formatMoney(2758));
        QCOMPARE(rows().size(), 7);
    }

    void fitsSmallScreens()
    {
        VatDialog d(vat.get());
        // Bounding the preferred size to 1024 by 768 imitates a small screen. The checks use
        // minimumSizeHint(), since the layout will not shrink the dialog below it; the 700 leaves
        // some height for the window frame and the rows of other rates.
        d.resize(d.sizeHint().boundedTo(QSize(1024, 768)));
        QVERIFY(d.minimumSizeHint().width() <= 1024);
        QVERIFY(d.minimumSizeHint().height() <= 700);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code is included after
// it.
QUORVANE_TEST_MAIN(TestVatDialog)
#include "tst_vatdialog.moc"
