// The inventory launchers of the till window.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onManageInventory()
{
    checkPermission(this, Permission::ViewInventory, QStringLiteral("view inventory"));
}

void MainWindow::onAddProduct()
{
    checkPermission(this, Permission::AddProducts, QStringLiteral("add products"));
}
