#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The five roles an account can hold; the numbers are fixed.
enum class UserRole {
    Admin = 0,
    Manager = 1,
    Cashier = 2,
    Viewer = 3,
    Accountant = 4,
};

// The rights a role may hold; the numbers are fixed.
enum class Permission {
    MakeSales = 0,
    ViewSales = 1,
    DeleteSales = 2,
    ApplyDiscounts = 3,
    VoidTransactions = 4,
    ViewInventory = 5,
    AddProducts = 6,
    EditProducts = 7,
    DeleteProducts = 8,
    AdjustStock = 9,
    ViewReports = 10,
    ViewAnalytics = 11,
    ExportReports = 12,
    ManageUsers = 13,
    ViewUsers = 14,
    AccessSettings = 15,
    BackupRestore = 16,
    ViewLogs = 17,
    ViewFinance = 18,
    ManageFinance = 19,
    ViewPayroll = 20,
    ManagePayroll = 21,
};

// One row of the users table.
struct User
{
    int id = -1;
    QString username;
    QString passwordHash;
    QString fullName;
    QString email;
    UserRole role = UserRole::Cashier;
    bool isActive = true;
    QDateTime createdDate;
    QDateTime lastLogin;
    QString createdBy;
    bool mustChangePassword = false;
};

// The fixed role-to-permission table and the texts of roles and permissions.
class RoleManager
{
public:
    static QString roleToString(UserRole role);
    // Exact, case-sensitive match of a role text; anything else is Cashier.
    static UserRole stringToRole(const QString& text);
    static bool hasPermission(UserRole role, Permission permission);
    static QList<Permission> getPermissionsForRole(UserRole role);
    static QString getPermissionDescription(Permission permission);
    static QStringList getAllRoles();
};
