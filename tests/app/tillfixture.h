#pragma once

#include "access/accountfixture.h"
#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/colorscheme.h"
#include "app/mainwindow.h"
#include "data/productrepository.h"
#include "selling/cartservice.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <memory>

// A seeded till database with one account per role (password "pw-<role>")
// and helpers to find the till window's menu entries.
namespace TillFixture {

inline QString passwordOf(const QString& role)
{
    return QStringLiteral("pw-") + role.toLower();
}

inline QString usernameOf(const QString& role)
{
    return role.toLower();
}

// A fresh seeded database with the four non-admin accounts.
inline std::unique_ptr<TestDatabase> freshTill()
{
    TestEnv::clearSettings();
    ThemeManager::instance()->setTheme(AppTheme::Light);
    applyMoneyFormat(BusinessSettings{});
    auto t = std::make_unique<TestDatabase>(true, true);
    for (const char* role : {"Manager", "Cashier", "Viewer", "Accountant"}) {
        AccountFixture::Account a;
        a.role = QString::fromLatin1(role);
        a.username = usernameOf(a.role);
        a.password = passwordOf(a.role);
        a.fullName = a.role + QStringLiteral(" Person");
        AccountFixture::insert(a);
    }
    return t;
}

inline bool signIn(const QString& role)
{
    if (role == QLatin1String("Admin"))
        return UserManager::instance()->login(QStringLiteral("admin"), Database::startingAdminPassword());
    return UserManager::instance()->login(usernameOf(role), passwordOf(role));
}

// A menu text as shown: the marks of its Alt letter taken out.
inline QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Menus and entries are found by the text a person reads, whichever letter
// is their Alt key.
inline QMenu* menuTitled(QMainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->menu() && withoutMnemonic(a->text()) == withoutMnemonic(title))
            return a->menu();
    return nullptr;
}

inline QAction* entry(QMainWindow& w, const QString& menu, const QString& text)
{
    if (QMenu* m = menuTitled(w, menu))
        for (QAction* a : m->actions())
            if (withoutMnemonic(a->text()) == withoutMnemonic(text))
                return a;
    return nullptr;
}

// Puts `quantity` of the product on the till's current cart.
inline void addToCart(MainWindow& w, const Product& p, int quantity)
{
    CartItem line;
    line.productId = p.id;
    line.productName = p.name;
    line.price = p.price;
    line.costPrice = p.costPrice;
    line.quantity = quantity;
    w.carts()->addItem(line);
}

} // namespace TillFixture
