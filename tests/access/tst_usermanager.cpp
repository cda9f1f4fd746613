/*
 * Tests the process-wide UserManager through its return values, its in-memory signed-in account,
 * and the users and user_activity_log tables read back by direct SQL. Tests that need accounts
 * build a Fixture, which inserts three of them without going through the manager and signs out
 * when it ends, because the manager instance outlives a test. The SQL helpers use Qt's default
 * database connection, so it must be open before they run. Log checks either compare the whole
 * table or note its size after sign-in and look at the rows added since, as a sign-in writes a row
 * of its own.
 */
#include "access/passwordhasher.h"
#include "access/usermanager.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testsql.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Lets UserRole travel in a QTest data column and come back through QFETCH;
// updateOfSignedInAccount uses it that way.
Q_DECLARE_METATYPE(UserRole)

namespace {

// Used for "boss" alone.
const QString kAdminPassword = QStringLiteral("Admin-pass1");
// Shared by "till1", the disabled "gone" and the extra "lead" account, so tests can sign in as
// either active one with the same constant.
const QString kCashierPassword = QStringLiteral("Cashier-pass1");

// Hashing is slow on purpose; each test password is hashed once per run.
QString hashOf(const QString& password)
{
    // The static cache outlives each test, so accounts with the same password get the identical
    // stored string. adminResetPassword() relies on this when it compares a stored hash with a
    // second hashOf() call.
    static QHash<QString, QString> cache;
    auto it = cache.find(password);
    if (it == cache.end())
        it = cache.insert(password, PasswordHasher::hash(password));
    return it.value();
}

// Plain SHA-256 without salt, as 64 lower-case hex digits. A caller that wants the upper-case form
// converts the result itself.
QString legacyHashOf(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Gives the first column of the first row. A failed statement and an empty result both give an
// invalid QVariant, which reads as 0, an empty string or null, so a check that expects one of
// these does not by itself prove that the row exists.
QVariant scalar(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// True means only that the statement ran. An UPDATE whose WHERE clause matches no row also returns
// true.
bool run(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

int insertAccount(const QString& username, const QString& storedHash, const QString& role, bool active = true)
{
    QSqlQuery q;
    // created_by is fixed to 'test', which lets tests tell these accounts from ones made by
    // createUser(). Neither last_login nor must_change_password is given, so both start with what
    // the table supplies; tests that need another value set it by UPDATE.
    q.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                             "created_by) VALUES (?, ?, ?, ?, ?, ?, 'test')"));
    q.addBindValue(username);
    q.addBindValue(storedHash);
    q.addBindValue(username + QStringLiteral(" Person"));
    q.addBindValue(username + QStringLiteral("@shop.example"));
    q.addBindValue(role);
    q.addBindValue(active ? 1 : 0);
    if (!q.exec()) {
        qWarning() << "insertAccount" << q.lastError().text();
        return -1;
    }
    return q.lastInsertId().toInt();
}

// Kept an aggregate, because the tests build expected rows as plain brace lists such as {id,
// "boss", "Login", "..."}. The member order must match both those lists and the column order in
// activityRows().
struct ActivityRow
{
    int userId;
    QString username, action, details;
    // QCOMPARE needs this to compare single rows and whole lists of them.
    bool operator==(const ActivityRow& o) const
    {
        return userId == o.userId && username == o.username && action == o.action && details == o.details;
    }
};

QList<ActivityRow> activityRows()
{
    QList<ActivityRow> rows;
    // Sorting by id gives the order of writing even when rows share a time stamp. The constructor
    // already runs the statement; if it fails, next() returns false and the list stays empty.
    QSqlQuery q(QStringLiteral("SELECT user_id, username, action, details FROM user_activity_log ORDER BY id"));
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return rows;
}

// QCOMPARE finds this overload through the namespace of ActivityRow and uses it to print both
// sides of a mismatch. The returned buffer is allocated on the heap and QTest releases it.
char* toString(const ActivityRow& row)
{
    // The three texts go into one arg() call, which fills %2 to %4 in a single pass, so a percent
    // sign inside a user name or details text is not taken for a placeholder.
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)")
                               .arg(row.userId)
                               .arg(row.username, row.action, row.details));
}

// A database with an administrator, a cashier and a disabled manager. The
// process-wide manager is signed out again before the file goes away.
struct Fixture
{
    // Must stay the first member: members are initialised in order of declaration, and the inserts
    // below need the open database. Destruction runs the other way round, so the destructor body
    // still finds the database in place.
    TestDatabase t;
    // A borrowed pointer to the shared instance; the fixture signs it out but does not delete it.
    UserManager* users = UserManager::instance();
    // The order of these three inserts matters to lookups(), which expects "till1" at index 1 and
    // "gone" at index 2 of getAllUsers().
    int adminId = insertAccount(QStringLiteral("boss"), hashOf(kAdminPassword), QStringLiteral("Admin"));
    int cashierId = insertAccount(QStringLiteral("till1"), hashOf(kCashierPassword), QStringLiteral("Cashier"));
    int disabledId =
        insertAccount(QStringLiteral("gone"), hashOf(kCashierPassword), QStringLiteral("Manager"), false);

    // With an account still signed in, logout() writes a "Logout" row, so it has to run before the
    // members are destroyed. With nobody signed in it writes nothing.
    ~Fixture() { users->logout(); }

