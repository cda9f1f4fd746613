/*
 * Signs accounts in and out against the users table, keeps a copy of the signed-in account in
 * memory, and gates account changes on that copy's role. SQL goes through the small helpers at the
 * top: the read helpers turn rows into User values, and runStatement and runOnAccount do most of
 * the writes. A method that changes the signed-in account writes the row first and then mirrors
 * the change in m_current, because later password checks and log rows read that copy. Activity is
 * logged after the change has succeeded, through logUserAction when somebody is signed in and
 * through logForAccount otherwise.
 */
#include "usermanager.h"

#include "access/passwordhasher.h"
#include "data/boundquery.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// The column order is a contract with readUser, which reads by position 0 to 9. The text ends at
// the table name, so a condition appended to it must begin with a space.
const QString kUserColumns = QStringLiteral(
    "SELECT id, username, password_hash, full_name, email, role, is_active, created_date, "
    "last_login, created_by FROM users");

// SQLite writes "yyyy-MM-dd HH:mm:ss" (UTC, no zone); read it as it stands.
QDateTime readTimestamp(const QVariant& value)
{
    // An account that has not signed in yet has a null last_login; it comes back as an invalid
    // QDateTime.
    if (value.isNull())
        return {};
    const QString text = value.toString();
    QDateTime stamp = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Second try for values stored in ISO form, with a "T" between date and time and perhaps a
    // zone.
    if (!stamp.isValid())
        stamp = QDateTime::fromString(text, Qt::ISODate);
    // SQLite's datetime('now') is UTC.
    if (stamp.isValid() && stamp.timeSpec() == Qt::LocalTime)
        stamp.setTimeSpec(Qt::UTC);
    // The clock digits are relabelled, not shifted: "09:30:00" in the table becomes 09:30 UTC
    // whatever zone the machine is in. Text that named its own zone keeps it. Callers that display
    // the value have to convert it to local time themselves.
    return stamp;
}

// Fills the ten columns of kUserColumns, plus must_change_password when the
// query carries it as the eleventh.
User readUser(const QSqlQuery& query)
{
    User user;
    user.id = query.value(0).toInt();
    user.username = query.value(1).toString();
    user.passwordHash = query.value(2).toString();
    user.fullName = query.value(3).toString();
    user.email = query.value(4).toString();
    user.role = RoleManager::stringToRole(query.value(5).toString());
    user.isActive = query.value(6).toBool();
    user.createdDate = readTimestamp(query.value(7));
    user.lastLogin = readTimestamp(query.value(8));
    user.createdBy = query.value(9).toString();
    // Of the queries here only the one in login selects the eleventh column. Users from
    // getAllUsers, getUserById and the like keep the default mustChangePassword, so do not judge
    // that flag from them.
    if (query.record().count() > 10)
        user.mustChangePassword = query.value(10).toBool();
    return user;
}

// A failed query gives an empty list, just like a table without matches. The SQL is run as it
// stands with nothing bound, so pass fixed text only.
QList<User> readUsers(const QString& sql)
{
    QList<User> users;
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(sql))
        return users;
    while (query.next())
        users << readUser(query);
    return users;
}

// The condition is pasted into the SQL and must be fixed text with exactly one "?"; the key is
// bound to it. No match and a failed query both return a default User.
User readOneUser(const QString& condition, const QVariant& key)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(kUserColumns + QStringLiteral(" WHERE ") + condition);
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return User();
    return readUser(query);
}

