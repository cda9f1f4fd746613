#pragma once

#include "access/passwordhasher.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtDebug>

// Puts accounts straight into the users table of the test database, so the
// screens under test start from a known list without going through the
// guarded account operations.
namespace AccountFixture {

// Hashing is slow on purpose; each test password is hashed once per run.
inline QString hashOf(const QString& password)
{
    static QHash<QString, QString> cache;
    auto it = cache.find(password);
    if (it == cache.end())
        it = cache.insert(password, PasswordHasher::hash(password));
    return it.value();
}

struct Account
{
    QString username;
    QString password;
    QString role = QStringLiteral("Cashier");
    bool active = true;
    QString fullName = {};
    QString email = {};
    bool mustChangePassword = false;
};

// Returns the new account's id, -1 on failure. Full name and e-mail default
// to texts made from the user name.
inline int insert(const Account& a)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active, "
                             "created_by, must_change_password) VALUES (?, ?, ?, ?, ?, ?, 'test', ?)"));
    q.addBindValue(a.username);
    q.addBindValue(hashOf(a.password));
    q.addBindValue(a.fullName.isEmpty() ? a.username + QStringLiteral(" Person") : a.fullName);
    q.addBindValue(a.email.isEmpty() ? a.username + QStringLiteral("@shop.example") : a.email);
    q.addBindValue(a.role);
    q.addBindValue(a.active ? 1 : 0);
    q.addBindValue(a.mustChangePassword ? 1 : 0);
    if (!q.exec()) {
        qWarning() << "[AccountFixture] insert failed" << q.lastError().text();
        return -1;
    }
    return q.lastInsertId().toInt();
}

inline QVariant column(int userId, const QString& name)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(name));
    q.addBindValue(userId);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

} // namespace AccountFixture
