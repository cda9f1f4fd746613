// The device launchers of the till window: hub sync, terminal pairing and
// the mobile scanner.

#include "app/mainwindow.h"

#include "app/permissiongate.h"
#include "network/hubsyncagent.h"

void MainWindow::onSyncNow()
{
    if (!hubSyncAgent || !hubSyncAgent->isPaired()) {
        showToast(tr("Not paired to a hub — see Settings > Preferences > Hardware"), QStringLiteral("warning"));
        return;
    }
    // The outcome comes back through syncFinished to the status bar.
    hubSyncAgent->syncNow();
}

void MainWindow::onShowTerminalMode()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}

void MainWindow::onShowMobileScanner()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}
