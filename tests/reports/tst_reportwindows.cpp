/*
 * Opens the reports dialog, the analytics dashboard and the till's report entries on a freshly
 * seeded three-day database and checks what their widgets show, export and log. A test finds a
 * widget by its object name, sets it or clicks it, then compares the texts, the files written or
 * the activity log. Where a click or launcher opens a modal dialog, the answers are queued in a
 * script first, because the dialog appears during that very call. Database, theme, money format
 * and signed-in user are set up again before each test, so no test leans on the one before.
 */
#include "access/accountfixture.h"
#include "app/tillfixture.h"
#include "access/modalscript.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "app/mainwindow.h"
#include "app/statusbarpanel.h"
#include "reports/analyticsdashboard.h"
#include "reports/reportsdialog.h"
#include "reporttools.h"
#include "support/csvreader.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"
#include "threedayfixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

using TillFixture::signIn;

namespace {

// Looks through the whole widget tree below w and gives null when no child has both that type and
// that name. The tests use the result straight away, so an object name changed in a window has to
// change here too.
template<class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Asks the view's own model, so the row counts in the order currently shown and a test can read
// the result of a sort.
QString cell(QTableView* view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

// A file that cannot be opened reads as an empty string, so a missing export fails in the caller's
// comparison of rows.
QString textOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Matches the action text exactly and counts over all users.
int logRows(const QString& action)
{
    return TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = ?"), {action}).toInt();
}

} // namespace

class TestReportWindows : public QObject
{
    Q_OBJECT

private:
    // Replaced for each test. The windows are locals of the tests and work on this database, so
    // they are gone before cleanup drops it.
    std::unique_ptr<TestDatabase> t;

private slots:
    // Settings, theme and money format belong to the whole process and would carry over from an
    // earlier test, so they are put back before the database is made. A failed check here keeps
    // the test itself from running.
    void init()
    {
        TestEnv::clearSettings();
        ThemeManager::instance()->setTheme(AppTheme::Light);
        applyMoneyFormat(BusinessSettings{});
        t = std::make_unique<TestDatabase>(true, false);
        QVERIFY(ThreeDays::seed(t->db().connection()));
        // User name and password both derive from the role, which is why a test can later sign in
        // by naming a role alone.
        for (const char* role : {"Manager", "Viewer", "Cashier"}) {
            const QString r = QString::fromLatin1(role);
            QVERIFY(AccountFixture::insert({TillFixture::usernameOf(r), TillFixture::passwordOf(r), r}) > 0);
        }
        // Most tests here run with the Manager's rights; those about refusals sign in again as
        // Viewer or Cashier.
        QVERIFY(signIn(QStringLiteral("Manager")));
    }