    // Check the result in each test: a refused sign-in leaves the earlier state in place, and
    // later checks would then run under the wrong account. A good sign-in adds a "Login" row, so
    // take the row count for rowsSince() after it.
    bool signInAdmin() { return users->login(QStringLiteral("boss"), kAdminPassword); }
    // Activity rows written after this call.
    QList<ActivityRow> rowsSince(qsizetype before) const { return activityRows().mid(before); }
};

// Names the manager call a data row should make. Create is left out of the vanished-account rows
// because it does not act on an existing account.
enum class Operation { Create, Update, ChangePassword, Toggle, Delete };

} // namespace

// The macro specialises a template at global scope, so it has to stand after the anonymous
// namespace closes, although the enum lives inside it.
Q_DECLARE_METATYPE(Operation)

class TestUserManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs private slots as tests and takes a slot named like a test plus "_data" as the
    // source of its rows. A new test must be declared here, and its data slot must keep the
    // matching name, or it does not run as intended.
    void login_data();
    void login();
    void loginWritesLastLoginAndTheLoginRow();
    void failedLoginKeepsTheSignedInAccount();
    void legacyHashIsReplacedAfterGoodSignIn();
    void signInCarriesThePreviousLastLogin();
    void permissionsFollowSignInState();
    void logoutWritesItsRowBeforeClearing();
    void changeOwnPassword();
    void operationsOnAVanishedAccountFail_data();
    void operationsOnAVanishedAccountFail();
    void guardedOperationsNeedManageUsers_data();
    void guardedOperationsNeedManageUsers();
    void createUser();
    void createUserWithTakenNameFails();
    void updateUser();
    void updateOfSignedInAccount_data();
    void updateOfSignedInAccount();
    void changePasswordForcesChange();
    void changePasswordOfOwnAccount();
    void ownAccountCannotBeToggledOrDeleted();
    void toggleUserStatus();
    void deleteUserKeepsItsActivity();
    void adminResetPassword_data();
    void adminResetPassword();
    void lookups();
    void activityLogNewestFirst();
    void validateUsername_data();
    void validateUsername();
    void validateEmail_data();
    void validateEmail();
    void passwordStrength_data();
    void passwordStrength();
    void canAccessFeature_data();
    void canAccessFeature();
};

void TestUserManager::login_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The activity row a refused sign-in leaves against the account it
    // named; a name that is no account leaves none (there is none to name).
    QTest::addColumn<QString>("failedAccount");
    QTest::addColumn<QString>("failedDetails");
    const QString wrong = QStringLiteral("Wrong password");
    QTest::newRow("right password") << "boss" << kAdminPassword << true << QString() << QString();
    QTest::newRow("wrong password") << "boss" << "Admin-pass2" << false << "boss" << wrong;
    // Passwords are compared as typed; a blank at the end is not trimmed away.
    QTest::newRow("password with a trailing blank") << "boss" << kAdminPassword + " " << false << "boss" << wrong;
    // User names match by exact case, so "Boss" is an unknown account and leaves no activity row,
    // unlike a wrong password for "boss".
    QTest::newRow("user name in other case") << "Boss" << kAdminPassword << false << QString() << QString();
    QTest::newRow("unknown account") << "nobody" << kAdminPassword << false << QString() << QString();
    // The password is right here, so the refusal comes from the disabled state alone, and the log
    // gives that reason instead of "Wrong password".
    QTest::newRow("disabled account, right password")
        << "gone" << kCashierPassword << false << "gone" << "Sign-in refused: account disabled";
    QTest::newRow("empty password") << "boss" << "" << false << "boss" << wrong;
}

void TestUserManager::login()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, failedAccount);
    QFETCH(QString, failedDetails);
    Fixture f;
    QCOMPARE(f.users->login(username, password), accepted);
    QCOMPARE(f.users->isLoggedIn(), accepted);
    QCOMPARE(f.users->getCurrentUsername(), accepted ? username : QString());
    if (!accepted) {
        // An id of -1 marks the empty User that stands for nobody signed in; the lookups return
        // the same mark for an account they do not find.
        QCOMPARE(f.users->getCurrentUser().id, -1);
        // The expected row is built here and not in the data slot, because account ids exist only
        // once the fixture has inserted them. An unknown account leaves the list empty.
        QList<ActivityRow> expected;
        if (!failedAccount.isEmpty())
            expected << ActivityRow{scalar("SELECT id FROM users WHERE username = ?", {failedAccount}).toInt(),
                                    failedAccount, QStringLiteral("Login Failed"), failedDetails};
        // The whole log is compared. The fixture writes no activity rows, so an extra row from
        // login() would fail the test.
        QCOMPARE(activityRows(), expected);
    }
}

void TestUserManager::loginWritesLastLoginAndTheLoginRow()
{
    Fixture f;
    // The starting point: with a null here, the non-null value after the sign-in must come from
    // login().
    QVERIFY(scalar("SELECT last_login FROM users WHERE id = ?", {f.adminId}).isNull());
    QVERIFY(f.signInAdmin());
    const User current = f.users->getCurrentUser();
    QCOMPARE(current.id, f.adminId);
    QCOMPARE(current.role, UserRole::Admin);
    QCOMPARE(current.fullName, QStringLiteral("boss Person"));
    QCOMPARE(current.createdBy, QStringLiteral("test"));
    QVERIFY(current.createdDate.isValid());
    // The signed-in account keeps the time of the sign-in before this one, while the table column
    // already holds the new time, as the next check shows. Loading the account after the column is
    // updated would break this.
    QVERIFY(!current.lastLogin.isValid()); // first sign-in
    QVERIFY(!scalar("SELECT last_login FROM users WHERE id = ?", {f.adminId}).isNull());
    QCOMPARE(activityRows(),
             QList<ActivityRow>({{f.adminId, "boss", "Login", "User logged in successfully"}}));
}