// Runs one statement with positional values. With `mustChangeRow`, a
// statement that changed no row (an account removed from another till
// window) fails too, so nothing is reported done that was not.
bool runStatement(const QString& sql, const QVariantList& values, QString* error = nullptr,
                  bool mustChangeRow = false)
{
    QSqlQuery query(QSqlDatabase::database());
    if (!execBound(query, sql, values)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // SQLite counts the rows an UPDATE matched, even if the new values equal the old ones, so
    // saving an unchanged account still passes this test.
    if (!mustChangeRow || query.numRowsAffected() > 0)
        return true;
    if (error)
        *error = QStringLiteral("No such user account");
    return false;
}

// For statements aimed at one account by id: an id that matches no row is reported as a failure.
bool runOnAccount(const QString& sql, const QVariantList& values, QString* error = nullptr)
{
    return runStatement(sql, values, error, true);
}

// True when the count query finds no account but excludeId with `value`.
bool isUnused(const QString& sql, const QString& value, int excludeId)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(sql);
    query.addBindValue(value);
    query.addBindValue(excludeId);
    // If the check itself fails, the value counts as taken, so a database error cannot let a
    // duplicate through as unused.
    if (!query.exec() || !query.next())
        return false;
    // Example: while account 7 is edited and keeps its own name, the query skips id 7, counts 0
    // and the name is accepted. If account 9 has that name, the count is 1 and it is refused.
    return query.value(0).toInt() == 0;
}

// A row about an account when nobody (or somebody else) is signed in: a
// failed sign-in or a reset from the sign-in window. Only an existing
// account can be named: the log's user column refers to the accounts.
void logForAccount(const QString& username, const QString& action, const QString& details)
{
    QSqlQuery find(QSqlDatabase::database());
    if (!execBound(find, QStringLiteral("SELECT id, username FROM users WHERE username = ?"), {username})
        || !find.next())
        return;
    // The values are copied out before finish(), after which the query no longer has a current
    // row. The name logged is the one stored in the table, not the one typed.
    const QVariantList row{find.value(0), find.value(1).toString(), action, details};
    find.finish();
    runStatement(QStringLiteral("INSERT INTO user_activity_log (user_id, username, action, details, timestamp) "
                                "VALUES (?, ?, ?, ?, datetime('now'))"),
                 row);
}

} // namespace

// Created on the first call and kept until the program ends; callers must not delete the pointer.
UserManager* UserManager::instance()
{
    static UserManager manager;
    return &manager;
}

// Reads the active account by name, verifies the password, and only then sets the sign-in state. A
// refused attempt leaves an earlier sign-in untouched, since m_current is assigned after both
// checks.
bool UserManager::login(const QString& username, const QString& password)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral(
        "SELECT id, username, password_hash, full_name, email, role, is_active, created_date, "
        "last_login, created_by, must_change_password FROM users WHERE username = ? AND is_active = 1"));
    query.addBindValue(username);
    if (!query.exec()) {
        qDebug() << "[UserManager] Login query failed:" << query.lastError().text();
        return false;
    }
    // No row means the name is unknown or the account is switched off. logForAccount writes
    // nothing for an unknown name, so the fixed text about a disabled account lands only on
    // accounts it fits.
    if (!query.next()) {
        query.finish();
        logForAccount(username, QStringLiteral("Login Failed"), QStringLiteral("Sign-in refused: account disabled"));
        return false;
    }
    User user = readUser(query);
    query.finish();
    if (!PasswordHasher::verify(password, user.passwordHash)) {
        logForAccount(user.username, QStringLiteral("Login Failed"), QStringLiteral("Wrong password"));
        return false;
    }

    // A stored hash in another format is replaced here because the plain password is at hand only
    // during sign-in. If the update fails, the old hash stays in both the row and the copy, and
    // the sign-in goes on.
    if (!user.passwordHash.startsWith(QLatin1String("pbkdf2-sha256$"))) {
        const QString upgraded = PasswordHasher::hash(password);
        if (runStatement(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"),
                         {upgraded, user.id}))
            user.passwordHash = upgraded;
    }

    // Both members must be set before logUserAction, which does nothing while nobody is signed in.
    // The copy was read before updateLastLogin, so its lastLogin still holds the previous sign-in.
    m_current = user;
    m_loggedIn = true;
    updateLastLogin(user.id);
    logUserAction(QStringLiteral("Login"), QStringLiteral("User logged in successfully"));
    return true;
}

