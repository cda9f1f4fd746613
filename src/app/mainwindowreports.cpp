// The shift and report actions of the till window.

#include "app/mainwindow.h"

#include "app/permissiongate.h"

void MainWindow::onOpenShift() {}

void MainWindow::onCloseShift() {}

void MainWindow::onZReport()
{
    checkPermission(this, Permission::ViewReports, QStringLiteral("view reports"));
}

void MainWindow::onShowAnalytics()
{
    checkPermission(this, Permission::ViewAnalytics, QStringLiteral("view analytics"));
}

void MainWindow::onShowReports()
{
    checkPermission(this, Permission::ViewReports, QStringLiteral("view reports"));
}

void MainWindow::onDailyReport()
{
    checkPermission(this, Permission::ViewReports, QStringLiteral("view reports"));
}