void TestUserManager::failedLoginKeepsTheSignedInAccount()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    // A wrong password for another account must not end or replace the running session, so "boss"
    // keeps both name and permissions.
    QVERIFY(!f.users->login(QStringLiteral("till1"), QStringLiteral("wrong")));
    QCOMPARE(f.users->getCurrentUsername(), QStringLiteral("boss"));
    QVERIFY(f.users->hasPermission(Permission::ManageUsers));
}

void TestUserManager::legacyHashIsReplacedAfterGoodSignIn()
{
    Fixture f;
    const QString password = QStringLiteral("old-till-password");
    // Old releases stored upper- or lower-case hex; both must still work.
    const int id = insertAccount(QStringLiteral("veteran"), legacyHashOf(password).toUpper(),
                                 QStringLiteral("Manager"));

    // A refused sign-in must leave the old hash untouched, down to its upper-case letters. Only a
    // matching password gives the manager the plain text it needs to compute the new format.
    QVERIFY(!f.users->login(QStringLiteral("veteran"), QStringLiteral("not-it")));
    QCOMPARE(scalar("SELECT password_hash FROM users WHERE id = ?", {id}).toString(),
             legacyHashOf(password).toUpper());

    QVERIFY(f.users->login(QStringLiteral("veteran"), password));
    const QString stored = scalar("SELECT password_hash FROM users WHERE id = ?", {id}).toString();
    QVERIFY2(stored.startsWith(QLatin1String("pbkdf2-sha256$")), qPrintable(stored));
    // The account in memory must carry the replaced hash as well, not the one read before the
    // upgrade.
    QCOMPARE(f.users->getCurrentUser().passwordHash, stored);
    QVERIFY(PasswordHasher::verify(password, stored));

    // The second sign-in goes through the new format and must leave the stored string as it is, so
    // the replacement happens once and not at every sign-in.
    f.users->logout();
    QVERIFY(f.users->login(QStringLiteral("veteran"), password));
    QCOMPARE(scalar("SELECT password_hash FROM users WHERE id = ?", {id}).toString(), stored);
}