void UserManager::logout()
{
    if (!m_loggedIn)
        return;
    // Logged before the state is cleared, because the log row takes its id and name from
    // m_current.
    logUserAction(QStringLiteral("Logout"), QStringLiteral("User logged out"));
    m_current = User();
    m_loggedIn = false;
}

bool UserManager::hasPermission(Permission permission) const
{
    // The signed-in test comes first because a default User also carries some role value, which
    // must not grant anything after logout.
    return m_loggedIn && RoleManager::hasPermission(m_current.role, permission);
}

// Maps a feature name to the permission that opens it. The match is exact and case-sensitive:
// "reports" asks for ViewReports, while "Reports" or an unlisted name is refused.
bool UserManager::canAccessFeature(const QString& feature) const
{
    static const QList<QPair<QString, Permission>> features = {
        {QStringLiteral("inventory"), Permission::ViewInventory},
        {QStringLiteral("reports"), Permission::ViewReports},
        {QStringLiteral("analytics"), Permission::ViewAnalytics},
        {QStringLiteral("users"), Permission::ViewUsers},
        {QStringLiteral("settings"), Permission::AccessSettings},
    };
    for (const auto& entry : features) {
        if (entry.first == feature)
            return hasPermission(entry.second);
    }
    return false;
}

bool UserManager::changeOwnPassword(const QString& currentPassword, const QString& newPassword)
{
    // The current password is checked against the hash in memory, not a fresh read of the row,
    // which is why each password change for this account has to update m_current too.
    if (!m_loggedIn || !PasswordHasher::verify(currentPassword, m_current.passwordHash))
        return false;
    const QString hashed = PasswordHasher::hash(newPassword);
    if (!runStatement(QStringLiteral("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?"),
                      {hashed, m_current.id}))
        return false;
    // Without this, a second change in the same session would still ask for the old password.
    m_current.passwordHash = hashed;
    m_current.mustChangePassword = false;
    logUserAction(QStringLiteral("Change Own Password"), QStringLiteral("Password changed successfully"));
    return true;
}

// Writes a log row in the name of the signed-in account; while signed out it does nothing.
void UserManager::logUserAction(const QString& action, const QString& details)
{
    if (!m_loggedIn)
        return;
    // A lost log row must never stop the action it describes.
    runStatement(QStringLiteral("INSERT INTO user_activity_log (user_id, username, action, details, timestamp) "
                                "VALUES (?, ?, ?, ?, datetime('now'))"),
                 {m_current.id, m_current.username, action, details});
}

void UserManager::updateLastLogin(int userId)
{
    runStatement(QStringLiteral("UPDATE users SET last_login = datetime('now') WHERE id = ?"), {userId});
}

QList<User> UserManager::getAllUsers()
{
    return readUsers(kUserColumns);
}

QList<User> UserManager::getActiveUsers()
{
    return readUsers(kUserColumns + QStringLiteral(" WHERE is_active = 1"));
}

User UserManager::getUserById(int id)
{
    return readOneUser(QStringLiteral("id = ?"), id);
}

User UserManager::getUserByUsername(const QString& username)
{
    return readOneUser(QStringLiteral("username = ?"), username);
}

// Returns an invalid QDateTime for an unknown id, a failed query or an account that has never
// signed in.
QDateTime UserManager::getLastLogin(int userId)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("SELECT last_login FROM users WHERE id = ?"));
    query.addBindValue(userId);
    if (!query.exec() || !query.next())
        return {};
    return readTimestamp(query.value(0));
}

bool UserManager::canManageUsers() const
{
    return hasPermission(Permission::ManageUsers);
}

bool UserManager::isSignedInAccount(int userId) const
{
    // After logout m_current is a default User, so comparing ids alone could match an id that
    // belongs to nobody signed in.
    return m_loggedIn && userId == m_current.id;
}