    // The user manager outlives the database, so the user is logged out while the database still
    // exists.
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    void reportsDialogTypesAndPeriod()
    {
        ReportsDialog dialog(t->db());
        QComboBox* type = child<QComboBox>(&dialog, "reportType");
        QDateEdit* from = child<QDateEdit>(&dialog, "reportFrom");
        QDateEdit* to = child<QDateEdit>(&dialog, "reportTo");
        QCOMPARE(from->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(dialog.shownReport().rows.size(), 0); // nothing runs before Generate
        from->setDate(ThreeDays::first);
        to->setDate(ThreeDays::last);
        // Types are chosen by their place in the list, so reordering the list changes what these
        // tests run. This one takes no period: both date fields go grey but keep their dates for
        // the next type that uses them.
        type->setCurrentIndex(6);
        QVERIFY(!from->isEnabled() && !to->isEnabled());
        QCOMPARE(from->date(), ThreeDays::first);
        type->setCurrentIndex(2);
        QVERIFY(from->isEnabled() && to->isEnabled());
        // The table is read right after the click with no waiting, so Generate has to fill it
        // before the click returns.
        child<QPushButton>(&dialog, "reportGenerate")->click();
        QTableView* view = child<QTableView>(&dialog, "reportTable");
        QCOMPARE(view->model()->rowCount(), 3);
        // The table gives bare amounts, 570.00 for cash, while the banner carries the currency
        // symbol and the total over the three methods, KSh 990.00.
        QCOMPARE(cell(view, 0, 0), QStringLiteral("Cash"));
        QCOMPARE(cell(view, 0, 1), QStringLiteral("570.00"));
        QLabel* banner = child<QLabel>(&dialog, "reportBanner");
        // As plain text the banner shows its characters literally, and nothing in it can be taken
        // for markup.
        QCOMPARE(banner->textFormat(), Qt::PlainText);
        QVERIFY(banner->text().startsWith(QStringLiteral("Total Across All Payment Methods: KSh 990.00")));
        // Choosing another type keeps the table until Generate.
        type->setCurrentIndex(0);
        QCOMPARE(view->model()->rowCount(), 3);
    }

    void reportsDialogExports()
    {
        ReportsDialog dialog(t->db());
        child<QDateEdit>(&dialog, "reportFrom")->setDate(ThreeDays::first);
        child<QDateEdit>(&dialog, "reportTo")->setDate(ThreeDays::last);
        child<QComboBox>(&dialog, "reportType")->setCurrentIndex(5);
        child<QPushButton>(&dialog, "reportGenerate")->click();
        // The heading stays the report generated, whatever is chosen later.
        child<QComboBox>(&dialog, "reportType")->setCurrentIndex(1);
        const QString folder = TestEnv::newFolder(QStringLiteral("exports"));

        // Answers are used in the order queued: save dialog and message for the CSV, then the same
        // pair for the PDF. They must be in place before the first click, as the click opens the
        // dialogs.
        ModalScript script;
        ReportTools::answerSave(script, folder + QStringLiteral("/pl.csv"));
        script.answerMessage(QMessageBox::Ok);
        ReportTools::answerSave(script, folder + QStringLiteral("/pl.pdf"));
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&dialog, "reportCsv")->click();
        child<QPushButton>(&dialog, "reportPdf")->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 30000);
        // Entries 0 and 2 are the save dialogs, so the two success messages stand at 1 and 3.
        QCOMPARE(script.seen.at(1).text, QStringLiteral("Report exported to CSV successfully!"));
        QCOMPARE(script.seen.at(3).text, QStringLiteral("Report exported to PDF successfully!"));
        const QList<QStringList> rows = readCsv(textOf(folder + QStringLiteral("/pl.csv")));
        // One heading row and three days. On the last day nothing was sold and 30.00 was spent, so
        // its final column is 0.00 - 30.00 = -30.00.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(3), QStringList({"2026-04-03", "0.00", "0.00", "0.00", "0.00", "30.00", "-30.00"}));
        const QString pdf = ReportTools::pdfText(folder + QStringLiteral("/pl.pdf"));
        // The list stood at another type when the PDF was made, so this heading can only come from
        // the report generated.
        QVERIFY2(pdf.contains(QStringLiteral("Profit & Loss")), qPrintable(pdf));
        QVERIFY2(pdf.contains(QStringLiteral("Net Profit: KSh 0.00")), qPrintable(pdf));
    }

    void exportsAskExportReports_data()
    {
        QTest::addColumn<QString>("button");
        // The start of the button's name picks the window in the test: names beginning with
        // "report" belong to the reports dialog, the other to the dashboard.
        QTest::newRow("reports csv") << QStringLiteral("reportCsv");
        QTest::newRow("reports pdf") << QStringLiteral("reportPdf");
        QTest::newRow("analytics csv") << QStringLiteral("analyticsExport");
    }