void TestUserManager::signInCarriesThePreviousLastLogin()
{
    Fixture f;
    QVERIFY(run("UPDATE users SET last_login = '2021-03-04 05:06:07' WHERE id = ?", {f.adminId}));
    QVERIFY(f.signInAdmin());
    // Stored in UTC, read as UTC (shown in local time by the windows).
    QCOMPARE(f.users->getCurrentUser().lastLogin, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    // This call reads the time just written by the sign-in, not the older time kept in
    // getCurrentUser().
    const QDateTime stored = f.users->getLastLogin(f.adminId);
    QVERIFY(stored.isValid());
    // The literal is in local time and may be some hours away from UTC, which does not matter
    // against a sign-in years later.
    QVERIFY(stored > QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
}

void TestUserManager::permissionsFollowSignInState()
{
    Fixture f;
    QVERIFY(!f.users->hasPermission(Permission::ViewSales));
    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    QVERIFY(f.users->hasPermission(Permission::MakeSales));
    QVERIFY(!f.users->hasPermission(Permission::ManageUsers));
    // Cashier is also the role of the empty User after logout, so the role alone does not tell
    // whether somebody is signed in.
    QCOMPARE(f.users->getCurrentUserRole(), UserRole::Cashier);
    f.users->logout();
    // A cashier may view the inventory, yet both view permissions are gone after logout.
    // Permission checks must therefore look at the sign-in state before the role.
    QVERIFY(!f.users->hasPermission(Permission::ViewSales));
    QVERIFY(!f.users->hasPermission(Permission::ViewInventory));
}

void TestUserManager::logoutWritesItsRowBeforeClearing()
{
    Fixture f;
    // Without a signed-in account there is no id or name to put in the row, so the action is
    // dropped.
    f.users->logUserAction(QStringLiteral("Sale Completed"), QStringLiteral("before sign-in"));
    f.users->logout(); // nobody signed in: nothing
    QVERIFY(activityRows().isEmpty());

    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    f.users->logUserAction(QStringLiteral("Sale Completed"), QStringLiteral("Sale #1"));
    f.users->logout();
    // The "Logout" row still carries the cashier's id and name. Clearing the account first would
    // lose both.
    QCOMPARE(activityRows(), QList<ActivityRow>({
                                 {f.cashierId, "till1", "Login", "User logged in successfully"},
                                 {f.cashierId, "till1", "Sale Completed", "Sale #1"},
                                 {f.cashierId, "till1", "Logout", "User logged out"},
                             }));
    QVERIFY(!f.users->isLoggedIn());
    QCOMPARE(f.users->getCurrentUser().id, -1);
    // The cleared account falls back to the Cashier role, so code that reads only the role would
    // treat a signed-out state as a cashier.
    QCOMPARE(f.users->getCurrentUser().role, UserRole::Cashier);
}

void TestUserManager::changeOwnPassword()
{
    Fixture f;
    // The password given is the right one for "till1"; the call fails because there is no current
    // account to change.
    QVERIFY(!f.users->changeOwnPassword(kCashierPassword, QStringLiteral("x"))); // nobody signed in
    // Set before the sign-in, because login() loads the flag into the current account.
    QVERIFY(run("UPDATE users SET must_change_password = 1 WHERE id = ?", {f.cashierId}));
    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    QVERIFY(f.users->getCurrentUser().mustChangePassword);
    const qsizetype before = activityRows().size();

    QVERIFY(!f.users->changeOwnPassword(QStringLiteral("wrong"), QStringLiteral("Fresh-pass9")));
    QVERIFY(f.rowsSince(before).isEmpty());

    QVERIFY(f.users->changeOwnPassword(kCashierPassword, QStringLiteral("Fresh-pass9")));
    QVERIFY(!f.users->getCurrentUser().mustChangePassword);
    QCOMPARE(scalar("SELECT must_change_password FROM users WHERE id = ?", {f.cashierId}).toInt(), 0);
    QCOMPARE(f.rowsSince(before),
             QList<ActivityRow>({{f.cashierId, "till1", "Change Own Password", "Password changed successfully"}}));
    // The hash in memory moved with the table: a second change needs the new password.
    QVERIFY(f.users->changeOwnPassword(QStringLiteral("Fresh-pass9"), QStringLiteral("Fresh-pass10")));

    // After two changes the first password must be refused and only the latest accepted, this time
    // checked against the table through a fresh sign-in.
    f.users->logout();
    QVERIFY(!f.users->login(QStringLiteral("till1"), kCashierPassword));
    QVERIFY(f.users->login(QStringLiteral("till1"), QStringLiteral("Fresh-pass10")));
}

void TestUserManager::operationsOnAVanishedAccountFail_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("update") << Operation::Update;
    QTest::newRow("change password") << Operation::ChangePassword;
    QTest::newRow("toggle") << Operation::Toggle;
    QTest::newRow("delete") << Operation::Delete;
}

// Another window removed the account: nothing may be reported as done.
void TestUserManager::operationsOnAVanishedAccountFail()
{
    QFETCH(Operation, operation);
    Fixture f;
    QVERIFY(f.signInAdmin());
    // Read while the row still exists, so the update below gets a complete User whose id no longer
    // matches anything.
    User edited = f.users->getUserById(f.cashierId);
    // Direct SQL, so neither a permission check nor an activity row gets in the way of the count
    // taken below.
    TestSql::exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {f.cashierId});
    QCOMPARE(scalar("SELECT COUNT(*) FROM users WHERE id = ?", {f.cashierId}).toInt(), 0);
    const qsizetype rowsBefore = activityRows().size();

    edited.fullName = QStringLiteral("Changed");
    // Starts as true so that a case which assigns nothing fails the check below and cannot pass by
    // accident.
    bool result = true;
    switch (operation) {
    case Operation::Update: result = f.users->updateUser(edited); break;
    case Operation::ChangePassword: result = f.users->changePassword(f.cashierId, QStringLiteral("x")); break;
    case Operation::Toggle: result = f.users->toggleUserStatus(f.cashierId); break;
    case Operation::Delete: result = f.users->deleteUser(f.cashierId); break;
    case Operation::Create: break;
    }
    // In SQL an UPDATE or DELETE that matches no row still succeeds. The manager therefore has to
    // look at whether a row was affected, not only at whether the statement ran.
    QVERIFY(!result);
    QCOMPARE(activityRows().size(), rowsBefore);
}

void TestUserManager::guardedOperationsNeedManageUsers_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("signInAs"); // empty: nobody signed in
    // Five operations with three sign-in states each give 15 rows.
    const QList<QPair<const char*, Operation>> operations = {
        {"create", Operation::Create},
        {"update", Operation::Update},
        {"change password", Operation::ChangePassword},
        {"toggle", Operation::Toggle},
        {"delete", Operation::Delete},
    };
    for (const auto& [name, operation] : operations) {
        QTest::addRow("%s, nobody signed in", name) << operation << QString();
        QTest::addRow("%s, cashier", name) << operation << QStringLiteral("till1");
        QTest::addRow("%s, manager", name) << operation << QStringLiteral("lead");
    }
}

