// The shift and report actions of the till window.

#include "app/mainwindow.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/permissiongate.h"
#include "app/statusbarpanel.h"
#include "data/database.h"
#include "data/salesanalyticsrepository.h"
#include "reports/analyticsdashboard.h"
#include "reports/reportsdialog.h"
#include "reports/zreportdialog.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftmanager.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>

// Opens and closes cashier shifts and shows the reports on them and on sales. The shift actions
// read the current shift first, then ask in a form, then try the change; since another copy may
// work on the same file, a failed change is followed by a fresh read to find out why. The status
// bar label is updated after each attempt, failed or not. The reports check a permission first,
// while opening and closing a shift ask for none here.
void MainWindow::onOpenShift()
{
    const auto sayAlreadyOpen = [this](const ShiftRecord& current) {
        QMessageBox box(QMessageBox::Information, tr("Open Shift"),
                        tr("A shift is already open for %1 (since %2). Close it first.")
                            .arg(current.cashierName, current.openedAt.toString(QStringLiteral("dd MMM hh:mm"))),
                        QMessageBox::Ok, this);
        // The text holds a typed cashier name; with automatic detection, a name containing tags
        // would be shown as formatted text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // Asked before the form, so nobody types a float for a shift that can't be opened.
    if (const ShiftRecord current = shiftManager->currentShift(); current.isOpen) {
        // Perhaps opened by another copy on this file since the bar was set.
        statusPanel->updateShiftLabel();
        sayAlreadyOpen(current);
        return;
    }
    OpenShiftDialog form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (!shiftManager->openShift(form.cashierName().trimmed(), form.openingFloat())) {
        // Another copy on this file may have opened one meanwhile; this
        // till now works in that shift.
        const ShiftRecord current = shiftManager->currentShift();
        statusPanel->updateShiftLabel();
        // A shift that is open now explains the refusal; with none open, the cause lies elsewhere
        // and only the plain failure is shown.
        if (current.isOpen)
            sayAlreadyOpen(current);
        else
            QMessageBox::warning(this, tr("Open Shift"), tr("Couldn't open the shift."));
        return;
    }
    statusPanel->updateShiftLabel();
    showToast(tr("Shift opened"), QStringLiteral("success"));
}

void MainWindow::onCloseShift()
{
    // This copy is kept to the end: once the shift is closed, currentShift() no longer gives it,
    // and the cash-up below needs its id.
    const ShiftRecord shift = shiftManager->currentShift();
    if (!shift.isOpen) {
        QMessageBox::information(this, tr("Close Shift"), tr("There is no open shift."));
        return;
    }
    CloseShiftDialog form(sqlDatabase, shift, currencySymbolStore(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (!shiftManager->closeShift(form.closingFloat(), form.notes().trimmed())) {
        // Another copy on this file may have closed it while the count was
        // typed; this till then has no open shift either.
        statusPanel->updateShiftLabel();
        // Read again after the failure: no open shift now means someone else closed it, while one
        // still open means the closing itself failed.
        const bool closedElsewhere = !shiftManager->currentShift().isOpen;
        QMessageBox::warning(this, tr("Close Shift"),
                             closedElsewhere ? tr("The shift was closed meanwhile on another till.")
                                             : tr("Couldn't close the shift."));
        return;
    }
    statusPanel->updateShiftLabel();
    // The cash-up of the shift just closed, for whoever closed it: it asks
    // no reports right.
    ZReportDialog cashUp(sqlDatabase, settingsManager, shiftManager, shift.shiftId, this);
    cashUp.exec();
}

void MainWindow::onZReport()
{
    if (!checkPermission(this, Permission::ViewReports, QStringLiteral("view reports")))
        return;
    // No shift id is passed here, unlike the cash-up after closing, which is tied to one shift.
    ZReportDialog dialog(sqlDatabase, settingsManager, shiftManager, this);
    dialog.exec();
}

void MainWindow::onShowAnalytics()
{
    if (!checkPermission(this, Permission::ViewAnalytics, QStringLiteral("view analytics")))
        return;
    {
        AnalyticsDashboard dashboard(database, this);
        dashboard.exec();
    }
    // Written after the dashboard has closed and been destroyed, however the user left it.
    UserManager::instance()->logUserAction(QStringLiteral("Viewed Analytics"),
                                           QStringLiteral("Opened analytics dashboard"));
}

void MainWindow::onShowReports()
{
    if (!checkPermission(this, Permission::ViewReports, QStringLiteral("view reports")))
        return;
    {
        ReportsDialog reports(database, this);
        reports.exec();
    }
    UserManager::instance()->logUserAction(QStringLiteral("Viewed Reports"),
                                           QStringLiteral("Opened detailed reports dialog"));
}

void MainWindow::onDailyReport()
{
    if (!checkPermission(this, Permission::ViewReports, QStringLiteral("view reports")))
        return;
    SalesAnalyticsRepository* analytics = database.salesAnalytics();
    const Money total = analytics->getTotalSalesToday();
    const int count = analytics->getTotalTransactionsToday();
    // A day without sales shows an average of 0 instead of dividing by zero; a total of 900 over 3
    // transactions gives 300.
    const Money average = count > 0 ? total / count : 0;

    QDialog box(this);
    box.setObjectName(QStringLiteral("dailyReportBox"));
    box.setWindowTitle(tr("Daily Report"));
    // The layout belongs to the box, so labels added without a parent become its children and are
    // deleted with it.
    auto* grid = new QGridLayout(&box);
    // The second column takes the spare width, which keeps the right-aligned amounts at the edge
    // of the box.
    grid->setColumnStretch(1, 1);
    auto* title = new QLabel(tr("Daily Report"));
    title->setProperty("role", QStringLiteral("dialogTitle"));
    grid->addWidget(title, 0, 0, 1, 2);
    // The locale is fixed, so day and month names stay English whatever the system language.
    auto* date = new QLabel(QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("dddd, d MMMM yyyy")));
    date->setProperty("kind", QStringLiteral("secondary"));
    grid->addWidget(date, 1, 0, 1, 2);
    // Builds the right-aligned value labels; the role property tells ordinary amounts from the
    // total.
    const auto amount = [&box](const QString& text, const char* role) {
        auto* label = new QLabel(text, &box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setProperty("role", QString::fromLatin1(role));
        return label;
    };
    grid->addWidget(new QLabel(tr("Transactions:")), 2, 0);
    QLabel* countLabel = amount(QString::number(count), "amount");
    countLabel->setObjectName(QStringLiteral("dailyTransactions"));
    grid->addWidget(countLabel, 2, 1);
    grid->addWidget(new QLabel(tr("Average sale:")), 3, 0);
    QLabel* averageLabel = amount(formatMoney(average), "amount");
    averageLabel->setObjectName(QStringLiteral("dailyAverage"));
    grid->addWidget(averageLabel, 3, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 4, 0, 1, 2);
    auto* totalTitle = new QLabel(tr("Total sales (before refunds):"));
    totalTitle->setObjectName(QStringLiteral("dailyTotalTitle"));
    totalTitle->setProperty("role", QStringLiteral("totalTitle"));
    grid->addWidget(totalTitle, 5, 0);
    QLabel* totalLabel = amount(formatMoney(total), "amountTotal");
    totalLabel->setObjectName(QStringLiteral("dailyTotal"));
    grid->addWidget(totalLabel, 5, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close carries the reject role in Qt, so the button arrives through this signal.
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    grid->addWidget(buttons, 6, 0, 1, 2);
    box.exec();

    // Uses the figures read at the start, so the log matches what was on screen even if sales came
    // in while the box was open.
    UserManager::instance()->logUserAction(
        QStringLiteral("Viewed Daily Report"),
        QStringLiteral("Sales: %1, Transactions: %2").arg(formatMoney(total), QString::number(count)));
}
