#pragma once

#include "access/accountfixture.h"
#include "access/usermanager.h"
#include "data/database.h"

#include <QtTest>

// Signs in as the built-in admin or as a fresh account of another role.
inline bool signInAs(const QString& role)
{
    UserManager::instance()->logout();
    if (role == QLatin1String("Admin"))
        return UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword());
    AccountFixture::Account a;
    a.role = role;
    a.username = role.toLower();
    a.password = QStringLiteral("pw-") + a.username;
    AccountFixture::insert(a);
    return UserManager::instance()->login(a.username, a.password);
}