void TestUserManager::guardedOperationsNeedManageUsers()
{
    QFETCH(Operation, operation);
    QFETCH(QString, signInAs);
    Fixture f;
    // The fixture's own manager account is disabled, so an active one is added to show that the
    // Manager role is refused too. It shares the cashier password, which lets one login() call
    // serve both names.
    insertAccount(QStringLiteral("lead"), hashOf(kCashierPassword), QStringLiteral("Manager"));
    if (!signInAs.isEmpty())
        QVERIFY(f.users->login(signInAs, kCashierPassword));

    // Joins the listed columns of all accounts into one string, so a single comparison covers
    // added, removed and changed rows. In SQLite a null in one of the columns makes the joined
    // value null, and group_concat skips it, so only add columns that are filled.
    const QString usersBefore = scalar("SELECT group_concat(username || role || is_active || password_hash || "
                                       "must_change_password, '|') FROM users").toString();
    // Counted after the sign-in, whose own "Login" row would otherwise look like a row from the
    // refused operation.
    const qsizetype rowsBefore = activityRows().size();

    // The target is "boss", who is not signed in for any data row. The refusal thus cannot come
    // from the rule that protects one's own account.
    User edited = f.users->getUserById(f.adminId);
    edited.fullName = QStringLiteral("Changed");
    User fresh;
    fresh.username = QStringLiteral("newbie");
    fresh.fullName = QStringLiteral("New Person");
    fresh.email = QStringLiteral("newbie@shop.example");

    bool result = true;
    switch (operation) {
    case Operation::Create: result = f.users->createUser(fresh, QStringLiteral("Newbie-pass1")); break;
    case Operation::Update: result = f.users->updateUser(edited); break;
    case Operation::ChangePassword: result = f.users->changePassword(f.adminId, QStringLiteral("x")); break;
    case Operation::Toggle: result = f.users->toggleUserStatus(f.adminId); break;
    case Operation::Delete: result = f.users->deleteUser(f.adminId); break;
    }
    QVERIFY(!result);
    QCOMPARE(scalar("SELECT group_concat(username || role || is_active || password_hash || "
                    "must_change_password, '|') FROM users").toString(),
             usersBefore);
    QCOMPARE(activityRows().size(), rowsBefore);
}

void TestUserManager::createUser()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    User fresh;
    fresh.username = QStringLiteral("newbie");
    fresh.fullName = QStringLiteral("New Person");
    fresh.email = QStringLiteral("newbie@shop.example");
    fresh.role = UserRole::Accountant;
    fresh.isActive = true;
    fresh.mustChangePassword = true; // not a column createUser writes
    const qsizetype before = activityRows().size();
    QVERIFY(f.users->createUser(fresh, QStringLiteral("Newbie-pass1")));

    const User stored = f.users->getUserByUsername(QStringLiteral("newbie"));
    QVERIFY(stored.id > 0);
    QCOMPARE(stored.fullName, fresh.fullName);
    QCOMPARE(stored.email, fresh.email);
    QCOMPARE(stored.role, UserRole::Accountant);
    // The creator is the user name of the signed-in account, not something the caller passes in
    // the User.
    QCOMPARE(stored.createdBy, QStringLiteral("boss"));
    QVERIFY(stored.createdDate.isValid());
    // The role is stored as its name in text, which is also what insertAccount() writes.
    QCOMPARE(scalar("SELECT role FROM users WHERE id = ?", {stored.id}).toString(), QStringLiteral("Accountant"));
    QCOMPARE(scalar("SELECT must_change_password FROM users WHERE id = ?", {stored.id}).toInt(), 0);
    QVERIFY(PasswordHasher::verify(QStringLiteral("Newbie-pass1"), stored.passwordHash));
    QCOMPARE(f.rowsSince(before), QList<ActivityRow>({{f.adminId, "boss", "Create User", "Created user: newbie"}}));
}

void TestUserManager::createUserWithTakenNameFails()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    User copy;
    // Only the user name collides; the full name and email are new, so the failure is due to the
    // name.
    copy.username = QStringLiteral("till1");
    copy.fullName = QStringLiteral("Copy");
    copy.email = QStringLiteral("copy@shop.example");
    const qsizetype before = activityRows().size();
    // Must come before the call that logs. The test also fails if the message never appears, and
    // the pattern is tied only to the start because the reason follows the colon.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UserManager\\] Create user failed:")));
    QVERIFY(!f.users->createUser(copy, QStringLiteral("Copy-pass1")));
    QCOMPARE(scalar("SELECT COUNT(*) FROM users WHERE username = 'till1'").toInt(), 1);
    QVERIFY(f.rowsSince(before).isEmpty());
}

void TestUserManager::updateUser()
{
    Fixture f;
    // Set beforehand to show that updateUser() leaves the flag alone; it must still be 1 at the
    // end.
    QVERIFY(run("UPDATE users SET must_change_password = 1 WHERE id = ?", {f.cashierId}));
    QVERIFY(f.signInAdmin());
    User edited = f.users->getUserById(f.cashierId);
    const QString hashBefore = edited.passwordHash;
    edited.username = QStringLiteral("till9");
    edited.fullName = QStringLiteral("Till Nine");
    edited.email = QStringLiteral("till9@shop.example");
    edited.role = UserRole::Viewer;
    edited.isActive = false;
    // A password hash in the passed User must not reach the table. Passwords change through the
    // password calls only.
    edited.passwordHash = QStringLiteral("ignored");
    const qsizetype before = activityRows().size();
    QVERIFY(f.users->updateUser(edited));

    const User stored = f.users->getUserById(f.cashierId);
    QCOMPARE(stored.username, QStringLiteral("till9"));
    QCOMPARE(stored.fullName, QStringLiteral("Till Nine"));
    QCOMPARE(stored.email, QStringLiteral("till9@shop.example"));
    QCOMPARE(stored.role, UserRole::Viewer);
    QVERIFY(!stored.isActive);
    QCOMPARE(stored.passwordHash, hashBefore);
    QCOMPARE(stored.createdBy, QStringLiteral("test"));
    QCOMPARE(scalar("SELECT must_change_password FROM users WHERE id = ?", {f.cashierId}).toInt(), 1);
    // The log text uses the new name, "till9", not the one the account had before the update.
    QCOMPARE(f.rowsSince(before), QList<ActivityRow>({{f.adminId, "boss", "Update User", "Updated user: till9"}}));
}

