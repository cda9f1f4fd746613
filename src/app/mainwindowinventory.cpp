// The inventory launchers of the till window.

#include "app/mainwindow.h"

#include "access/usermanager.h"
#include "app/permissiongate.h"
#include "backoffice/inventorydialog.h"

// Opens stock management in two ways: as a single modeless window that stays beside the till, or
// as a modal one that starts on a new product. Both reload the till's products on each
// productsChanged and again when the window is done.
void MainWindow::onManageInventory()
{
    if (!checkPermission(this, Permission::ViewInventory, QStringLiteral("view inventory")))
        return;
    if (inventoryWindow) {
        inventoryWindow->raise();
        inventoryWindow->activateWindow();
        return;
    }
    auto* window = new InventoryDialog(database, inventoryManager, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    inventoryWindow = window;
    connect(window, &QDialog::finished, this, &MainWindow::reloadProducts);
    connect(window, &InventoryDialog::productsChanged, this, &MainWindow::reloadProducts);
    window->show();
    UserManager::instance()->logUserAction(QStringLiteral("Managed Inventory"),
                                           QStringLiteral("Opened inventory management"));
}

bool MainWindow::closeInventoryWindow()
{
    auto* window = qobject_cast<InventoryDialog*>(inventoryWindow.data());
    // A missing or hidden window counts as closed.
    if (!window || !window->isVisible())
        return true;
    window->reject(); // asks Save / Discard / Cancel when edits are unsaved
    // Qt defers the deletion asked for by WA_DeleteOnClose, so the pointer still works here. False
    // means the window stayed open, as after Cancel.
    return !window->isVisible();
}

void MainWindow::onAddProduct()
{
    if (!checkPermission(this, Permission::AddProducts, QStringLiteral("add products")))
        return;
    InventoryDialog window(database, inventoryManager, this);
    connect(&window, &InventoryDialog::productsChanged, this, &MainWindow::reloadProducts);
    window.startNewProduct();
    window.exec();
    reloadProducts();
    UserManager::instance()->logUserAction(QStringLiteral("Add Product"),
                                           QStringLiteral("Opened inventory to add a product"));
}
