/*
 * Drives the windows for opening and closing a shift through their real widgets: keys, clicks,
 * paste and focus changes, then the values the dialogs hand back. Each test starts with a new
 * database holding one cash sale, against which the closing form works out its expected cash. The
 * money format is state of the whole process, so tests set it before they build a dialog and
 * cleanup puts it back. One test needs a real display: it starts an Xvfb server and runs this same
 * program again with --close-shift-rows, which prints label heights for the parent to compare.
 */
#include "selling/shiftdialogs.h"

#include "access/moneyformat.h"
#include "app/appstyle.h"
#include "access/settingsmanager.h"
#include "app/moneyspinbox.h"
#include "data/localdays.h"
#include "data/salerepository.h"
#include "reports/zdayfixture.h"
#include "reports/zreport.h"
#include "support/testdatabase.h"
#include "selling/shiftsummaryrows.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cstdio>

namespace {

// An open shift as the Shifts table holds it (local ISO times), read
// back through a manager.
ShiftRecord storedOpenShift(QSqlDatabase db, ShiftManager& shifts, const QDateTime& opened, double openingFloat)
{
    // A failed insert gives back a default record; the test that uses this checks isOpen before it
    // goes on.
    if (!ZDay::run(db,
                   QStringLiteral("INSERT INTO Shifts (CashierName, OpeningFloat, OpenedAt, IsOpen) VALUES (?, ?, ?, 1)"),
                   {QStringLiteral("Amina"), openingFloat, opened.toString(Qt::ISODate)}))
        return {};
    // The manager has to load after the insert, since the row was written past it.
    shifts.loadActiveShift();
    return shifts.currentShift();
}

// A fixed shift built in memory, with no row in Shifts. Opening float 2000 and cash sales of
// 1730.5 make the 3,730.50 of expected cash that the tests look for. Only the discounts vary, as
// they decide whether the summary has a discount row.
ShiftRecord openShift(double discounts)
{
    ShiftRecord shift;
    shift.shiftId = 3;
    shift.cashierName = QStringLiteral("Amina");
    shift.openingFloat = 2000;
    shift.totalSales = 1730.5;
    shift.cashSales = 1730.5;
    shift.totalDiscounts = discounts;
    shift.transactionCount = 2;
    shift.openedAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5));
    shift.isOpen = true;
    return shift;
}

// Sets the money format for the whole process, not for one dialog, so it is called before the
// dialog that should show it is built.
void useFormat(int decimals, const QString& numberFormat)
{
    BusinessSettings settings;
    settings.currencyDecimals = decimals;
    settings.numberFormat = numberFormat;
    applyMoneyFormat(settings);
}

} // namespace

// Holds one database, one connection and one shift manager for each test. The _data slots feed the
// test of the same name, which runs once per row with init and cleanup around each run.
class TestShiftDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Works on the same connection as db, so it must go before the database does.
    std::unique_ptr<ShiftManager> shifts;
    QSqlDatabase db;