void TestUserManager::updateOfSignedInAccount_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<UserRole>("role");
    QTest::addColumn<bool>("accepted");
    // An account may not take away its own access: losing the Admin role or the active state is
    // refused, alone or together. Only the last row, which keeps both, goes through.
    QTest::newRow("deactivate itself") << false << UserRole::Admin << false;
    QTest::newRow("drop to Manager") << true << UserRole::Manager << false;
    QTest::newRow("drop to Cashier and deactivate") << false << UserRole::Cashier << false;
    QTest::newRow("keep role and state") << true << UserRole::Admin << true;
}

void TestUserManager::updateOfSignedInAccount()
{
    QFETCH(bool, active);
    QFETCH(UserRole, role);
    QFETCH(bool, accepted);
    Fixture f;
    QVERIFY(f.signInAdmin());
    User self = f.users->getCurrentUser();
    // Name and user name change in every data row, so a refused update would also show if it saved
    // just the harmless fields.
    self.fullName = QStringLiteral("The Owner");
    self.username = QStringLiteral("owner");
    self.isActive = active;
    self.role = role;
    const qsizetype before = activityRows().size();
    QCOMPARE(f.users->updateUser(self), accepted);

    const User stored = f.users->getUserById(f.adminId);
    // For "drop to Manager" the update is refused, so the stored role stays Admin, the full name
    // stays "boss Person", no log row is added and the current name stays "boss".
    QCOMPARE(stored.role, accepted ? role : UserRole::Admin);
    QCOMPARE(stored.isActive, true);
    QCOMPARE(stored.fullName, accepted ? QStringLiteral("The Owner") : QStringLiteral("boss Person"));
    QCOMPARE(f.rowsSince(before).size(), accepted ? 1 : 0);
    // Holds for accepted and refused rows alike: the running session must not lose its rights.
    QVERIFY(f.users->hasPermission(Permission::ManageUsers));
    // Later log rows carry the account's name as it now stands.
    QCOMPARE(f.users->getCurrentUsername(), accepted ? QStringLiteral("owner") : QStringLiteral("boss"));
}

void TestUserManager::changePasswordForcesChange()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    const qsizetype before = activityRows().size();
    QVERIFY(f.users->changePassword(f.cashierId, QStringLiteral("Temp-pass7")));
    // A password set by somebody else is temporary, so the flag goes to 1. changeOwnPassword()
    // does the opposite and clears it.
    QCOMPARE(scalar("SELECT must_change_password FROM users WHERE id = ?", {f.cashierId}).toInt(), 1);
    QCOMPARE(f.rowsSince(before),
             QList<ActivityRow>({{f.adminId, "boss", "Change Password",
                                  QStringLiteral("Password changed for user ID: %1").arg(f.cashierId)}}));
    f.users->logout();
    QVERIFY(!f.users->login(QStringLiteral("till1"), kCashierPassword));
    QVERIFY(f.users->login(QStringLiteral("till1"), QStringLiteral("Temp-pass7")));
    QVERIFY(f.users->getCurrentUser().mustChangePassword);
}

void TestUserManager::changePasswordOfOwnAccount()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    // The own account gets no exception: the flag is set here too, and both the table and the
    // account in memory must show it.
    QVERIFY(f.users->changePassword(f.adminId, QStringLiteral("Self-pass3")));
    QVERIFY(f.users->getCurrentUser().mustChangePassword);
    QCOMPARE(scalar("SELECT must_change_password FROM users WHERE id = ?", {f.adminId}).toInt(), 1);
    // The forced change that follows checks the password just set.
    QVERIFY(f.users->changeOwnPassword(QStringLiteral("Self-pass3"), QStringLiteral("Self-pass4")));
}

void TestUserManager::ownAccountCannotBeToggledOrDeleted()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    const qsizetype before = activityRows().size();
    QVERIFY(!f.users->toggleUserStatus(f.adminId));
    QVERIFY(!f.users->deleteUser(f.adminId));
    // Covers both refusals: a switched-off account would give 0, and so would a deleted one, since
    // scalar() then finds no row.
    QCOMPARE(scalar("SELECT is_active FROM users WHERE id = ?", {f.adminId}).toInt(), 1);
    QCOMPARE(activityRows().size(), before);
}

void TestUserManager::toggleUserStatus()
{
    Fixture f;
    QVERIFY(f.signInAdmin());
    // Called twice to cover both directions, from 1 to 0 and back to 1.
    QVERIFY(f.users->toggleUserStatus(f.cashierId));
    QCOMPARE(scalar("SELECT is_active FROM users WHERE id = ?", {f.cashierId}).toInt(), 0);
    QVERIFY(f.users->toggleUserStatus(f.cashierId));
    QCOMPARE(scalar("SELECT is_active FROM users WHERE id = ?", {f.cashierId}).toInt(), 1);
    // The extra parentheses around the expected row keep the commas in its braces from being read
    // as separate macro arguments.
    QCOMPARE(activityRows().last(),
             (ActivityRow{f.adminId, "boss", "Toggle User Status",
                          QStringLiteral("Toggled status for user ID: %1").arg(f.cashierId)}));
    QVERIFY(!f.users->toggleUserStatus(9999)); // no such row: nothing was done
}

