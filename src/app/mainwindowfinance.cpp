// The finance launchers of the till window: ledger, VAT returns, payroll.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onGeneralLedger()
{
    checkPermission(this, Permission::ViewFinance, QStringLiteral("open the general ledger"));
}

void MainWindow::onVatReturn()
{
    checkPermission(this, Permission::ViewFinance, QStringLiteral("open the VAT return"));
}

void MainWindow::onUkVatReturn()
{
    checkPermission(this, Permission::ViewFinance, QStringLiteral("open the VAT return"));
}

void MainWindow::onPayroll()
{
    checkPermission(this, Permission::ViewPayroll, QStringLiteral("open payroll"));
}
