// The device launchers of the till window: hub sync, terminal pairing and
// the mobile scanner.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onSyncNow() {}

void MainWindow::onShowTerminalMode()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}

void MainWindow::onShowMobileScanner()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}
