#pragma once

#include "access/user.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The one owner of the signed-in account: checks credentials, answers
// permission questions, writes the activity log and makes every change to
// the users table after the first-run seed. GUI thread only.
class UserManager
{
public:
    static UserManager* instance();

    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // Sign-in state.
    bool login(const QString& username, const QString& password);
    void logout();
    bool isLoggedIn() const { return m_loggedIn; }
    User getCurrentUser() const { return m_current; }
    QString getCurrentUsername() const { return m_current.username; }
    UserRole getCurrentUserRole() const { return m_current.role; }
    bool hasPermission(Permission permission) const;
    bool canAccessFeature(const QString& feature) const;
    bool changeOwnPassword(const QString& currentPassword, const QString& newPassword);
    void logUserAction(const QString& action, const QString& details);
    void updateLastLogin(int userId);

    // Accounts.
    QList<User> getAllUsers();
    QList<User> getActiveUsers();
    User getUserById(int id);
    User getUserByUsername(const QString& username);
    QDateTime getLastLogin(int userId);
    bool createUser(const User& user, const QString& password);
    bool updateUser(const User& user);
    bool changePassword(int userId, const QString& newPassword);
    bool toggleUserStatus(int userId);
    bool deleteUser(int userId);
    // Only for the forgotten-password path, after the owner's recovery code
    // has been checked; it checks nobody's rights itself.
    bool adminResetPassword(const QString& username, const QString& newPassword);

    bool validateUsername(const QString& username, int excludeId);
    bool validateEmail(const QString& email, int excludeId);
    static QString getPasswordStrength(const QString& password);

    // Action and details joined by " - ", with the time stamp; newest first.
    QList<QPair<QString, QDateTime>> getUserActivityLog(int userId, int limit);

    static QString hashPassword(const QString& password);
    static bool verifyPassword(const QString& password, const QString& stored);

private:
    UserManager() = default;

    bool canManageUsers() const;
    bool isSignedInAccount(int userId) const;

    User m_current;
    bool m_loggedIn = false;
};
