/*
 * Holds RoleManager to a fixed table of what each of five roles may do, and checks the role names,
 * the permission descriptions and the defaults of User. The data functions for grants walk kRoles
 * and kGrants by index, turning a row number into a Permission and a column into a role, and the
 * matching test functions compare RoleManager's answers with the marks. Numbers and texts outside
 * the table have their own tests, because Admin and unknown role texts get special answers there.
 */
#include "access/user.h"
#include "support/testenv.h"

#include <QtTest>

// Test tables carry values by meta-type; the macro declares the enum to that system and has to
// stand outside any namespace, before the first use.
Q_DECLARE_METATYPE(UserRole)
Q_DECLARE_METATYPE(Permission)

namespace {

// The order must equal both the enum's numbers, which roleTexts checks, and the column order of
// the marks, since one index r reads the two together.
const QList<UserRole> kRoles = {UserRole::Admin, UserRole::Manager, UserRole::Cashier,
                                UserRole::Viewer, UserRole::Accountant};

// The published grant table, one row per permission number: the marks are
// Admin, Manager, Cashier, Viewer, Accountant in that order.
struct GrantRow
{
    const char* description;
    const char* marks;
};

// The row index is the permission number, so a new row belongs where its enum value falls: Apply
// Discounts is row 3, and its marks YYY-- grant it to Admin, Manager and Cashier. Each marks text
// needs five characters, because marks[0] to marks[4] are read.
const GrantRow kGrants[] = {
    {"Make Sales", "YYY--"},
    {"View Sales", "YYYYY"},
    {"Delete Sales", "Y----"},
    {"Apply Discounts", "YYY--"},
    {"Void Transactions", "YY---"},
    {"View Inventory", "YYYYY"},
    {"Add Products", "YY---"},
    {"Edit Products", "YY---"},
    {"Delete Products", "Y----"},
    {"Adjust Stock", "YY---"},
    {"View Reports", "YY-YY"},
    {"View Analytics", "YY-YY"},
    {"Export Reports", "YY--Y"},
    {"Manage Users", "Y----"},
    {"View Users", "YY---"},
    {"Access Settings", "Y----"},
    {"Backup & Restore", "Y----"},
    {"View Logs", "Y----"},
    {"View Finance (Expenses, Ledger, VAT)", "YY--Y"},
    {"Manage Finance (record expenses, journals, VAT payments)", "YY---"},
    {"View Payroll", "Y---Y"},
    {"Manage Payroll (employees, rates, pay runs)", "Y----"},
};

// Comes to 22, for the numbers 0 to 21. Tests below that write 22 as the first unknown number must
// change when a row is added.
constexpr int kPermissionCount = int(sizeof(kGrants) / sizeof(kGrants[0]));

} // namespace

class TestUser : public QObject
{
    Q_OBJECT

private slots:
    void grantTable_data();
    void grantTable();
    void permissionListMatchesTable_data();
    void permissionListMatchesTable();
    void adminHoldsNumbersBeyondTheTable();
    void rolesOutsideTheFiveHoldNothing();
    void permissionDescriptions_data();
    void permissionDescriptions();
    void roleTexts_data();
    void roleTexts();
    void roleTextOutsideTheFiveReadsAsCashier_data();
    void roleTextOutsideTheFiveReadsAsCashier();
    void allRolesInOrder();
    void userDefaults();
};

// Makes 110 rows, 22 permissions times 5 roles, so a failure names the exact pair.
void TestUser::grantTable_data()
{
    QTest::addColumn<UserRole>("role");
    QTest::addColumn<Permission>("permission");
    QTest::addColumn<bool>("held");
    for (int p = 0; p < kPermissionCount; ++p) {
        for (int r = 0; r < kRoles.size(); ++r) {
            const UserRole role = kRoles[r];
            QTest::addRow("%s / %s", qPrintable(RoleManager::roleToString(role)), kGrants[p].description)
                << role << static_cast<Permission>(p) << (kGrants[p].marks[r] == 'Y');
        }
    }
}

void TestUser::grantTable()
{
    QFETCH(UserRole, role);
    QFETCH(Permission, permission);
    QFETCH(bool, held);
    QCOMPARE(RoleManager::hasPermission(role, permission), held);
}

// Expected lists are built in rising permission number, and comparing lists checks their order
// too. Viewer, for example, gets 1, 5, 10 and 11.
void TestUser::permissionListMatchesTable_data()
{
    QTest::addColumn<UserRole>("role");
    QTest::addColumn<QList<Permission>>("expected");
    for (int r = 0; r < kRoles.size(); ++r) {
        QList<Permission> expected;
        for (int p = 0; p < kPermissionCount; ++p) {
            if (kGrants[p].marks[r] == 'Y')
                expected << static_cast<Permission>(p);
        }
        QTest::newRow(qPrintable(RoleManager::roleToString(kRoles[r]))) << kRoles[r] << expected;
    }
}

