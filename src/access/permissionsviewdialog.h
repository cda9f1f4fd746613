#pragma once

#include "access/user.h"
#include "app/dialogkit.h"

class QTableWidget;

// Lists what one role may do; the permissions it lacks are not listed.
class PermissionsViewDialog : public BaseDialog
{
    Q_OBJECT
public:
    PermissionsViewDialog(UserRole role, QWidget* parent = nullptr);

private:
    void loadPermissions();

    UserRole m_role;
    QTableWidget* m_table = nullptr;
};