void TestUserManager::deleteUserKeepsItsActivity()
{
    Fixture f;
    // Leaves three rows for "till1": "Login", "Sale Completed" and "Logout". This is the 3 counted
    // after the account is deleted.
    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    f.users->logUserAction(QStringLiteral("Sale Completed"), QStringLiteral("Sale #7"));
    f.users->logout();
    QVERIFY(f.signInAdmin());
    QVERIFY(f.users->deleteUser(f.cashierId));

    QCOMPARE(f.users->getUserById(f.cashierId).id, -1);
    // What the account did stays on record, under its user name.
    QCOMPARE(scalar("SELECT COUNT(*) FROM user_activity_log WHERE user_id = ? AND username = 'till1'",
                    {f.cashierId}).toInt(), 3);
    QCOMPARE(scalar("SELECT details FROM user_activity_log WHERE action = 'Sale Completed'").toString(),
             QStringLiteral("Sale #7"));
    // References are enforced again afterwards.
    QCOMPARE(scalar("PRAGMA foreign_keys").toInt(), 1);
    QCOMPARE(activityRows().last(), (ActivityRow{f.adminId, "boss", "Delete User",
                                                 QStringLiteral("Deleted user ID: %1").arg(f.cashierId)}));
}

void TestUserManager::adminResetPassword_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("changed");
    QTest::newRow("active account") << "till1" << true;
    QTest::newRow("disabled account") << "gone" << false;
    QTest::newRow("unknown account") << "nobody" << false;
    // The reset also needs the exact case of the user name.
    QTest::newRow("other case") << "TILL1" << false;
}

void TestUserManager::adminResetPassword()
{
    QFETCH(QString, username);
    QFETCH(bool, changed);
    Fixture f;
    // Works with nobody signed in, so it cannot rest on the ManageUsers permission as
    // changePassword() does.
    QCOMPARE(f.users->adminResetPassword(username, QStringLiteral("Reset-pass5")), changed);
    // Nobody is signed in at the sign-in window: the row names the account reset.
    if (changed)
        QCOMPARE(activityRows(), QList<ActivityRow>({{f.cashierId, username, "Password Reset",
                                                      "Temporary password set with the owner recovery code"}}));
    else
        QVERIFY(activityRows().isEmpty());
    // Empty when no account has this name, as for "nobody"; then neither branch below applies. For
    // "gone" the row exists and must still hold its first hash.
    const QString stored = scalar("SELECT password_hash FROM users WHERE username = ?", {username}).toString();
    if (changed) {
        QCOMPARE(scalar("SELECT must_change_password FROM users WHERE username = ?", {username}).toInt(), 1);
        QVERIFY(PasswordHasher::verify(QStringLiteral("Reset-pass5"), stored));
    } else if (!stored.isEmpty()) {
        QCOMPARE(stored, hashOf(kCashierPassword));
    }
}

void TestUserManager::lookups()
{
    Fixture f;
    QVERIFY(run("UPDATE users SET must_change_password = 1, role = 'Viewer' WHERE id = ?", {f.cashierId}));
    const QList<User> all = f.users->getAllUsers();
    QCOMPARE(all.size(), 3);
    // The index follows the order in which the fixture inserted the accounts.
    QCOMPARE(all[1].username, QStringLiteral("till1"));
    QCOMPARE(all[1].role, UserRole::Viewer);
    // The table holds 1 for this account, but the list still reports false. Code that needs the
    // flag must not take it from a list entry.
    QVERIFY(!all[1].mustChangePassword); // not among the columns the lists read
    QVERIFY(!all[2].isActive);

    const QList<User> active = f.users->getActiveUsers();
    // "boss" and "till1"; the disabled "gone" is left out.
    QCOMPARE(active.size(), 2);
    QCOMPARE(f.users->getUserById(f.disabledId).username, QStringLiteral("gone"));
    QCOMPARE(f.users->getUserById(12345).id, -1);
    QCOMPARE(f.users->getUserByUsername(QStringLiteral("nobody")).id, -1);
    // This account has never signed in, so its empty last_login gives an invalid date and not some
    // default time.
    QVERIFY(!f.users->getLastLogin(f.cashierId).isValid());
}

void TestUserManager::activityLogNewestFirst()
{
    Fixture f;
    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    // Rows written within one second share a time stamp; the newest still comes first.
    for (const char* details : {"first", "second", "third"})
        f.users->logUserAction(QStringLiteral("Note"), QString::fromLatin1(details));
    // Moves one row into the past although its id is higher than that of the "Login" row, so
    // sorting by id alone would give a different result.
    QVERIFY(run("UPDATE user_activity_log SET timestamp = '2020-01-01 00:00:00' WHERE details = 'first'"));

    // The account has four rows and the limit is 3. By time and then by newest, they run third,
    // second, "Login", first, so the back-dated "first" falls out here and comes last once the
    // limit is 10.
    const auto log = f.users->getUserActivityLog(f.cashierId, 3);
    QCOMPARE(log.size(), 3);
    // Each entry pairs the text "action - details" with the time of the row.
    QCOMPARE(log[0].first, QStringLiteral("Note - third"));
    QCOMPARE(log[1].first, QStringLiteral("Note - second"));
    QCOMPARE(log[2].first, QStringLiteral("Login - User logged in successfully"));
    QVERIFY(log[0].second.isValid());
    QCOMPARE(f.users->getUserActivityLog(f.cashierId, 10).last().first, QStringLiteral("Note - first"));
}