    // A Viewer can open both windows; the right is asked when an export button is clicked.
    void exportsAskExportReports()
    {
        QFETCH(QString, button);
        QVERIFY(signIn(QStringLiteral("Viewer")));
        std::unique_ptr<QDialog> window;
        if (button.startsWith(QLatin1String("report")))
            window = std::make_unique<ReportsDialog>(t->db());
        else
            window = std::make_unique<AnalyticsDashboard>(t->db());
        ModalScript script;
        script.answerMessage(QMessageBox::Ok);
        window->findChild<QPushButton*>(button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        // A single dialog means that the refusal came before any save dialog was offered.
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
    }

    void dashboardFiguresAndSorting()
    {
        AnalyticsDashboard dashboard(t->db());
        QCOMPARE(child<QComboBox>(&dashboard, "quickRange")->currentText(), QStringLiteral("Last 7 Days"));
        // Opening the dashboard already loads the default range once, and the later counts build
        // on this number.
        const int loads = dashboard.loadCount();
        QCOMPARE(loads, 1);
        // Typing a date runs the queries once, after the edits settle.
        QDateEdit* from = child<QDateEdit>(&dashboard, "analyticsFrom");
        QDateEdit* to = child<QDateEdit>(&dashboard, "analyticsTo");
        // The four changes come without the event loop running between them, so no delayed load
        // can start part way. The count then goes from 1 to 2, where a load per change would take
        // it to 5.
        from->setDate(QDate(2026, 4, 2));
        from->setDate(ThreeDays::first);
        to->setDate(QDate(2026, 4, 2));
        to->setDate(ThreeDays::last);
        // Checked before any waiting: the range switches to Custom with the edit itself, not with
        // the later load.
        QCOMPARE(child<QComboBox>(&dashboard, "quickRange")->currentText(), QStringLiteral("Custom"));
        QTRY_COMPARE_WITH_TIMEOUT(dashboard.loadCount(), loads + 1, 20000);
        // The period takes in both end days whole, from midnight on the first to 23:59:59 on the
        // last.
        QCOMPARE(dashboard.period().start, QDateTime(ThreeDays::first, QTime(0, 0)));
        QCOMPARE(dashboard.period().end, QDateTime(ThreeDays::last, QTime(23, 59, 59)));

        // The figures hang together: sales of 990.00 over 5 transactions give the average of
        // 198.00.
        QCOMPARE(child<QLabel>(&dashboard, "metricTotalSales")->text(), QStringLiteral("KSh 990.00"));
        QCOMPARE(child<QLabel>(&dashboard, "metricGrossProfit")->text(), QStringLiteral("KSh 130.00"));
        QCOMPARE(child<QLabel>(&dashboard, "metricMargin")->text(),
                 QStringLiteral("Margin after refunds, on sales ex VAT: 30.2%"));
        QCOMPARE(child<QLabel>(&dashboard, "metricTransactions")->text(), QStringLiteral("5"));
        QCOMPARE(child<QLabel>(&dashboard, "metricAverage")->text(), QStringLiteral("KSh 198.00"));
        QCOMPARE(child<QLabel>(&dashboard, "metricItems")->text(), QStringLiteral("10"));
        // Each card says which side of the refunds its figure is.
        const auto cardTitle = [&dashboard](const char* value) {
            // The value label has to be a direct child of its group box; with another widget in
            // between, the cast gives null.
            return qobject_cast<QGroupBox*>(child<QLabel>(&dashboard, value)->parentWidget())->title();
        };
        QCOMPARE(cardTitle("metricTotalSales"), QStringLiteral("Sales before refunds"));
        QCOMPARE(cardTitle("metricGrossProfit"), QStringLiteral("Gross Profit (ex VAT and discounts)"));
        QCOMPARE(cardTitle("metricTax"), QStringLiteral("Tax before refunds"));

        QTableView* top = child<QTableView>(&dashboard, "topTable");
        // The leading equals sign and the quotes are part of the product's name, and the table
        // shows them unchanged.
        QCOMPARE(cell(top, 0, 1), QStringLiteral("=Cake \"Big\""));
        // Revenue sorts as a number: 80 before 150, 180 and 600.
        top->sortByColumn(4, Qt::AscendingOrder);
        // Compared as text, "KSh 150.00" would come first and "KSh 80.00" last.
        QCOMPARE(cell(top, 0, 4), QStringLiteral("KSh 80.00"));
        QCOMPARE(cell(top, 3, 4), QStringLiteral("KSh 600.00"));
        QTableView* hourly = child<QTableView>(&dashboard, "hourlyTable");
        // Hours without sales keep their row, so the row number is the hour, and the last row
        // wraps round to midnight.
        QCOMPARE(hourly->model()->rowCount(), 24);
        QCOMPARE(cell(hourly, 23, 0), QStringLiteral("23:00 - 00:00"));
        QCOMPARE(hourly->model()->index(10, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(ThemeManager::instance()->scheme().warningBg));

        // Choosing Custom changes nothing and loads nothing.
        const int before = dashboard.loadCount();
        child<QComboBox>(&dashboard, "quickRange")->setCurrentText(QStringLiteral("Custom"));
        child<QComboBox>(&dashboard, "quickRange")->setCurrentText(QStringLiteral("Yesterday"));
        QCOMPARE(dashboard.loadCount(), before + 1);
        QCOMPARE(dashboard.period().start.date(), QDate::currentDate().addDays(-1));
        QCOMPARE(from->date(), QDate::currentDate().addDays(-1));
    }

    // The cards, the gross profit's with its longer title, leave the
    // dashboard within a 1024 x 768 screen.
    void dashboardFitsSmallScreens()
    {
        AnalyticsDashboard dashboard(t->db());
        // The minimum size hint is the least the layout can shrink to, so this holds whatever size
        // the window opens at.
        QVERIFY2(dashboard.minimumSizeHint().width() <= 1024, qPrintable(QString::number(dashboard.minimumSizeHint().width())));
        QVERIFY2(dashboard.minimumSizeHint().height() <= 768, qPrintable(QString::number(dashboard.minimumSizeHint().height())));
    }

    void dashboardExport()
    {
        AnalyticsDashboard dashboard(t->db());
        const QString path = TestEnv::newFolder(QStringLiteral("analytics")) + QStringLiteral("/a.csv");
        ModalScript script;
        QString suggested;
        // The third argument receives the name the dialog proposed, to be checked once the script
        // has run.
        ReportTools::answerSave(script, path, &suggested);
        script.answerMessage(QMessageBox::Ok);
        child<QPushButton>(&dashboard, "analyticsExport")->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 20000);
        // Only the end is compared, since a folder may stand before the name; on 2 April 2026 it
        // would be Analytics_20260402.csv.
        QVERIFY2(suggested.endsWith(QStringLiteral("Analytics_%1.csv")
                                        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))),
                 qPrintable(suggested));
        QCOMPARE(script.seen.last().title, QStringLiteral("Export Complete"));
        const QList<QStringList> rows = readCsv(textOf(path));
        // value() gives an empty list for a row that is not there, so a short file fails the
        // comparison instead of stopping the program.
        QCOMPARE(rows.value(0), QStringList({"Quorvane POS - Analytics Report"}));
        QCOMPARE(rows.value(4), QStringList({"KEY METRICS"}));
    }

    // The till's report entries: each opens its window and logs once it closes.
    void tillLaunchers()
    {
        // Three sales today totalling 10.00: the average is truncated to 3.33.
        QSqlDatabase db = t->db().connection();
        // Sale times are stored as UTC text in this form.
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (Money total : {300, 300, 400})
            QVERIFY(ThreeDays::sale(db, now, total, 0, 0, total, QStringLiteral("Cash")) > 0);
        MainWindow w(t->db());

        {
            ModalScript script;
            QStringList shown;
            // The labels are copied while the dialog is open, since reject() ends it and the
            // launcher may then destroy it.
            script.handleDialog<QDialog>([&](QDialog* box) {
                shown << box->windowTitle() << box->findChild<QLabel*>("dailyTransactions")->text()
                      << box->findChild<QLabel*>("dailyAverage")->text()
                      << box->findChild<QLabel*>("dailyTotalTitle")->text()
                      << box->findChild<QLabel*>("dailyTotal")->text();
                box->reject();
            });
            w.onDailyReport();
            // No waiting is needed: the launcher returns after its window has closed.
            QVERIFY(script.allAnswered());
            QCOMPARE(shown,
                     QStringList({"Daily Report", "3", "KSh 3.33", "Total sales (before refunds):", "KSh 10.00"}));
            QCOMPARE(TestSql::scalar("SELECT details FROM user_activity_log WHERE action = 'Viewed Daily Report'")
                         .toString(),
                     QStringLiteral("Sales: KSh 10.00, Transactions: 3"));
        }
        {
            ModalScript script;
            script.handleDialog<ReportsDialog>([](ReportsDialog* d) { d->reject(); });
            w.onShowReports();
            QVERIFY(script.allAnswered());
            QCOMPARE(logRows(QStringLiteral("Viewed Reports")), 1);
        }
        {
            // The status bar's Analytics button opens the dashboard.
            ModalScript script;
            script.handleDialog<AnalyticsDashboard>([](AnalyticsDashboard* d) { d->reject(); });
            QPushButton* analytics = nullptr;
            // The button is found by its caption, and the check after the loop catches a caption
            // that has changed.
            for (QPushButton* b : w.statusBar()->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Analytics"))
                    analytics = b;
            QVERIFY(analytics);
            analytics->click();
            QVERIFY(script.allAnswered());
            QCOMPARE(logRows(QStringLiteral("Viewed Analytics")), 1);
        }
    }

    void tillLaunchersAskTheirRights()
    {
        QVERIFY(signIn(QStringLiteral("Cashier")));
        MainWindow w(t->db());
        // The Z-report's menu entry asks View Reports (the cash-up after a
        // close does not).
        for (auto launcher : {&MainWindow::onDailyReport, &MainWindow::onShowReports, &MainWindow::onShowAnalytics,
                              &MainWindow::onZReport}) {
            ModalScript script;
            script.answerMessage(QMessageBox::Ok);
            (w.*launcher)();
            QVERIFY(script.allAnswered());
            // One dialog means that the refusal was not followed by the report window.
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.seen[0].title, QStringLiteral("Access Denied"));
        }
        // Counts cannot be negative, so a sum of 0 shows that none of these three actions was
        // logged for a refused user.
        QCOMPARE(logRows(QStringLiteral("Viewed Reports")) + logRows(QStringLiteral("Viewed Analytics"))
                     + logRows(QStringLiteral("Viewed Daily Report")),
                 0);
    }
};

// The test class is defined in this source file, so its moc output has to be included after it.
QUORVANE_TEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
