// The messaging and mobile-payment launchers of the till window.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onMpesaSetup()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}

void MainWindow::onManageSchedules()
{
    checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings"));
}