void TestUser::permissionListMatchesTable()
{
    QFETCH(UserRole, role);
    QFETCH(QList<Permission>, expected);
    QCOMPARE(RoleManager::getPermissionsForRole(role), expected);
}

// Admin passes for numbers with no table entry, where Manager is refused, yet the list for Admin
// still holds just the 22 known permissions.
void TestUser::adminHoldsNumbersBeyondTheTable()
{
    QVERIFY(RoleManager::hasPermission(UserRole::Admin, static_cast<Permission>(22)));
    QVERIFY(RoleManager::hasPermission(UserRole::Admin, static_cast<Permission>(500)));
    QVERIFY(!RoleManager::hasPermission(UserRole::Manager, static_cast<Permission>(22)));
    QCOMPARE(RoleManager::getPermissionsForRole(UserRole::Admin).size(), kPermissionCount);
}

void TestUser::rolesOutsideTheFiveHoldNothing()
{
    // The values -1 and 5 lie right beside the valid range 0 to 4. ViewSales is held by all five
    // real roles, so the refusal must be due to the role.
    for (int value : {-1, 5, 99}) {
        const auto role = static_cast<UserRole>(value);
        QCOMPARE(RoleManager::roleToString(role), QStringLiteral("Unknown"));
        QVERIFY(RoleManager::getPermissionsForRole(role).isEmpty());
        QVERIFY(!RoleManager::hasPermission(role, Permission::ViewSales));
    }
}

void TestUser::permissionDescriptions_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    for (int p = 0; p < kPermissionCount; ++p)
        QTest::addRow("%d", p) << p << QString::fromLatin1(kGrants[p].description);
    QTest::newRow("22") << 22 << QStringLiteral("Unknown Permission");
    QTest::newRow("-1") << -1 << QStringLiteral("Unknown Permission");
}

void TestUser::permissionDescriptions()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QCOMPARE(RoleManager::getPermissionDescription(static_cast<Permission>(number)), description);
}

void TestUser::roleTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<UserRole>("role");
    QTest::newRow("Admin") << QStringLiteral("Admin") << UserRole::Admin;
    QTest::newRow("Manager") << QStringLiteral("Manager") << UserRole::Manager;
    QTest::newRow("Cashier") << QStringLiteral("Cashier") << UserRole::Cashier;
    QTest::newRow("Viewer") << QStringLiteral("Viewer") << UserRole::Viewer;
    QTest::newRow("Accountant") << QStringLiteral("Accountant") << UserRole::Accountant;
}

void TestUser::roleTexts()
{
    QFETCH(QString, text);
    QFETCH(UserRole, role);
    QCOMPARE(RoleManager::stringToRole(text), role);
    QCOMPARE(RoleManager::roleToString(role), text);
    QCOMPARE(static_cast<int>(role), kRoles.indexOf(role));
}

// Matching is exact in case and blanks, so lower-case admin gives Cashier, not Admin.
void TestUser::roleTextOutsideTheFiveReadsAsCashier_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lower case") << QStringLiteral("admin");
    QTest::newRow("empty") << QString();
    QTest::newRow("leading blank") << QStringLiteral(" Admin");
    QTest::newRow("trailing blank") << QStringLiteral("Manager ");
    QTest::newRow("unknown") << QStringLiteral("Owner");
}

void TestUser::roleTextOutsideTheFiveReadsAsCashier()
{
    QFETCH(QString, text);
    QCOMPARE(RoleManager::stringToRole(text), UserRole::Cashier);
}

void TestUser::allRolesInOrder()
{
    QCOMPARE(RoleManager::getAllRoles(),
             QStringList({"Admin", "Manager", "Cashier", "Viewer", "Accountant"}));
}

void TestUser::userDefaults()
{
    // Nothing is passed in, so the values come from User itself; its role is Cashier, the same one
    // stringToRole falls back to.
    const User user;
    QCOMPARE(user.id, -1);
    QCOMPARE(user.role, UserRole::Cashier);
    QVERIFY(user.isActive);
    QVERIFY(!user.mustChangePassword);
    QVERIFY(!user.createdDate.isValid());
    QVERIFY(!user.lastLogin.isValid());
}

// The moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file must
// be complete before the generated code uses it.
QUORVANE_TEST_MAIN(TestUser)
#include "tst_user.moc"
