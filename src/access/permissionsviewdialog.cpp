#include "access/permissionsviewdialog.h"

#include "access/dialoglabels.h"
#include "app/balancedcolumns.h"
#include "app/colorscheme.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

PermissionsViewDialog::PermissionsViewDialog(UserRole role, QWidget* parent)
    : BaseDialog(QStringLiteral("Role Permissions - %1").arg(RoleManager::roleToString(role)), parent, QSize(550, 450))
    , m_role(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    QLabel* heading =
        headingLabel(QStringLiteral("Permissions for %1 Role").arg(RoleManager::roleToString(role)), 14, this);
    heading->setObjectName(QStringLiteral("permTitle"));
    layout->addWidget(heading);

    m_table = new QTableWidget(0, 2, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Permission"), QStringLiteral("Access")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setColumnWidth(0, 350);
    BalancedColumns::attach(m_table, 60);
    layout->addWidget(m_table);

    addFooter(layout, QString(), Close);
    loadPermissions();
}

void PermissionsViewDialog::loadPermissions()
{
    const QString granted = ThemeManager::instance()->scheme().success;
    const QList<Permission> permissions = RoleManager::getPermissionsForRole(m_role);
    m_table->setRowCount(permissions.size());
    for (int row = 0; row < permissions.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(RoleManager::getPermissionDescription(permissions[row])));
        m_table->setItem(row, 1, markedCell(QStringLiteral("Granted"), granted));
    }
}
