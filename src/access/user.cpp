/*
 * Decides what each role may do and turns roles and permissions into display texts. A static table
 * holds one row per permission number and one column per role other than Admin, whose rights are
 * granted in code. hasPermission() reads that table, and getPermissionsForRole() builds its list
 * by asking it for each number. Nothing here changes at run time, so calls need no order.
 */
#include "user.h"

#include <array>

namespace {

constexpr int kRoleCount = 5;
// Must match the table's rows and the highest Permission number plus one: 21 + 1 = 22. With too
// few rows the array still compiles, but the last entries get a null description and no rights.
constexpr int kPermissionCount = 22;

struct PermissionRow
{
    const char* description;
    // Held by Manager, Cashier, Viewer, Accountant; Admin holds every right.
    bool manager, cashier, viewer, accountant;
};

// Indexed by the permission's number.
constexpr std::array<PermissionRow, kPermissionCount> kPermissionTable = {{
    {"Make Sales", true, true, false, false},
    {"View Sales", true, true, true, true},
    {"Delete Sales", false, false, false, false},
    {"Apply Discounts", true, true, false, false},
    {"Void Transactions", true, false, false, false},
    {"View Inventory", true, true, true, true},
    {"Add Products", true, false, false, false},
    {"Edit Products", true, false, false, false},
    {"Delete Products", false, false, false, false},
    {"Adjust Stock", true, false, false, false},
    {"View Reports", true, false, true, true},
    {"View Analytics", true, false, true, true},
    {"Export Reports", true, false, false, true},
    {"Manage Users", false, false, false, false},
    {"View Users", true, false, false, false},
    {"Access Settings", false, false, false, false},
    {"Backup & Restore", false, false, false, false},
    {"View Logs", false, false, false, false},
    {"View Finance (Expenses, Ledger, VAT)", true, false, false, true},
    {"Manage Finance (record expenses, journals, VAT payments)", true, false, false, false},
    {"View Payroll", false, false, false, true},
    {"Manage Payroll (employees, rates, pay runs)", false, false, false, false},
}};

// Indexed by the role's number. stringToRole() compares with these same texts, so rewording one
// also changes which text reads back as that role.
constexpr std::array<const char*, kRoleCount> kRoleTexts = {
    "Admin", "Manager", "Cashier", "Viewer", "Accountant"};

} // namespace

QString RoleManager::roleToString(UserRole role)
{
    const int index = static_cast<int>(role);
    if (index < 0 || index >= kRoleCount)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kRoleTexts[index]);
}

UserRole RoleManager::stringToRole(const QString& text)
{
    for (int i = 0; i < kRoleCount; ++i) {
        if (text == QLatin1String(kRoleTexts[i]))
            return static_cast<UserRole>(i);
    }
    // The "Unknown" that roleToString() gives for an odd number also ends here, so it does not
    // survive a round trip.
    return UserRole::Cashier;
}

bool RoleManager::hasPermission(UserRole role, Permission permission)
{
    // Admin is answered before the range check, so even a number outside the table yields true.
    if (role == UserRole::Admin)
        return true;
    const int index = static_cast<int>(permission);
    if (index < 0 || index >= kPermissionCount)
        return false;
    const PermissionRow& row = kPermissionTable[index];
    switch (role) {
    case UserRole::Manager:
        return row.manager;
    case UserRole::Cashier:
        return row.cashier;
    case UserRole::Viewer:
        return row.viewer;
    case UserRole::Accountant:
        return row.accountant;
    // A role number outside the enum holds nothing.
    default:
        return false;
    }
}

QList<Permission> RoleManager::getPermissionsForRole(UserRole role)
{
    // Filled in ascending permission number; a Cashier gets 0, 1, 3 and 5.
    QList<Permission> held;
    for (int i = 0; i < kPermissionCount; ++i) {
        const auto permission = static_cast<Permission>(i);
        if (hasPermission(role, permission))
            held << permission;
    }
    return held;
}

QString RoleManager::getPermissionDescription(Permission permission)
{
    const int index = static_cast<int>(permission);
    if (index < 0 || index >= kPermissionCount)
        return QStringLiteral("Unknown Permission");
    return QString::fromLatin1(kPermissionTable[index].description);
}

QStringList RoleManager::getAllRoles()
{
    QStringList roles;
    for (const char* text : kRoleTexts)
        roles << QString::fromLatin1(text);
    return roles;
}
