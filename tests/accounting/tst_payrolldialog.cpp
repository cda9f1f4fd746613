/*
 * Drives the payroll window and the statutory rates form as a user would, on a fresh database for
 * each test, and checks both what they show and what gets stored. A modal dialog blocks its
 * caller, so a test queues its reaction with onNextDialog() before the call that opens one, while
 * a MessageBoxWatcher answers message boxes and records their titles and texts. The rates form's
 * update check talks to a local scripted HTTP server. Amounts are whole cents, so 5000000 is
 * 50000.00.
 */
#include "access/installationsettings.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "accounting/payrolldialog.h"
#include "accounting/statutoryratesform.h"
#include "ledgerfixture.h"
#include "roles.h"
#include "support/messageboxwatcher.h"
#include "support/scriptedhttpserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Runs `act` on the next modal dialog (not a message box) that opens.
void onNextDialog(QObject* context, const std::function<void(QDialog*)>& act)
{
    // A modal dialog runs its own event loop inside the call that opens it, so code after that
    // call can't reach it. The timer keeps firing in that inner loop, which is why this must be
    // called before the dialog is opened.
    auto* timer = new QTimer(context);
    timer->setInterval(10);
    // `act` is copied into the lambda because the caller's function object may be gone by the time
    // a dialog appears.
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QMessageBox*>(dialog))
            return;
        // Without the stop, a form that stays open after `act`, as it does when its input is
        // refused, would get `act` again at the next tick.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Finds a spin box through the label whose buddy it is, so tests name a field by the text the user
// reads. The text must match exactly, colon and percentage included; with no such label, or a
// buddy of another type, the result is null.
QDoubleSpinBox* spinAt(QWidget* form, const QString& label)
{
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->text() == label && l->buddy())
            return qobject_cast<QDoubleSpinBox*>(l->buddy());
    return nullptr;
}

