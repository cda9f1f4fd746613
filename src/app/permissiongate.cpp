/*
 * Asks the shared UserManager about the right and, when it is missing, waits in a modal box before
 * returning false.
 */
#include "app/permissiongate.h"

#include "access/usermanager.h"

#include <QMessageBox>

bool checkPermission(QWidget* parent, Permission permission, const QString& action)
{
    if (UserManager::instance()->hasPermission(permission))
        return true;
    QMessageBox::warning(parent, QStringLiteral("Access Denied"),
                         QStringLiteral("You do not have permission to %1.").arg(action));
    return false;
}
