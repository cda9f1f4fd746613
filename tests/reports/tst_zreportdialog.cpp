/*
 * Drives the Z-report dialog and the open and close shift commands of the main window against a
 * fresh database seeded with one fixed trading day. Tests find widgets by object name, set them as
 * a user would, and then check the dialog's current report, the text summary, the exported HTML or
 * the reconciliation table. Dialogs that block are answered by a ModalScript, which has to be
 * loaded with its answers before the click or call that opens them. Spin boxes hold whole
 * shillings with decimals while reports and tables hold integer cents, so 1000.0 in a box is
 * 100000 in a report.
 */
#include "access/modalscript.h"
#include "app/mainwindow.h"
#include "app/statusbarpanel.h"
#include "app/tillfixture.h"
#include "reports/zreportdialog.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftmanager.h"
#include "support/smalldisk.h"
#include "support/testsql.h"
#include "reporttools.h"
#include "zdayfixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>

using namespace TillFixture;

namespace {

// Returns null when no descendant has that type and object name. Callers use the result at once,
// so renaming a widget in the dialog crashes these tests instead of failing a comparison.
template<class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

QStringList entriesOf(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The line of the text that starts with the label.
QString lineOf(const QString& text, const QString& label)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(label))
            return line;
    // A missing line gives an empty string, so the QCOMPARE in the caller fails and prints the
    // line it expected.
    return {};
}

} // namespace

// QtTest runs the private slots as tests, with init and cleanup around each one and around each
// row of a _data function. No test sees shifts or sign-offs left by another.
class TestZReportDialog : public QObject
{
    Q_OBJECT

private:
    // Owns the database behind db, settings and shifts, so it is created first and released last.
    std::unique_ptr<TestDatabase> t;
    QSqlDatabase db;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ShiftManager> shifts;

    void chooseDayAndShift(ZReportDialog& dialog, int shiftId)
    {
        // The date goes first because changing it refills the shift list; an index picked earlier
        // would be lost. The shift is found by the id stored as item data, not by its position,
        // since the list does not run in id order.
        child<QDateEdit>(&dialog, "zreportDate")->setDate(ZDay::day);
        QComboBox* list = child<QComboBox>(&dialog, "zreportShift");
        list->setCurrentIndex(list->findData(shiftId));
    }

private slots:
    void init()
    {
        // The order matters: settings and shifts are built on the connection of the new database,
        // and the user signs in once it is seeded. Tests start as a Manager, and those that need
        // another role sign in again.
        t = freshTill();
        db = t->db().connection();
        settings = std::make_unique<SettingsManager>(db);
        settings->settings().businessName = QStringLiteral("Duka & Sons");
        shifts = std::make_unique<ShiftManager>(db);
        QVERIFY(ZDay::seed(db));
        QVERIFY(signIn(QStringLiteral("Manager")));
    }

    void cleanup()
    {
        // UserManager is a single instance that outlives the test, so the signed-in user has to be
        // cleared here or it would carry over into the next one.
        UserManager::instance()->logout();
        shifts.reset();
        settings.reset();
        t.reset();
    }

    // The list shows the shifts of the chosen day, the report waits for Generate.
    void shiftListFollowsTheDate()
    {
        ZReportDialog dialog(db, settings.get(), shifts.get());
        QComboBox* list = child<QComboBox>(&dialog, "zreportShift");
        // The dialog already holds a report for today when it is built, before any click.
        QCOMPARE(dialog.currentReport().date, QDate::currentDate());
        QCOMPARE(entriesOf(list),
                 QStringList({QStringLiteral("All Shifts (%1)").arg(QDate::currentDate().toString(Qt::ISODate))}));
        child<QDateEdit>(&dialog, "zreportDate")->setDate(ZDay::day);
        // The whole-day entry leads, then the shifts with the later one first. Shift 2 is also
        // listed under 11 March below, while shift 1 belongs to the 10th alone.
        QCOMPARE(entriesOf(list),
                 QStringList({"All Shifts (2026-03-10)", "Shift #2 — Ben (14:30)", "Shift #1 — Ann (08:00)"}));
        // Still today, although the date box now says 10 March: a new date refills the list but
        // leaves the report alone.
        QCOMPARE(dialog.currentReport().date, QDate::currentDate());
        child<QDateEdit>(&dialog, "zreportDate")->setDate(ZDay::day.addDays(1));
        QCOMPARE(entriesOf(list), QStringList({"All Shifts (2026-03-11)", "Shift #2 — Ben (14:30)"}));
    }