void TestUserManager::validateUsername_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("ownId"); // exclude the account "till1" itself
    QTest::addColumn<bool>("valid");
    QTest::newRow("two characters") << "ab" << false << false;
    QTest::newRow("three characters") << "abc" << false << true;
    QTest::newRow("taken") << "till1" << false << false;
    QTest::newRow("own name, own id") << "till1" << true << true;
    // "TILL1" counts as free beside "till1", in line with login(), which tells names apart by
    // case.
    QTest::newRow("taken name in other case") << "TILL1" << false << true;
    // A disabled account keeps its name reserved.
    QTest::newRow("taken by a disabled account") << "gone" << false << false;
}

void TestUserManager::validateUsername()
{
    QFETCH(QString, username);
    QFETCH(bool, ownId);
    QFETCH(bool, valid);
    Fixture f;
    // An id of -1 leaves no account out of the search for duplicates. The account's own id lets an
    // edit form keep an unchanged name.
    QCOMPARE(f.users->validateUsername(username, ownId ? f.cashierId : -1), valid);
}

void TestUserManager::validateEmail_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("ownId");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "anna@shop.co.ke" << false << true;
    QTest::newRow("all allowed signs") << "a.b_c%d+e-f9@shop-1.example" << false << true;
    // The part after the last dot needs more than one letter.
    QTest::newRow("one-letter ending") << "anna@shop.k" << false << false;
    QTest::newRow("no at sign") << "anna.shop.example" << false << false;
    QTest::newRow("with a space") << "an na@shop.example" << false << false;
    // In a regular expression "$" also matches just before a final line break, so a pattern that
    // ends in it would let this address through.
    QTest::newRow("trailing line break") << "anna@shop.example\n" << false << false;
    QTest::newRow("taken") << "till1@shop.example" << false << false;
    // The address belongs to the cashier's own row, which the passed id leaves out of the
    // duplicate check.
    QTest::newRow("own address, own id") << "till1@shop.example" << true << true;
}

void TestUserManager::validateEmail()
{
    QFETCH(QString, email);
    QFETCH(bool, ownId);
    QFETCH(bool, valid);
    Fixture f;
    QCOMPARE(f.users->validateEmail(email, ownId ? f.cashierId : -1), valid);
}

void TestUserManager::passwordStrength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("strength");
    QTest::newRow("three lower") << "abc" << "Weak";
    QTest::newRow("eight lower") << "abcdefgh" << "Weak";
    // Length alone lifts this one: the same lower-case letters at eight characters are still
    // "Weak".
    QTest::newRow("twelve lower") << "abcdefghijkl" << "Medium";
    QTest::newRow("eight mixed with digit") << "Abcdefg1" << "Medium";
    QTest::newRow("twelve, all four kinds") << "Abcdefghij1!" << "Strong";
    // The mix of kinds lifts this one, at only four characters, but "Strong" takes length as well.
    QTest::newRow("short, all four kinds") << "Ab1!" << "Medium";
    // Same length as "abcdefgh", which is "Weak". The only difference is the last letter, which
    // counts as a sign and not as a lower-case letter.
    QTest::newRow("non-ASCII letter counts as a sign") << "abcdefgé" << "Medium";
    QTest::newRow("empty") << "" << "Weak";
}

void TestUserManager::passwordStrength()
{
    QFETCH(QString, password);
    QFETCH(QString, strength);
    // A static call that needs neither database nor account, hence no Fixture.
    QCOMPARE(UserManager::getPasswordStrength(password), strength);
}

void TestUserManager::canAccessFeature_data()
{
    QTest::addColumn<QString>("feature");
    QTest::addColumn<bool>("cashier");
    QTest::addColumn<bool>("admin");
    QTest::newRow("inventory") << "inventory" << true << true;
    QTest::newRow("reports") << "reports" << false << true;
    QTest::newRow("analytics") << "analytics" << false << true;
    QTest::newRow("users") << "users" << false << true;
    QTest::newRow("settings") << "settings" << false << true;
    // Feature names match by exact case. A name that is not known is refused even to the
    // administrator.
    QTest::newRow("other case") << "Inventory" << false << false;
    QTest::newRow("unknown") << "payroll" << false << false;
}

void TestUserManager::canAccessFeature()
{
    QFETCH(QString, feature);
    QFETCH(bool, cashier);
    QFETCH(bool, admin);
    Fixture f;
    // With nobody signed in each feature is refused, also "inventory", which both roles may open.
    QVERIFY(!f.users->canAccessFeature(feature));
    QVERIFY(f.users->login(QStringLiteral("till1"), kCashierPassword));
    QCOMPARE(f.users->canAccessFeature(feature), cashier);
    // Signs in over the cashier without a logout between; a good sign-in replaces the current
    // account.
    QVERIFY(f.signInAdmin());
    QCOMPARE(f.users->canAccessFeature(feature), admin);
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the full class definition, or its meta-object code would be missing at link time.
QUORVANE_TEST_MAIN(TestUserManager)
#include "tst_usermanager.moc"