bool UserManager::createUser(const User& user, const QString& password)
{
    if (!canManageUsers())
        return false;
    QString error;
    // must_change_password is not in the column list, so a new account gets the table's default
    // for it. The creator is recorded by user name, not by id.
    const bool ok = runStatement(
        QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                       "created_date, created_by) VALUES (?, ?, ?, ?, ?, ?, datetime('now'), ?)"),
        {user.username, PasswordHasher::hash(password), user.fullName, user.email,
         RoleManager::roleToString(user.role), user.isActive ? 1 : 0, m_current.username},
        &error);
    if (!ok) {
        qDebug() << "[UserManager] Create user failed:" << error;
        return false;
    }
    logUserAction(QStringLiteral("Create User"), QStringLiteral("Created user: ") + user.username);
    return true;
}

bool UserManager::updateUser(const User& user)
{
    if (!canManageUsers())
        return false;
    // The signed-in administrator must not lock itself out through an edit.
    if (isSignedInAccount(user.id) && (!user.isActive || user.role != UserRole::Admin))
        return false;
    QString error;
    // The password hash and creation data inside the passed User are ignored; passwords change
    // only through the password methods.
    const bool ok = runOnAccount(
        QStringLiteral("UPDATE users SET username = ?, full_name = ?, email = ?, role = ?, is_active = ? WHERE id = ?"),
        {user.username, user.fullName, user.email, RoleManager::roleToString(user.role),
         user.isActive ? 1 : 0, user.id},
        &error);
    if (!ok) {
        qDebug() << "[UserManager] Update user failed:" << error;
        return false;
    }
    // Keep the signed-in record in step with its own row, so later log rows
    // and receipts carry the new name.
    if (isSignedInAccount(user.id)) {
        m_current.username = user.username;
        m_current.fullName = user.fullName;
        m_current.email = user.email;
    }
    logUserAction(QStringLiteral("Update User"), QStringLiteral("Updated user: ") + user.username);
    return true;
}

// Sets another person's password, so the flag is set to 1 to mark it as temporary;
// changeOwnPassword sets it back to 0.
bool UserManager::changePassword(int userId, const QString& newPassword)
{
    if (!canManageUsers())
        return false;
    const QString hashed = PasswordHasher::hash(newPassword);
    if (!runOnAccount(QStringLiteral("UPDATE users SET password_hash = ?, must_change_password = 1 WHERE id = ?"),
                      {hashed, userId}))
        return false;
    if (isSignedInAccount(userId)) {
        m_current.passwordHash = hashed;
        m_current.mustChangePassword = true;
    }
    logUserAction(QStringLiteral("Change Password"),
                  QStringLiteral("Password changed for user ID: ") + QString::number(userId));
    return true;
}

// Flips the flag inside the UPDATE itself, so no earlier read can be out of date. The own account
// is refused, as switching it off would lock the user out.
bool UserManager::toggleUserStatus(int userId)
{
    if (!canManageUsers() || isSignedInAccount(userId))
        return false;
    if (!runOnAccount(QStringLiteral("UPDATE users SET is_active = NOT is_active WHERE id = ?"), {userId}))
        return false;
    logUserAction(QStringLiteral("Toggle User Status"),
                  QStringLiteral("Toggled status for user ID: ") + QString::number(userId));
    return true;
}

