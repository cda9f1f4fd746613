// The shift and report actions of the till window.

#include "app/mainwindow.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/permissiongate.h"
#include "app/statusbarpanel.h"
#include "reports/zreportdialog.h"
#include "selling/shiftdialogs.h"
#include "selling/shiftmanager.h"

#include <QMessageBox>

namespace {

// The Z-report of today, over the till's connection and services.
void runZReport(MainWindow* window, QSqlDatabase& db, SettingsManager* settings, ShiftManager* shifts)
{
    if (!checkPermission(window, Permission::ViewReports, QStringLiteral("view reports")))
        return;
    ZReportDialog dialog(db, settings, shifts, window);
    dialog.exec();
}

} // namespace

void MainWindow::onOpenShift()
{
    const ShiftRecord& current = shiftManager->currentShift();
    if (current.isOpen) {
        QMessageBox box(QMessageBox::Information, tr("Open Shift"),
                        tr("A shift is already open for %1 (since %2). Close it first.")
                            .arg(current.cashierName, current.openedAt.toString(QStringLiteral("dd MMM hh:mm"))),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    OpenShiftDialog form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (!shiftManager->openShift(form.cashierName().trimmed(), form.openingFloat())) {
        QMessageBox::warning(this, tr("Open Shift"), tr("Couldn't open the shift."));
        return;
    }
    statusPanel->updateShiftLabel();
    showToast(tr("Shift opened"), QStringLiteral("success"));
}

void MainWindow::onCloseShift()
{
    if (!shiftManager->currentShift().isOpen) {
        QMessageBox::information(this, tr("Close Shift"), tr("There is no open shift."));
        return;
    }
    const ShiftRecord shift = shiftManager->currentShift();
    CloseShiftDialog form(shift, currencySymbolStore(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (!shiftManager->closeShift(form.closingFloat(), form.notes().trimmed())) {
        QMessageBox::warning(this, tr("Close Shift"), tr("Couldn't close the shift."));
        return;
    }
    statusPanel->updateShiftLabel();
    runZReport(this, sqlDatabase, settingsManager, shiftManager);
}

void MainWindow::onZReport()
{
    runZReport(this, sqlDatabase, settingsManager, shiftManager);
}

void MainWindow::onShowAnalytics()
{
    checkPermission(this, Permission::ViewAnalytics, QStringLiteral("view analytics"));
}

void MainWindow::onShowReports()
{
    checkPermission(this, Permission::ViewReports, QStringLiteral("view reports"));
}

void MainWindow::onDailyReport()
{
    checkPermission(this, Permission::ViewReports, QStringLiteral("view reports"));
}