    // The window's figures and the text summary's are the same.
    void windowAndTextAgree_data()
    {
        QTest::addColumn<int>("shiftId");
        // The id -1 stands for the whole day, both in the list and in generateZReportText.
        QTest::newRow("all shifts") << -1;
        QTest::newRow("morning shift") << 1;
        QTest::newRow("evening shift") << 2;
    }

    void windowAndTextAgree()
    {
        QFETCH(int, shiftId);
        ZReportDialog dialog(db, settings.get(), shifts.get());
        chooseDayAndShift(dialog, shiftId);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        const ZReportData shown = dialog.currentReport();
        QCOMPARE(shown.date, ZDay::day);
        // Built straight from the database without the dialog, so agreement means two separate
        // calls reached the same figures.
        const QString text = ZReportDialog::generateZReportText(db, settings.get(), shifts.get(), ZDay::day, shiftId);
        QCOMPARE(lineOf(text, "Transactions: "), QStringLiteral("Transactions: %1").arg(shown.transactionCount));
        QCOMPARE(lineOf(text, "Gross Sales: "), QStringLiteral("Gross Sales: ") + formatMoney(shown.grossSales));
        // The asterisks are part of the line in the text summary, so the label carries the first
        // and the expected value adds the last.
        QCOMPARE(lineOf(text, "*Net Sales: "),
                 QStringLiteral("*Net Sales: ") + formatMoney(shown.netSales) + QLatin1Char('*'));
        // Expected cash and the cashier line are compared for a single shift only; the whole-day
        // row skips them.
        if (shiftId > 0) {
            QCOMPARE(lineOf(text, "Expected Cash: "), QStringLiteral("Expected Cash: ") + formatMoney(shown.expectedCash));
            QCOMPARE(lineOf(text, "👤 "), QStringLiteral("👤 ") + shown.shiftLabel);
        }
        QVERIFY(child<QTextEdit>(&dialog, "zreportView")->toPlainText().contains(QStringLiteral("Net Sales")));
    }

