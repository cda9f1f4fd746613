// The device launchers of the till window: hub sync, terminal pairing and
// the mobile scanner.

#include "app/mainwindow.h"

#include "app/permissiongate.h"
#include "network/hubsyncagent.h"
#include "network/mobilescannerdialog.h"
#include "network/terminalpairingdialog.h"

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
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    {
        TerminalPairingDialog dialog(this);
        dialog.exec();
    }
    // Whatever closed the window, the saved pairing is what counts now.
    applyTerminalConfig();
}

void MainWindow::onShowMobileScanner()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    if (mobileScannerWindow) {
        mobileScannerWindow->raise();
        mobileScannerWindow->activateWindow();
        return;
    }
    auto* window = new MobileScannerDialog(apiServer, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    mobileScannerWindow = window;
    window->show();
}