// With `cap` at 10800000 the figures equal the defaults of PayrollRates apart from PAYE rate 4,
// which is 0.3 here against 0.325. formOffersTheFeedsFigures() relies on that single difference.
QByteArray offerBody(const QString& date, qint64 cap)
{
    const QJsonObject rates{{"payeBand1Cents", 2400000},  {"payeBand2Cents", 3233300},  {"payeBand3Cents", 50000000},
                            {"payeBand4Cents", 80000000}, {"personalReliefCents", 240000}, {"nssfCapCents", cap},
                            {"shifMinCents", 30000},      {"payeRate1", 0.10},          {"payeRate2", 0.25},
                            {"payeRate3", 0.30},          {"payeRate4", 0.3},           {"payeTopRate", 0.35},
                            {"nssfRate", 0.06},           {"shifRate", 0.0275},         {"housingRate", 0.015}};
    return QJsonDocument(QJsonObject{{"rates", rates}, {"effectiveDate", date}, {"note", "Feed note"}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestPayrollDialog : public QObject
{
    Q_OBJECT

private:
    // Declared before `payroll` so that the database outlives it: members are destroyed in reverse
    // order, and cleanup() keeps to the same order.
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<Payroll> payroll;

    int hire(const QString& name, Money gross)
    {
        Employee e;
        e.name = name;
        e.grossSalary = gross;
        return payroll->addEmployee(e);
    }

private slots:
    void init()
    {
        TestEnv::clearSettings();
        t = std::make_unique<TestDatabase>(true, true);
        applyMoneyFormat(BusinessSettings{});
        payroll = std::make_unique<Payroll>();
        QVERIFY(payroll->initSchema());
        QVERIFY(signInAs(QStringLiteral("Admin")));
    }

    void cleanup()
    {
        UserManager::instance()->logout();
        payroll.reset();
        t.reset();
    }

    // The salaries reach different limits. Brian's SHIF, 2.75% of 1000000, would be 27500, so the
    // 30000 minimum applies, and his tax of 89500 is below the relief of 240000, so he pays none.
    // Chebet is above the NSSF cap, so 6% is taken of 10800000 only, giving 648000.
    void runsAndShowsAMonth()
    {
        hire(QStringLiteral("Amina"), 5000000);
        hire(QStringLiteral("Brian"), 1000000);
        hire(QStringLiteral("Chebet"), 12000000);
        PayrollDialog d(payroll.get());
        QCOMPARE(d.employeeTable()->rowCount(), 3);
        QCOMPARE(d.employeeTable()->item(0, 3)->text(), formatMoney(5000000));
        QCOMPARE(d.captionLabel()->text(), ratesCaption(PayrollRates()));
        QVERIFY(d.totalsLabel()->text().isEmpty());

        d.periodEdit()->setText(QStringLiteral(" 2026-03 "));
        MessageBoxWatcher answers(QMessageBox::Yes);
        d.runPayroll();
        QCOMPARE(answers.titles, QStringList({QStringLiteral("Run Payroll"), QStringLiteral("Payroll Posted")}));
        QCOMPARE(answers.texts[1], QStringLiteral("Payroll for 2026-03 was computed and posted to the ledger."));
        QCOMPARE(d.payslipTable()->rowCount(), 3);
        // Chebet's PAYE: 12000000 less NSSF 648000, SHIF 330000 and housing 180000 leaves 10842000
        // taxable. That is 10% of 2400000, 25% of the next 833300 and 30% of the remaining
        // 7608700, together 2730935, and the relief of 240000 brings it to 2490935.
        QCOMPARE(d.payslipTable()->item(2, 5)->text(), formatMoney(2490935));
        // The totals must balance: 18000000 - 1008000 - 497500 - 270000 - 3075520 = 13148980.
        QCOMPARE(d.totalsLabel()->text(),
                 QStringLiteral("Gross %1   NSSF %2   SHIF %3   Housing %4   PAYE %5   Net %6")
                     .arg(formatMoney(18000000), formatMoney(1008000), formatMoney(497500), formatMoney(270000),
                          formatMoney(3075520), formatMoney(13148980)));
        QCOMPARE(LedgerFixture::activityRows(QStringLiteral("Payroll Run")), 1);

        // The same month again asks first; No pays nobody twice.
        answers.setAnswer(QMessageBox::No);
        d.runPayroll();
        QCOMPARE(answers.titles.last(), QStringLiteral("Period Already Paid"));
        QCOMPARE(payroll->runsForPeriod(QStringLiteral("2026-03")), 1);
    }

    // The first three periods fail the format check, which wants a real month written with two
    // digits. The last is well formed and gets as far as the run itself, which fails because
    // init() hires nobody.
    void refusesBadPeriodsAndEmptyRuns_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("title");
        QTest::newRow("month 13") << "2026-13" << "Invalid Period";
        QTest::newRow("one digit") << "2026-3" << "Invalid Period";
        QTest::newRow("month name") << "March" << "Invalid Period";
        QTest::newRow("nobody to pay") << "2026-04" << "Payroll Failed";
    }

    void refusesBadPeriodsAndEmptyRuns()
    {
        QFETCH(QString, period);
        QFETCH(QString, title);
        PayrollDialog d(payroll.get());
        d.periodEdit()->setText(period);
        MessageBoxWatcher answers(QMessageBox::Yes);
        d.runPayroll();
        QCOMPARE(answers.titles.last(), title);
        if (title == QLatin1String("Payroll Failed"))
            QCOMPARE(answers.texts.last(), QStringLiteral("No active employees to pay."));
        QCOMPARE(payroll->payRuns().size(), 0);
    }

    void addsEditsAndDeactivates()
    {
        PayrollDialog d(payroll.get());
        MessageBoxWatcher answers(QMessageBox::Yes);
        onNextDialog(this, [](QDialog* form) {
            // findChildren() also returns the line edits inside spin boxes, so these positions
            // depend on how the form is built, and a field added or moved there can shift them.
            auto edits = form->findChildren<QLineEdit*>();
            edits[0]->setText(QStringLiteral("  Wanjiru  "));
            edits[2]->setText(QStringLiteral("A001"));
            form->findChild<QDoubleSpinBox*>()->setValue(1234.56);
            form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        d.addEmployee();
        QCOMPARE(payroll->employees(true).size(), 1);
        QCOMPARE(payroll->employees(true).first().name, QStringLiteral("Wanjiru"));
        QCOMPARE(payroll->employees(true).first().grossSalary, Money(123456));
        QCOMPARE(LedgerFixture::activityRows(QStringLiteral("Employee Added")), 1);

        // An empty name is refused and nothing is added.
        onNextDialog(this, [](QDialog* form) {
            // The refused form stays open, and addEmployee() would go on waiting for it. click()
            // returns once the message box is answered, and the delayed reject() then closes the
            // form.
            form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QTimer::singleShot(50, form, &QDialog::reject);
        });
        d.addEmployee();
        QVERIFY(answers.titles.contains(QStringLiteral("Name Required")));
        QCOMPARE(payroll->employees(false).size(), 1);

        d.employeeTable()->setCurrentCell(0, 0);
        onNextDialog(this, [](QDialog* form) {
            form->findChild<QDoubleSpinBox*>()->setValue(2000.00);
            form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        d.editEmployee();
        QCOMPARE(payroll->employees(true).first().grossSalary, Money(200000));

        d.employeeTable()->setCurrentCell(0, 0);
        d.removeEmployee();
        QCOMPARE(answers.titles.last(), QStringLiteral("Deactivate Employee"));
        // Deactivating takes the employee out of the table but keeps the record: employees(true)
        // returns the active ones, employees(false) the inactive ones as well.
        QCOMPARE(d.employeeTable()->rowCount(), 0);
        QCOMPARE(payroll->employees(false).size(), 1);
    }

    void failedWritesShowTheReason()
    {
        hire(QStringLiteral("Amina"), 100);
        PayrollDialog d(payroll.get());
        // Uses the default database connection. The trigger aborts each UPDATE of the table with
        // its own text, so the deactivation, which is an update and not a delete, fails inside the
        // database after the user has confirmed it.
        QSqlQuery lock;
        QVERIFY(lock.exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON employees "
                                         "BEGIN SELECT RAISE(ABORT, 'employees are frozen'); END")));
        MessageBoxWatcher answers(QMessageBox::Yes);
        d.employeeTable()->setCurrentCell(0, 0);
        d.removeEmployee();
        QCOMPARE(answers.titles.last(), QStringLiteral("Error"));
        QVERIFY(answers.texts.last().contains(QStringLiteral("employees are frozen")));
        QCOMPARE(payroll->employees(true).size(), 1);
    }

    void viewOnlyRoleChangesNothing()
    {
        hire(QStringLiteral("Amina"), 5000000);
        // Paid while the Admin from init() is signed in. The role changes before the dialog is
        // built, so its buttons are set up for the Accountant.
        QVERIFY(payroll->runPayroll(QStringLiteral("2026-02"), QDate(2026, 2, 27), true) > 0);
        QVERIFY(signInAs(QStringLiteral("Accountant")));
        PayrollDialog d(payroll.get());
        QCOMPARE(d.payslipTable()->rowCount(), 1); // the newest run is shown
        for (QPushButton* b : d.actionButtons()) {
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), QStringLiteral("Your role can view this but not change it."));
        }
        MessageBoxWatcher answers(QMessageBox::Yes);
        d.periodEdit()->setText(QStringLiteral("2026-03"));
        // Called directly, past the disabled buttons: the methods check the role for themselves
        // and stop at the denial, so no form opens to block the test.
        d.runPayroll();
        d.addEmployee();
        QCOMPARE(answers.titles, QStringList({QStringLiteral("Access Denied"), QStringLiteral("Access Denied")}));
        QCOMPARE(payroll->payRuns().size(), 1);
    }

    void ratesDialogChecksBeforeSaving()
    {
        MessageBoxWatcher answers;
        onNextDialog(this, [](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Statutory Rates (Finance Act)"));
            auto* form = dialog->findChild<StatutoryRatesForm*>();
            // Band 1 ends at 24000.00 by default, so an equal band 2 is refused: the limits must
            // strictly rise. The dialog stays open after that, which lets the same callback
            // correct the figure and save again.
            spinAt(form, QStringLiteral("PAYE band 2 upper (25%):"))->setValue(24000.00);
            auto* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
            save->click(); // refused: bands must rise
            spinAt(form, QStringLiteral("PAYE band 2 upper (25%):"))->setValue(35000.00);
            save->click();
        });
        QVERIFY(PayrollDialog::editStatutoryRates(nullptr, *payroll));
        QCOMPARE(answers.titles.value(0), QStringLiteral("Rates Not Saved"));
        QCOMPARE(answers.texts.value(0), QStringLiteral("PAYE band 2 upper limit must be above band 1's."));
        QCOMPARE(payroll->rates().payeBand2, Money(3500000));
    }

    void formEditsAndHarvests()
    {
        StatutoryRatesForm form;
        PayrollRates r;
        // 0.027554 is 2.7554%, and the form keeps three decimals of the percentage, so 2.755%
        // comes back.
        r.shifRate = 0.027554;
        form.setRates(r);
        QCOMPARE(form.harvest().shifRate, 0.02755);
        QCOMPARE(form.harvest().payeRate4, 0.325); // kept, not shown
        // Half a cent goes up: 99000.005 becomes 9900001 cents.
        spinAt(&form, QStringLiteral("NSSF cap (pensionable):"))->setValue(99000.005);
        QCOMPARE(form.harvest().nssfCap, Money(9900001));
    }

    void formOffersTheFeedsFigures()
    {
        ScriptedHttpServer server;
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), server.baseUrl());
        StatutoryRatesForm form;
        form.setRates(PayrollRates());
        // One spy serves all five checks below, because wait() looks for a new signal and not for
        // one already recorded.
        QSignalSpy done(form.client(), &RatesFeed::Client::finished);
        QCOMPARE(form.bandLabel(3)->text(), QStringLiteral("PAYE band 4 upper (32.5%):"));

        // Newer, with one figure that differs: asked, answered No.
        server.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::json(200, offerBody("2027-02-01", 10800000)));
        MessageBoxWatcher answers(QMessageBox::No);
        form.checkForUpdatedRates();
        // The event loop hasn't run since the check began, so the button and the status must
        // change at once, not when the reply arrives.
        QVERIFY(!form.updateButton()->isEnabled());
        QCOMPARE(form.statusLabel()->text(), QStringLiteral("Checking..."));
        QVERIFY(done.wait(30000));
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Updated statutory rates")});
        QCOMPARE(answers.texts[0],
                 QStringLiteral("Rates effective 2027-02-01 are available.\n\nWhat would change:\n  PAYE rate, band 4: "
                                "32.5% -> 30%\n\nThey are put into this form only. Nothing changes until you press Save."));
        QCOMPARE(form.statusLabel()->text(), QStringLiteral("Kept your current rates."));
        QCOMPARE(form.harvest(), PayrollRates());
        QVERIFY(form.updateButton()->isEnabled());

        // Yes puts the offer into the form, band rates included.
        answers.setAnswer(QMessageBox::Yes);
        form.checkForUpdatedRates();
        QVERIFY(done.wait(30000));
        QCOMPARE(form.statusLabel()->text(), QStringLiteral("Rates effective 2027-02-01 loaded. Press Save to use them."));
        QCOMPARE(form.harvest().payeRate4, 0.3);
        QCOMPARE(form.harvest().ratesNote, QStringLiteral("Feed note"));
        // The band rows name the rates now in force.
        QCOMPARE(form.bandLabel(0)->text(), QStringLiteral("PAYE band 1 upper (10%):"));
        QCOMPARE(form.bandLabel(3)->text(), QStringLiteral("PAYE band 4 upper (30%):"));
        QVERIFY(spinAt(&form, QStringLiteral("PAYE band 4 upper (30%):")));

        // The same table again is current.
        form.checkForUpdatedRates();
        // The offer is compared with the date in the form, which the Yes above has already moved
        // to 2027-02-01, although nothing has been saved.
        QVERIFY(done.wait(30000));
        QCOMPARE(form.statusLabel()->text(), QStringLiteral("Your rates are current (effective 2027-02-01)."));

        // Same figures, later date: the "no figure differs" question.
        server.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::json(200, offerBody("2028-02-01", 10800000)));
        // The form now holds rate 4 as 0.3, the same as this offer, so only the date is newer.
        answers.setAnswer(QMessageBox::No);
        form.checkForUpdatedRates();
        QVERIFY(done.wait(30000));
        QVERIFY(answers.texts.last().contains(
            QStringLiteral("No figure differs from yours; only the date and source note would be updated.")));

        server.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::json(401, "{}"));
        form.checkForUpdatedRates();
        QVERIFY(done.wait(30000));
        QCOMPARE(form.statusLabel()->text(), QStringLiteral("The vendor service answered with an error (401)."));
        // A failed check has to give the button back too, or the user couldn't try again.
        QVERIFY(form.updateButton()->isEnabled());
    }
};

QUORVANE_TEST_MAIN(TestPayrollDialog)
#include "tst_payrolldialog.moc"