private slots:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        db = t->db().connection();
        shifts = std::make_unique<ShiftManager>(db);
        // The drawer cash of the summary's shift: one cash sale of 1,730.50.
        const QDate opened = openShift(0).openedAt.date();
        // Stamped 15:00 on the day the shift opened, after its 14:05 start, so it counts towards
        // the shift. The amount is in cents: 173050 is the 1730.5 of openShift.
        QVERIFY(ZDay::sale(db, ZDay::utc(opened, {15, 0}), 173050, QStringLiteral("Cash"), {}) > 0);
    }
    void cleanup()
    {
        // Undoes whatever format the test chose, or the next one would start with it.
        useFormat(2, QStringLiteral("plain"));
        // Released in this order because the manager and db both hold the connection, and Qt wants
        // no copies of it left when a connection is removed.
        shifts.reset();
        db = QSqlDatabase();
        t.reset();
    }

    // The name comes back without its outer spaces, and a blank one is accepted as empty. No typed
    // float counts as 0. The 130000 row needs a raised limit, as a QDoubleSpinBox stops at 99.99
    // by default.
    void openForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("floatText");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("openingFloat");
        QTest::newRow("name and float") << "  Amina Njeri " << "2000.5" << "Amina Njeri" << 2000.5;
        QTest::newRow("only spaces, no float") << "   " << "" << "" << 0.0;
        QTest::newRow("a busy drawer's float") << "Amina" << "130000" << "Amina" << 130000.0;
    }
    // Fills the form by keyboard, presses its main button and reads the result from the dialog's
    // getters.
    void openForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, floatText);
        QFETCH(QString, name);
        QFETCH(double, openingFloat);
        OpenShiftDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open Shift"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>("cashierName"), typed);
        auto* amount = dialog.findChild<QDoubleSpinBox*>("openingFloat");
        // Selects the starting text so that the typed float replaces it instead of being inserted
        // into it.
        amount->selectAll();
        QTest::keyClicks(amount, floatText);
        QTest::mouseClick(dialog.findChild<QPushButton*>("primaryButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.cashierName(), name);
        QCOMPARE(dialog.openingFloat(), openingFloat);
    }

    // The two cases differ by a single row. Discounts of 0 leave the row out, and 0.01, the
    // smallest amount, is enough to show it with a minus sign. Expected cash is 3,730.50 in both,
    // since a discount given does not move the drawer.
    void summary_data()
    {
        QTest::addColumn<double>("discounts");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no discounts")
            << 0.0
            << QStringList{"Opened At: 1 Mar 2026, 02:05 PM", "Transactions: 2", "Total Sales: KSh 1,730.50",
                           "Opening Float: KSh 2,000.00", "Cash Sales: KSh 1,730.50", "Expected Cash: KSh 3,730.50"};
        QTest::newRow("a cent of discount")
            << 0.01
            << QStringList{"Opened At: 1 Mar 2026, 02:05 PM", "Transactions: 2", "Total Sales: KSh 1,730.50",
                           "Discounts Given: -KSh 0.01", "Opening Float: KSh 2,000.00", "Cash Sales: KSh 1,730.50", "Expected Cash: KSh 3,730.50"};
    }
    // Compares the complete list, so a missing, extra or misplaced row fails as well as a wrong
    // text.
    void summary()
    {
        QFETCH(double, discounts);
        QFETCH(QStringList, rows);
        useFormat(2, QStringLiteral("us"));
        CloseShiftDialog dialog(db, openShift(discounts), QStringLiteral("KSh"));
        QCOMPARE(summaryRows(dialog), rows);
        QCOMPARE(dialog.findChild<QGroupBox*>("summary")->title(), QStringLiteral("Shift Summary — Amina"));
    }

    // The expected 3,730.50 has no cents to show here and rounds up to 3,731. The count field must
    // show whole units in the same style.
    void wholeUnitsAtZeroDecimals()
    {
        useFormat(0, QStringLiteral("us"));
        CloseShiftDialog dialog(db, openShift(0), QStringLiteral("KSh"));
        QCOMPARE(summaryRows(dialog).last(), QStringLiteral("Expected Cash: KSh 3,731"));
        auto* counted = dialog.findChild<QDoubleSpinBox*>("closingFloat");
        counted->setValue(3731.0);
        QCOMPARE(counted->text(), QStringLiteral("KSh 3,731"));
    }

    // The float and the count read as the expected cash beside them does,
    // in the shop's grouping, and take a grouped amount typed in.
    void floatAndCountFollowTheNumberFormat()
    {
        useFormat(2, QStringLiteral("us"));
        OpenShiftDialog open;
        auto* opening = open.findChild<QDoubleSpinBox*>("openingFloat");
        opening->setValue(1500.0);
        QCOMPARE(opening->text(), QStringLiteral("KSh 1,500.00"));
        CloseShiftDialog close(db, openShift(0), QStringLiteral("KSh"));
        // Shown and exposed first, because the steps below depend on focus moving between its
        // fields.
        close.show();
        QVERIFY(QTest::qWaitForWindowExposed(&close));
        auto* counted = close.findChild<QDoubleSpinBox*>("closingFloat");
        counted->setFocus();
        counted->selectAll();
        // The comma is the grouping mark in this format, so this must read as 3731 and not as
        // 3.731.
        QTest::keyClicks(counted, "3,731");
        QCOMPARE(counted->value(), 3731.0);
        // Leaving the field ends the edit; only then is the typed "3,731" rewritten with currency,
        // grouping and two decimals.
        close.findChild<QPlainTextEdit*>("notes")->setFocus();
        QCOMPARE(counted->text(), QStringLiteral("KSh 3,731.00"));
        // The count does not touch the expected cash beside it, so the half unit of difference
        // stays visible.
        QCOMPARE(summaryRows(close).last(), QStringLiteral("Expected Cash: KSh 3,730.50"));
    }

    // The float and the count show the largest amount they take whole, in
    // the shop's grouping, beside the label.
    void amountFieldsShowTheirWidestAmount_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("theme");
        const std::pair<const char*, AppTheme> themes[] = {
            {"Light", AppTheme::Light}, {"Dark", AppTheme::Dark}, {"Classic", AppTheme::Classic}, {"Silver", AppTheme::Silver}};
        // Two rows for each of the four themes, eight in all. The theme travels as an int and is
        // cast back in the test.
        for (const auto& [name, theme] : themes) {
            QTest::addRow("opening float, %s", name) << false << int(theme);
            QTest::addRow("counted cash, %s", name) << true << int(theme);
        }
    }
    void amountFieldsShowTheirWidestAmount()
    {
        QFETCH(bool, closing);
        QFETCH(int, theme);
        // The style sheet belongs to the application, and its paddings and fonts decide how much
        // room the text gets.
        qApp->setStyleSheet(appStylesheet(static_cast<AppTheme>(theme)));
        // Clears the style sheet on every way out, including the early return of a failed check,
        // so later tests are not styled by this one.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        useFormat(2, QStringLiteral("us"));
        OpenShiftDialog open;
        CloseShiftDialog close(db, openShift(0), QStringLiteral("KSh"));
        // Both dialogs are built, but only the one under test is shown and measured.
        QDialog& dialog = closing ? static_cast<QDialog&>(close) : static_cast<QDialog&>(open);
        auto* field = dialog.findChild<QDoubleSpinBox*>(closing ? "closingFloat" : "openingFloat");
        field->setValue(field->maximum());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* edit = field->findChild<QLineEdit*>();
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("KSh 9,999,999.99"));
        // Measures the text with the edit's own font, so the comparison holds for whatever font
        // the theme sets. It must be narrower than the edit, not just equal.
        const int textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
        QVERIFY2(textWidth < edit->width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px").arg(textWidth).arg(edit->width())));
    }

    // Each row of the summary is as tall as its text on a real display of
    // the sizes shops use, with the program's fonts and style sheet.
    void summaryRowsShowTheirWholeText_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("1366x768") << "1366x768";
        QTest::newRow("1024x768") << "1024x768";
    }
    void summaryRowsShowTheirWholeText()
    {
        QFETCH(QString, screen);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Without Xvfb there is no display to measure on, so the test is skipped rather than
        // failed.
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup.sh installs it)");
        // Looks for a free display number from 81 up. A lock file or a socket marks one as taken:
        // if :81 has either, :82 is tried next.
        int display = 81;
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
               || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
            ++display;
        QProcess server;
        // The screen argument is width, height and colour depth, such as 1366x768x24. The server
        // takes no TCP connections; the child uses the local socket.
        server.start(xvfb, {QStringLiteral(":%1").arg(display), "-screen", "0", screen + QStringLiteral("x24"),
                            "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted(5000));
        // Stops the server on every way out, including a failed check below. It gets five seconds
        // to end by itself before it is killed.
        const auto stop = qScopeGuard([&server] {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
        });
        QDeadlineTimer up(20000);
        // The server is started but may not listen yet. Its socket file appears when it does, so
        // the child waits for that, for at most 20 seconds.
        while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) && !up.hasExpired())
            QTest::qWait(50);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        // The child must draw on the X server just started, whatever platform plugin this process
        // runs with.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same program again, since a process cannot change its display once its
        // QApplication exists.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--close-shift-rows")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                         Qt::SkipEmptyParts);
        // Counted so that a child that printed no rows fails, instead of passing because there was
        // nothing to compare.
        int rows = 0;
        for (const QString& line : lines) {
            // ROW <label text>|<height>|<height its text needs>
            if (!line.startsWith(QLatin1String("ROW ")))
                continue;
            // Cuts off "ROW " and splits the rest into text, actual height and needed height. A
            // label containing "|" would give more than three parts and fail the next check.
            const QStringList parts = line.mid(4).split(QLatin1Char('|'));
            QCOMPARE(parts.size(), 3);
            ++rows;
            QVERIFY2(parts[1].toInt() >= parts[2].toInt(), qPrintable(line));
        }
        QCOMPARE(rows, 14); // 7 rows of label and value
    }

    // The open time carries its date once the shift has crossed midnight.
    void openedAtText_data()
    {
        // Only a shift opened on the given day shows the bare time. At 22:15 the evening before,
        // the date is already needed, though less than a day may have passed.
        QTest::addColumn<QDateTime>("opened");
        QTest::addColumn<QString>("text");
        const QDate today(2026, 3, 2);
        QTest::newRow("opened today") << QDateTime(today, QTime(8, 30)) << "08:30 AM";
        QTest::newRow("opened last night") << QDateTime(today.addDays(-1), QTime(22, 15)) << "1 Mar 2026, 10:15 PM";
        QTest::newRow("opened days ago") << QDateTime(QDate(2026, 2, 26), QTime(14, 5)) << "26 Feb 2026, 02:05 PM";
    }
    void openedAtText()
    {
        QFETCH(QDateTime, opened);
        QFETCH(QString, text);
        // The day is passed in rather than read from the clock, so the rows hold on whatever day
        // the test runs.
        QCOMPARE(CloseShiftDialog::openedAtText(opened, QDate(2026, 3, 2)), text);
    }

    void closeForm()
    {
        CloseShiftDialog dialog(db, openShift(0), QStringLiteral("KSh"));
        dialog.show();
        // The count starts at 0, not at the expected cash, so the cashier has to enter what is in
        // the drawer.
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("closingFloat")->value(), 0.0);
        auto* counted = dialog.findChild<QDoubleSpinBox*>("closingFloat");
        counted->selectAll();
        QTest::keyClicks(counted, "3700");
        QTest::keyClicks(dialog.findChild<QPlainTextEdit*>("notes"), "  short by 30.50 ");
        auto* close = dialog.findChild<QPushButton*>("primaryButton");
        // The button is found by the same name as in the opening form, but carries the "danger"
        // kind.
        QCOMPARE(close->property("kind").toString(), QStringLiteral("danger"));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // 3700 is 30.50 less than the expected 3,730.50, and the form still accepts it: a shortage
        // does not block the closing.
        QCOMPARE(dialog.closingFloat(), 3700.0);
        QCOMPARE(dialog.notes(), QStringLiteral("short by 30.50"));
    }

    // The form's expected cash is the cash-up's: opening float + drawer
    // cash of the sales - money paid out for refunds; a refund to store
    // credit leaves the drawer alone. Counting exactly that closes the shift
    // with a variance of 0.
    void expectedCashIsTheCashUps()
    {
        // Opened an hour ago by the real clock. The sales follow 10 and 11 minutes later and the
        // refunds at 15 and 16 minutes, so everything falls inside the shift and before now.
        const QDateTime opened = QDateTime::currentDateTime().addSecs(-3600);
        const ShiftRecord shift = storedOpenShift(db, *shifts, opened, 1000.0);
        QVERIFY(shift.isOpen);
        const QDateTime sold = opened.addSecs(600);
        // 300.00 paid with 500.00 in cash (200.00 change), and a card sale.
        const int cashSale = ZDay::sale(db, utcStampText(sold), 30000, QStringLiteral("Cash"), {},
                                        {{QStringLiteral("Cash"), 30000}}, 0, 0, 50000, 20000);
        const int cardSale = ZDay::sale(db, utcStampText(sold.addSecs(60)), 45000, QStringLiteral("Card"), {},
                                        {{QStringLiteral("Card"), 45000}});
        QVERIFY(cashSale > 0 && cardSale > 0);
        // The sale rows are already stored by ZDay::sale; this brings the manager's own shift up
        // to date, which is the record handed to the form below.
        shifts->recordSale(shiftSaleOf(30000, 0, 50000, 20000, {{QStringLiteral("Cash"), 30000, {}}},
                                       QStringLiteral("Cash")));
        shifts->recordSale(shiftSaleOf(45000, 0, 45000, 0, {{QStringLiteral("Card"), 45000, {}}},
                                       QStringLiteral("Card")));
        // 120.45 paid back in cash; 80.00 of the card sale back as store credit.
        QVERIFY(ZDay::refund(db, cashSale, utcStampText(sold.addSecs(300)), 12045));
        QVERIFY(ZDay::refund(db, cardSale, utcStampText(sold.addSecs(360)), 8000, 8000));

        useFormat(2, QStringLiteral("us"));
        CloseShiftDialog form(db, shifts->currentShift(), QStringLiteral("KSh"));
        // 1000.00 float + 300.00 cash kept (500.00 less 200.00 change) - 120.45 refunded in cash =
        // 1,179.55. The card sale and its 80.00 of store credit add and take nothing.
        QCOMPARE(summaryRows(form).last(), QStringLiteral("Expected Cash: KSh 1,179.55"));
        auto* counted = form.findChild<QDoubleSpinBox*>("closingFloat");
        counted->setValue(1179.55);
        // Closes with what the form returns, as the program's user would, so the figures compared
        // below have passed through the dialog.
        QVERIFY(shifts->closeShift(form.closingFloat(), form.notes()));

        ZReportRequest request;
        // The day the shift opened, which is yesterday when the test runs within an hour after
        // midnight.
        request.date = opened.date();
        // Read back by id after closing, so the report works from the stored shift with its
        // counted cash, not from the open record used above.
        request.shift = shifts->getShift(shift.shiftId);
        const ZReportData cashUp = ZReport::build(db, request);
        // Money is in cents here, while the dialog and the shift use doubles: 117955 is 1179.55.
        QCOMPARE(cashUp.expectedCash, Money(117955));
        QCOMPARE(summaryRows(form).last(), QStringLiteral("Expected Cash: ") + formatMoney(cashUp.expectedCash));
        QCOMPARE(cashUp.variance, Money(0));
    }

    // The cashier types the amounts on the keys alone: the count as the
    // form opens (the cursor is already in it), the float after the name and
    // Tab. What is typed replaces the 0.00 the field starts with.
    void amountsTypedOverAsTheFormOpens_data()
    {
        // One test serves both forms; this column chooses which dialog is shown and which field is
        // read.
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("numberFormat");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("amount");
        QTest::newRow("count, point decimals") << true << "us" << "1932.2" << 1932.2;
        QTest::newRow("count, comma decimals") << true << "eu" << "1932,2" << 1932.2;
        QTest::newRow("float after the name, comma decimals") << false << "eu" << "1500,5" << 1500.5;
    }
    void amountsTypedOverAsTheFormOpens()
    {
        QFETCH(bool, closing);
        QFETCH(QString, numberFormat);
        QFETCH(QString, typed);
        QFETCH(double, amount);
        useFormat(2, numberFormat);
        OpenShiftDialog open;
        CloseShiftDialog close(db, openShift(0), QStringLiteral("KSh"));
        QDialog& dialog = closing ? static_cast<QDialog&>(close) : static_cast<QDialog&>(open);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The focus widget can still be null just after the window becomes active, and the keys
        // below are sent to it.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), 10000);
        // The opening form starts in the cashier's name, so the float is reached as a user would
        // reach it, by typing the name and pressing Tab.
        if (!closing) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Amina"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        auto* field = dialog.findChild<QDoubleSpinBox*>(closing ? "closingFloat" : "openingFloat");
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 10000);
        // There is deliberately no selectAll here: the field itself has to select its 0.00 when it
        // gets the focus, or the typed digits would land beside it.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(field->value(), amount);
        QCOMPARE(closing ? close.closingFloat() : open.openingFloat(), amount);
    }

    // A shop of whole units counts its drawer in whole units: a decimal
    // mark typed into the count, either one, ends the units, and the digits
    // after it never join them.
    void wholeUnitCountTypedWithAMark_data()
    {
        QTest::addColumn<QString>("numberFormat");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Joining the digits would turn 1077,5 into 10,775, about ten times the drawer. The
        // fraction is dropped, not rounded, so the result is 1,077 and not 1,078. Each format is
        // tried with its grouping mark as well as its decimal mark.
        QTest::newRow("us, comma") << "us" << "1077,5" << "KSh 1,077";
        QTest::newRow("us, point") << "us" << "1077.5" << "KSh 1,077";
        QTest::newRow("eu, comma") << "eu" << "1077,5" << "KSh 1.077";
        QTest::newRow("eu, point") << "eu" << "1077.5" << "KSh 1.077";
    }
    void wholeUnitCountTypedWithAMark()
    {
        QFETCH(QString, numberFormat);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        useFormat(0, numberFormat);
        CloseShiftDialog dialog(db, openShift(0), QStringLiteral("KSh"));
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* counted = dialog.findChild<QDoubleSpinBox*>("closingFloat");
        QTRY_VERIFY_WITH_TIMEOUT(counted->hasFocus(), 10000);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // Moving on to the notes ends the edit, and the field rewrites its text in the shop's
        // grouping before it is compared.
        dialog.findChild<QPlainTextEdit*>("notes")->setFocus();
        QCOMPARE(counted->text(), shown);
        QCOMPARE(dialog.closingFloat(), 1077.0);
    }

    // An amount copied from a money text pastes into the float and the
    // count of a shop that groups no digits; one the field cannot take
    // says why.
    void pastedFloatAndCount_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("refused");
        // The pasted text has a currency and a grouping comma, neither of which the "plain" format
        // would write in the number. The last row holds the currency but no number, so the field
        // keeps 0 and reports the refusal.
        QTest::newRow("float") << false << "KSh 1,500.00" << 1500.0 << false;
        QTest::newRow("count") << true << "KSh 1,500.00" << 1500.0 << false;
        QTest::newRow("count, not an amount") << true << "KSh one thousand" << 0.0 << true;
    }
    void pastedFloatAndCount()
    {
        QFETCH(bool, closing);
        QFETCH(QString, pasted);
        QFETCH(double, amount);
        QFETCH(bool, refused);
        useFormat(2, QStringLiteral("plain"));
        OpenShiftDialog open;
        CloseShiftDialog close(db, openShift(0), QStringLiteral("KSh"));
        QDialog& dialog = closing ? static_cast<QDialog&>(close) : static_cast<QDialog&>(open);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Looked up as a QDoubleSpinBox like elsewhere, then cast, because the refusal signal
        // belongs to MoneySpinBox.
        auto* field = qobject_cast<MoneySpinBox*>(dialog.findChild<QDoubleSpinBox*>(closing ? "closingFloat" : "openingFloat"));
        QVERIFY(field);
        // Has to exist before the paste, since a spy records only what is emitted after it is
        // made.
        QSignalSpy said(field, &MoneySpinBox::pasteRefused);
        field->setFocus();
        // With the 0.00 selected the paste replaces it; otherwise the two texts would be mixed.
        field->findChild<QLineEdit*>()->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Tab leaves the field, so the amount is read after the edit has ended.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(closing ? close.closingFloat() : open.openingFloat(), amount);
        // One signal for a refused paste and none for an accepted one, so the user is told once
        // and not without cause.
        QCOMPARE(said.count(), refused ? 1 : 0);
    }

    void cancelRejects()
    {
        OpenShiftDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

namespace {

// The child on the display: the Close Shift window of a shift with
// discounts, with the program's fonts and look, and the height of each
// summary row against the height its text needs.
int showCloseShiftRows(int argc, char* argv[])
{
    TestEnv::prepare();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    // Fonts and theme come before the dialog is built, so the heights measured are those of the
    // program's real look.
    registerAppFonts();
    applyAppTheme(AppTheme::Light);
    // A separate process needs a database of its own. It holds no sale, which does not matter:
    // only heights are compared, not amounts.
    TestDatabase t;
    // Discounts of 5 bring in the optional discount row, which makes the seven rows the parent
    // counts.
    CloseShiftDialog dialog(t.db().connection(), openShift(5), QStringLiteral("KSh"));
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 30000))
        return 2;
    // Gives the layout time to settle after the window appears, so the heights are final.
    QTest::qWait(300);
    // Finds the captions and the values alike, so each summary row prints two lines. The needed
    // height is that of one line of text in the label's own font.
    for (QLabel* label : dialog.findChild<QGroupBox*>(QStringLiteral("summary"))->findChildren<QLabel*>())
        std::printf("ROW %s|%d|%d\n", qPrintable(label->text()), label->height(),
                    label->fontMetrics().height());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Branches off first because the child builds its own QApplication, on the display and
    // platform its parent set in the environment.
    if (argc > 1 && qstrcmp(argv[1], "--close-shift-rows") == 0)
        return showCloseShiftRows(argc, argv);
    TestEnv::prepare();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestShiftDialogs tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_shiftdialogs.moc"
