// The finance launchers of the till window: ledger, VAT returns, payroll.

#include "app/mainwindow.h"

#include "accounting/ledgerdialog.h"
#include "accounting/payrolldialog.h"
#include "accounting/ukvatdialog.h"
#include "accounting/vat.h"
#include "accounting/vatdialog.h"
#include "app/permissiongate.h"
#include "data/database.h"
#include "data/ledger.h"

#include <QMessageBox>

// Opens the general ledger, the two VAT returns and payroll as modal dialogs, once the permission
// check lets the user through. The ledger, VAT and payroll objects work on the default database
// connection and are declared ahead of the dialog that points to them, so the dialog is destroyed
// first; the UK return hands its dialog the window's own database.
void MainWindow::onGeneralLedger()
{
    if (!checkPermission(this, Permission::ViewFinance, QStringLiteral("open the general ledger")))
        return;
    Ledger ledger(QSqlDatabase::database());
    // Without its tables the ledger dialog isn't opened at all; the user sees the ledger's own
    // error text.
    if (!ledger.initSchema()) {
        QMessageBox::critical(this, tr("Database Error"), tr("The ledger could not be opened: ") + ledger.getLastError());
        return;
    }
    LedgerDialog dialog(&ledger, this);
    dialog.exec();
}

void MainWindow::onVatReturn()
{
    if (!checkPermission(this, Permission::ViewFinance, QStringLiteral("open the VAT return")))
        return;
    Vat vat(QSqlDatabase::database());
    vat.initSchema();
    VatDialog dialog(&vat, this);
    dialog.exec();
}

void MainWindow::onUkVatReturn()
{
    if (!checkPermission(this, Permission::ViewFinance, QStringLiteral("open the VAT return")))
        return;
    UkVatDialog dialog(database, this);
    dialog.exec();
}

void MainWindow::onPayroll()
{
    if (!checkPermission(this, Permission::ViewPayroll, QStringLiteral("open payroll")))
        return;
    Payroll payroll(QSqlDatabase::database());
    payroll.initSchema();
    PayrollDialog dialog(&payroll, this);
    dialog.exec();
}
