// The messaging and mobile-payment launchers of the till window.

#include "app/mainwindow.h"

#include "app/permissiongate.h"
#include "messaging/mpesasetupdialog.h"
#include "messaging/scheduledialog.h"

// Opens the mobile-payment setup and the message schedules as modal dialogs, both behind the
// settings permission; the schedule dialog works on the window's own scheduleManager.
void MainWindow::onMpesaSetup()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    MpesaSetupDialog dialog(this);
    dialog.exec();
}

void MainWindow::onManageSchedules()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    ScheduleDialog dialog(scheduleManager, this);
    dialog.exec();
}
