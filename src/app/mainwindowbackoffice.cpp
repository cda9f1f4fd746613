// The back-office launchers of the till window: sales history, refunds,
// stock take, low stock, suppliers, purchase orders, customers, expenses.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onViewSalesHistory()
{
    checkPermission(this, Permission::ViewSales, QStringLiteral("view sales history"));
}

void MainWindow::onProcessRefund()
{
    checkPermission(this, Permission::AdjustStock, QStringLiteral("process refunds"));
}

void MainWindow::onStockTake()
{
    checkPermission(this, Permission::AdjustStock, QStringLiteral("perform stock take"));
}

void MainWindow::onShowLowStock() {}

void MainWindow::onManageSuppliers()
{
    checkPermission(this, Permission::AdjustStock, QStringLiteral("manage suppliers"));
}

void MainWindow::onManagePurchaseOrders()
{
    checkPermission(this, Permission::AdjustStock, QStringLiteral("manage purchase orders"));
}

void MainWindow::onCustomers() {}

void MainWindow::onExpenses()
{
    checkPermission(this, Permission::ViewFinance, QStringLiteral("open expenses"));
}