// Removes the account row but keeps its log rows. The order matters: read the foreign key setting,
// switch it off, run the transaction, and restore the setting once the transaction has ended.
bool UserManager::deleteUser(int userId)
{
    if (!canManageUsers() || isSignedInAccount(userId))
        return false;
    // The account's activity rows stay: they carry its user name and are
    // the record of what it did. Their user column refers to the accounts,
    // so that reference is not enforced for this one delete (the setting
    // cannot change inside a transaction).
    QSqlDatabase db = QSqlDatabase::database();
    bool enforced = false;
    {
        // The inner block destroys this query before the setting is changed and the transaction
        // begins, so no open read is left on the connection.
        QSqlQuery fk(db);
        enforced = fk.exec(QStringLiteral("PRAGMA foreign_keys")) && fk.next() && fk.value(0).toInt() != 0;
    }
    if (enforced)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Set up before the transaction so that it covers each return below, after the commit or
    // rollback. A connection that did not enforce foreign keys beforehand is left that way.
    const auto restore = qScopeGuard([&] {
        if (enforced)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    if (!db.transaction())
        return false;
    // An id without a row counts as a failure too, so that case is rolled back instead of being
    // committed and logged.
    if (!runOnAccount(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId}) || !db.commit()) {
        db.rollback();
        return false;
    }
    logUserAction(QStringLiteral("Delete User"), QStringLiteral("Deleted user ID: ") + QString::number(userId));
    return true;
}

bool UserManager::adminResetPassword(const QString& username, const QString& newPassword)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral(
        "UPDATE users SET password_hash = :h, must_change_password = 1 WHERE username = :u AND is_active = 1"));
    query.bindValue(QStringLiteral(":h"), PasswordHasher::hash(newPassword));
    query.bindValue(QStringLiteral(":u"), username);
    // A disabled or unknown account matches no row and is reported as a failure, so a reset cannot
    // reactivate an account.
    if (!query.exec() || query.numRowsAffected() <= 0)
        return false;
    // Nobody need be signed in at this point, so logUserAction could drop the entry; logForAccount
    // finds the account by name instead.
    logForAccount(username, QStringLiteral("Password Reset"),
                  QStringLiteral("Temporary password set with the owner recovery code"));
    return true;
}

// The text is not trimmed, so spaces count towards the three characters. For a new account, pass
// an excludeId that no row has.
bool UserManager::validateUsername(const QString& username, int excludeId)
{
    if (username.size() < 3)
        return false;
    return isUnused(QStringLiteral("SELECT COUNT(*) FROM users WHERE username = ? AND id != ?"), username,
                    excludeId);
}

bool UserManager::validateEmail(const QString& email, int excludeId)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$")));
    if (!pattern.match(email).hasMatch())
        return false;
    return isUnused(QStringLiteral("SELECT COUNT(*) FROM users WHERE email = ? AND id != ?"), email, excludeId);
}

// Scores 0 to 2 for length plus one for each kind of character present, 6 at most. "abcdefgh" gets
// 1 + 1 = 2, Weak; "Abcdef12" gets 1 + 3 = 4, Medium; "Abcdef1!" gets 1 + 4 = 5, Strong. Accented
// letters fall under the fourth kind.
QString UserManager::getPasswordStrength(const QString& password)
{
    static const QRegularExpression kinds[] = {
        QRegularExpression(QStringLiteral("[a-z]")),
        QRegularExpression(QStringLiteral("[A-Z]")),
        QRegularExpression(QStringLiteral("[0-9]")),
        QRegularExpression(QStringLiteral("[^a-zA-Z0-9]")),
    };
    int score = password.size() >= 12 ? 2 : password.size() >= 8 ? 1 : 0;
    for (const QRegularExpression& kind : kinds) {
        if (kind.match(password).hasMatch())
            ++score;
    }
    if (score <= 2)
        return QStringLiteral("Weak");
    if (score <= 4)
        return QStringLiteral("Medium");
    return QStringLiteral("Strong");
}

QList<QPair<QString, QDateTime>> UserManager::getUserActivityLog(int userId, int limit)
{
    QList<QPair<QString, QDateTime>> rows;
    QSqlQuery query(QSqlDatabase::database());
    // Time stamps are whole seconds, so the id decides the order of rows written within the same
    // second. SQLite reads a negative limit as no limit.
    query.prepare(QStringLiteral("SELECT action || ' - ' || details, timestamp FROM user_activity_log "
                                 "WHERE user_id = ? ORDER BY timestamp DESC, id DESC LIMIT ?"));
    query.addBindValue(userId);
    query.addBindValue(limit);
    if (!query.exec())
        return rows;
    while (query.next())
        rows.append({query.value(0).toString(), readTimestamp(query.value(1))});
    return rows;
}

QString UserManager::hashPassword(const QString& password)
{
    return PasswordHasher::hash(password);
}

bool UserManager::verifyPassword(const QString& password, const QString& stored)
{
    return PasswordHasher::verify(password, stored);
}
