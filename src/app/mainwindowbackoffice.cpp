// The back-office launchers of the till window: sales history, refunds,
// stock take, low stock, suppliers, purchase orders, customers, expenses.

#include "app/mainwindow.h"

#include "access/usermanager.h"
#include "app/permissiongate.h"
#include "backoffice/expensedialog.h"
#include "backoffice/lowstockdialog.h"
#include "backoffice/purchaseorderdialog.h"
#include "backoffice/refunddialog.h"
#include "backoffice/saleshistorydialog.h"
#include "backoffice/stocktakedialog.h"
#include "backoffice/supplierdialog.h"

// Opens the back-office dialogs on the window's shared database or inventory manager, after a
// permission check where the launcher has one. Sales history stays open beside the till as a
// single window, while the dialogs started with exec() block until closed. Launchers whose dialogs
// may leave stock figures out of date call reloadProducts() afterwards, so the product view
// catches up.
void MainWindow::onViewSalesHistory()
{
    if (!checkPermission(this, Permission::ViewSales, QStringLiteral("view sales history")))
        return;
    // A second request brings the open window to the front and is not logged again.
    if (salesHistoryWindow) {
        salesHistoryWindow->raise();
        salesHistoryWindow->activateWindow();
        return;
    }
    auto* window = new SalesHistoryDialog(database, this);
    // The window deletes itself on closing, so the check above relies on salesHistoryWindow
    // reading null from then on.
    window->setAttribute(Qt::WA_DeleteOnClose);
    salesHistoryWindow = window;
    // show() returns at once, so the reload has to wait for the finished signal.
    connect(window, &QDialog::finished, this, [this] { reloadProducts(); });
    window->show();
    UserManager::instance()->logUserAction(QStringLiteral("Viewed Sales History"),
                                           QStringLiteral("Opened sales history dialog"));
}

void MainWindow::onProcessRefund()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("process refunds")))
        return;
    RefundDialog dialog(database, this);
    dialog.exec();
    // Runs however the dialog ended, as its result is not looked at.
    reloadProducts();
}

void MainWindow::onStockTake()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("perform stock take")))
        return;
    StockTakeDialog dialog(database, this);
    dialog.exec();
    reloadProducts();
}

void MainWindow::onShowLowStock()
{
    // Opens for every user, without a permission check.
    LowStockDialog dialog(inventoryManager, this);
    dialog.exec();
    reloadProducts();
}

void MainWindow::onManageSuppliers()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("manage suppliers")))
        return;
    SupplierDialog dialog(database, this);
    dialog.exec();
}

void MainWindow::onManagePurchaseOrders()
{
    if (!checkPermission(this, Permission::AdjustStock, QStringLiteral("manage purchase orders")))
        return;
    PurchaseOrderDialog dialog(database, this);
    dialog.exec();
    reloadProducts();
}

void MainWindow::onCustomers()
{
    // The same window as the cart's picker: Select Customer attaches the
    // chosen customer to the sale, Close leaves the sale's customer alone.
    onSelectCustomer();
}

void MainWindow::onExpenses()
{
    if (!checkPermission(this, Permission::ViewFinance, QStringLiteral("open expenses")))
        return;
    ExpenseDialog dialog(database, this);
    dialog.exec();
}