    void signOffRecordsTheSignedInUser()
    {
        ZReportDialog dialog(db, settings.get(), shifts.get());
        chooseDayAndShift(dialog, 1);
        // Set after the shift is chosen, because choosing shift 1 fills this box with its own
        // closing count of 2600.00 and would overwrite the 985.00. Generate is not pressed:
        // sign-off works from the choices on screen.
        child<QDoubleSpinBox>(&dialog, "zreportCountedCash")->setValue(985.0);
        {
        // Two boxes are expected in this order, the question and then the confirmation. The click
        // opens them modally, so both answers are queued first.
        ModalScript script;
        script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&dialog, "zreportSignOff")->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        QCOMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen[0].title, QStringLiteral("Sign Off Till"));
        // Expected cash is 1000.00 float + 190.00 cash sales - 200.00 refunded = 990.00. The count
        // of 985.00 is 5.00 short, so the variance is negative.
        QCOMPARE(script.seen[0].text,
                 QStringLiteral("Till Sign-Off — 2026-03-10\n\nOpening Float:  KSh 1000.00\nCash Sales:     KSh 190.00\n"
                                "Cash Refunded:  -KSh 200.00\nExpected Cash:  KSh 990.00\nCounted Cash:   KSh 985.00\nVariance:       -KSh 5.00\n\n"
                                "Record this reconciliation?"));
        QCOMPARE(script.seen[1].title, QStringLiteral("Signed Off"));
        // Two different people are stored: the signed-in user who signs off and the cashier whose
        // shift it was. The variance is in cents, so -KSh 5.00 is -500.
        QCOMPARE(TestSql::scalar("SELECT signed_off_by || '/' || cashier_name || '/' || variance FROM "
                                 "till_reconciliations")
                     .toString(),
                 QStringLiteral("manager/Ann/-500"));
        }

        // Answering No writes nothing more.
        ModalScript no;
        no.answerMessage(QMessageBox::No);
        child<QPushButton>(&dialog, "zreportSignOff")->click();
        QTRY_VERIFY_WITH_TIMEOUT(no.allAnswered(), 20000);
        // One row is the record from the first sign-off.
        QCOMPARE(TestSql::scalar("SELECT COUNT(*) FROM till_reconciliations").toInt(), 1);
    }

    void exportWritesTheReportLastGenerated()
    {
        ZReportDialog dialog(db, settings.get(), shifts.get());
        chooseDayAndShift(dialog, 1);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        // A later date choice is not in the export until Generate.
        child<QDateEdit>(&dialog, "zreportDate")->setDate(ZDay::day.addDays(5));
        const QString path = TestEnv::newFolder(QStringLiteral("export")) + QStringLiteral("/out.html");
        ModalScript script;
        QString suggested;
        // The script gives the save dialog this path and hands back the name the dialog had
        // proposed, which is checked separately from where the file went.
        ReportTools::answerSave(script, path, &suggested);
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&dialog, "zreportExport")->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        // The proposed name carries 10 March, the date of the generated report, though the date
        // box already shows 15 March. Only the end is compared because the folder in front may
        // vary.
        QVERIFY2(suggested.endsWith(QStringLiteral("ZReport_20260310.html")), qPrintable(suggested));
        QCOMPARE(script.seen.last().title, QStringLiteral("Exported"));
        QCOMPARE(script.seen.last().text, QStringLiteral("Report saved to:\n") + path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY(html.contains(QStringLiteral("Shift #1 — Ann")));
        QVERIFY(html.contains(QStringLiteral("Tuesday, March 10 2026")));
        // The product name contains <, > and &, which must arrive escaped or they would be read as
        // markup.
        QVERIFY(html.contains(QStringLiteral("Milk &lt;Fresh&gt; &amp; Co")));
    }

    // An export onto a full disk says it failed, with the system's reason,
    // and leaves no empty file behind (the writer's own test shows an
    // earlier file keeping its bytes).
    void exportOntoAFullDiskSaysExportFailed()
    {
        SmallDisk disk(1024);
        // Mounting needs rights that an ordinary run may not have; QSKIP leaves the test here and
        // reports it as skipped, not failed.
        if (!disk.ok())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString path = disk.file(QStringLiteral("ZReport_20260310.html"));
        // The space is used up before the export starts, so the file dialog still succeeds and it
        // is the writing that fails.
        QVERIFY(disk.fill(0));
        ZReportDialog dialog(db, settings.get(), shifts.get());
        chooseDayAndShift(dialog, 1);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        ModalScript script;
        ReportTools::answerSave(script, path);
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&dialog, "zreportExport")->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        QCOMPARE(script.seen.last().title, QStringLiteral("Export Failed"));
        QVERIFY2(script.seen.last().text.contains(QStringLiteral("No space left on device")),
                 qPrintable(script.seen.last().text));
        QVERIFY(QDir(disk.path()).entryList(QDir::Files).isEmpty());
    }

    // Exporting the report is an export of figures; printing the cash-up
    // and reading it are not, and signing off is for those who cash up.
    void viewerMayReadAndPrintOnly()
    {
        // Replaces the Manager from init before the dialog is built.
        QVERIFY(signIn(QStringLiteral("Viewer"))); // may view reports, not export them
        ZReportDialog dialog(db, settings.get(), shifts.get());
        chooseDayAndShift(dialog, 1);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        QCOMPARE(dialog.currentReport().transactionCount, 3);
        {
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            child<QPushButton>(&dialog, "zreportExport")->click();
            QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
            // A single box means the refusal came before any save dialog was offered.
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
        }
        {
            ModalScript script;
            // Reaching the print dialog is the proof that printing is allowed. It is rejected so
            // that nothing goes to a printer, and a refusal box would show up in the unexpected
            // count.
            script.handleDialog<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
            child<QPushButton>(&dialog, "zreportPrint")->click();
            QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.unexpectedCount(), 0);
        }
        {
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            child<QPushButton>(&dialog, "zreportSignOff")->click();
            QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
            QCOMPARE(script.seen[0].text, QStringLiteral("You do not have permission to sign off the till."));
            // The refusal must also leave the table untouched, not just show a message.
            QCOMPARE(TestSql::scalar("SELECT COUNT(*) FROM till_reconciliations").toInt(), 0);
        }
    }

    // Choosing a shift fills the cash-up from that shift: its own float
    // (not the open shift's) and the count taken when it was closed. What
    // the user types wins until another shift is chosen.
    void chosenShiftFillsTheCashUp()
    {
        // A third shift, open now with a float of 500.00, so that it can be told apart from the
        // 1000.00 of shift 1.
        QVERIFY(shifts->openShift(QStringLiteral("Cleo"), 500.0));
        ZReportDialog dialog(db, settings.get(), shifts.get());
        auto* opening = child<QDoubleSpinBox>(&dialog, "zreportOpeningFloat");
        auto* counted = child<QDoubleSpinBox>(&dialog, "zreportCountedCash");
        // With nothing chosen yet, the box and the first report take the float of the open shift.
        QCOMPARE(opening->value(), 500.0);
        QCOMPARE(dialog.currentReport().openingFloat, 50000);

        chooseDayAndShift(dialog, 1);
        QCOMPARE(opening->value(), 1000.0);
        QCOMPARE(counted->value(), 2600.0);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        QCOMPARE(dialog.currentReport().openingFloat, 100000);
        QCOMPARE(dialog.currentReport().closingFloat, 260000);

        opening->setValue(1200.0);
        // Zero is a real count. The report must show 0 and not fall back to the 2600.00 recorded
        // at the close.
        counted->setValue(0.0);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        QCOMPARE(dialog.currentReport().openingFloat, 120000);
        QCOMPARE(dialog.currentReport().closingFloat, 0);

        // The typed 1200.00 and 0.00 give way to shift 2's own float of 500.00 and count of
        // 600.00.
        chooseDayAndShift(dialog, 2);
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        QCOMPARE(dialog.currentReport().openingFloat, 50000);
        QCOMPARE(dialog.currentReport().closingFloat, 60000);
        QCOMPARE(dialog.currentReport().cashierName, QStringLiteral("Ben"));
    }

    // The float and the count read in the shop's number format, as the
    // report beside them does, and take a grouped amount typed in.
    void cashUpAmountsFollowTheNumberFormat()
    {
        // The money format is shared beyond this dialog, so the default is put back on every way
        // out, including the early return of a failed QCOMPARE.
        const auto back = qScopeGuard([] { applyMoneyFormat(BusinessSettings{}); });
        BusinessSettings format;
        format.numberFormat = QStringLiteral("us");
        // Applied before the dialog is built, so its boxes start out in this format.
        applyMoneyFormat(format);
        ZReportDialog dialog(db, settings.get(), shifts.get());
        dialog.show();
        // Typing and focus changes need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        chooseDayAndShift(dialog, 1);
        auto* opening = child<QDoubleSpinBox>(&dialog, "zreportOpeningFloat");
        auto* counted = child<QDoubleSpinBox>(&dialog, "zreportCountedCash");
        QCOMPARE(opening->text(), QStringLiteral("KSh 1,000.00"));
        QCOMPARE(counted->text(), QStringLiteral("KSh 2,600.00"));
        opening->setFocus();
        // Selecting everything makes the typed keys replace the old amount instead of adding to
        // it.
        opening->selectAll();
        QTest::keyClicks(opening, QStringLiteral("1,250.50"));
        // Moving the focus away ends the edit, and the box then shows the amount again with its
        // currency prefix.
        counted->setFocus();
        QCOMPARE(opening->text(), QStringLiteral("KSh 1,250.50"));
        child<QPushButton>(&dialog, "zreportGenerate")->click();
        // The comma is read as grouping and the point as decimals: 1,250.50 becomes 125050 cents.
        QCOMPARE(dialog.currentReport().openingFloat, 125050);
    }

    // Open and close a shift from the till; the cash-up of the shift just
    // closed follows the close for whoever closed it, with the count typed
    // at the close. One who may not view reports sees only that shift.
    void shiftActions_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayChooseOthers");
        QTest::newRow("manager") << QStringLiteral("Manager") << true;
        QTest::newRow("cashier") << QStringLiteral("Cashier") << false;
    }

    void shiftActions()
    {
        QFETCH(QString, role);
        QFETCH(bool, mayChooseOthers);
        // The main window brings its own ShiftManager, reached through w.shifts(), so the one from
        // init is dropped.
        shifts.reset();
        QVERIFY(signIn(role));
        MainWindow w(t->db());
        QLabel* shiftLabel = w.statusArea()->shiftLabel();
        QCOMPARE(shiftLabel->text(), QStringLiteral("No shift open"));

        {
            ModalScript script;
            script.handleDialog<OpenShiftDialog>([](OpenShiftDialog* d) {
                // The spaces around the name are deliberate; the shift must be stored under the
                // trimmed name Dee.
                d->findChild<QLineEdit*>()->setText(QStringLiteral("  Dee  "));
                d->findChild<QDoubleSpinBox*>()->setValue(800.0);
                d->accept();
            });
            w.onOpenShift();
            QVERIFY(script.allAnswered());
        }
        QVERIFY(w.shifts()->currentShift().isOpen);
        QCOMPARE(w.shifts()->currentShift().cashierName, QStringLiteral("Dee"));
        QCOMPARE(shiftLabel->text(), QStringLiteral("Shift open: Dee"));

        {
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            w.onOpenShift();
            QVERIFY(script.allAnswered());
            QCOMPARE(script.seen.size(), 1);
            // Only the start is compared, because the text goes on with the time of opening.
            QVERIFY(script.seen[0].text.startsWith(QStringLiteral("A shift is already open for Dee (since ")));
        }

        {
            ModalScript script;
            // Cancelling the close dialog must leave the shift open and bring up no report.
            script.handleDialog<CloseShiftDialog>([](CloseShiftDialog* d) { d->reject(); });
            w.onCloseShift();
            QVERIFY(script.allAnswered());
            QVERIFY(w.shifts()->currentShift().isOpen);
        }

        {
            // Read before closing, as the id is needed afterwards to show that the report is for
            // this shift.
            const int shiftId = w.shifts()->currentShift().shiftId;
            ModalScript script;
            QString labelWhenReportOpened;
            ZReportData shown;
            bool chooserEnabled = true;
            script.handleDialog<CloseShiftDialog>([](CloseShiftDialog* d) {
                d->findChild<QDoubleSpinBox*>(QStringLiteral("closingFloat"))->setValue(812.5);
                d->accept();
            });
            // The report dialog can be inspected only while it is open, so its state is copied out
            // here and compared once onCloseShift has returned. Rejecting it lets that call
            // return.
            script.handleDialog<ZReportDialog>([&](ZReportDialog* z) {
                labelWhenReportOpened = shiftLabel->text();
                shown = z->currentReport();
                chooserEnabled = child<QComboBox>(z, "zreportShift")->isEnabled()
                    && child<QDateEdit>(z, "zreportDate")->isEnabled();
                z->reject();
            });
            w.onCloseShift();
            QVERIFY(script.allAnswered());
            QCOMPARE(script.unexpectedCount(), 0);
            QVERIFY(!w.shifts()->currentShift().isOpen);
            // The status bar was already updated when the report appeared, not after it was
            // dismissed.
            QCOMPARE(labelWhenReportOpened, QStringLiteral("No shift open"));
            QCOMPARE(shown.shiftId, shiftId);
            QCOMPARE(shown.cashierName, QStringLiteral("Dee"));
            QCOMPARE(shown.openingFloat, 80000);
            QCOMPARE(shown.closingFloat, 81250);
            // No sales were made, so expected cash is the float alone: 812.50 counted - 800.00 =
            // 12.50 over, or 1250 cents.
            QCOMPARE(shown.variance, 1250);
            // True only when both the date and the shift can be changed, which is the manager's
            // case.
            QCOMPARE(chooserEnabled, mayChooseOthers);
        }

        ModalScript none;
        none.answerMessage(QMessageBox::Ok);
        w.onCloseShift();
        // With nothing to close, one message appears and no close dialog.
        QCOMPARE(none.seen.size(), 1);
        QCOMPARE(none.seen[0].text, QStringLiteral("There is no open shift."));
    }
};

// Q_OBJECT is used in a .cpp here, so the generated moc code has to be included after the class
// for the slots to be found.
QUORVANE_TEST_MAIN(TestZReportDialog)
#include "tst_zreportdialog.moc"
