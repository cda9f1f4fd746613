#include "app/cartpanel.h"
#include "selling/cartservice.h"
#include "menuwalk.h"
#include "tillfixture.h"

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QKeySequence>
#include <QTimer>

using namespace MenuWalk;
using namespace TillFixture;

namespace {

// Entries that act on the till itself and open no window by design.
const QStringList kWithoutWindow{QStringLiteral("New Sale"), QStringLiteral("New Cart"), QStringLiteral("Clear Cart"),
                                 QStringLiteral("Log out"), QStringLiteral("Exit"), QStringLiteral("Sync Now"),
                                 QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Classic (WinForms)"),
                                 QStringLiteral("System Native"), QStringLiteral("Silver Glossy")};

} // namespace

// Every menu entry of the till, for every role, opens its window or says
// "Access Denied"; none does nothing.
class TestMenuEntries : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;

private slots:
    void init() { t = freshTill(); }
    void cleanup()
    {
        UserManager::instance()->logout();
        t.reset();
    }

    // Alt and one letter reach exactly one thing: each top menu has its own
    // letter, and so has every entry within its menu (submenus and the
    // cart's own menu too), whatever the country shows or hides.
    void everyMenuHasItsOwnAltLetters()
    {
        QVERIFY(signIn(QStringLiteral("Admin")));
        MainWindow w(t->db());
        w.carts()->createCart(QString()); // the cart menu lists its entries with two carts
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList faults;
        const auto check = [&faults](const QString& where, const QList<QAction*>& actions) {
            QHash<QKeySequence, QString> taken;
            for (QAction* a : actions) {
                if (a->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(a->text());
                if (key.isEmpty())
                    faults << QStringLiteral("%1: \"%2\" has no Alt letter").arg(where, a->text());
                else if (taken.contains(key))
                    faults << QStringLiteral("%1: \"%2\" and \"%3\" share %4")
                                  .arg(where, taken.value(key), a->text(), key.toString());
                else
                    taken.insert(key, a->text());
            }
        };
        check(QStringLiteral("menu bar"), w.menuBar()->actions());
        QList<QMenu*> menus = w.findChildren<QMenu*>();
        std::unique_ptr<QMenu> cartMenu(w.cartSide()->createCartActionsMenu());
        menus << cartMenu.get();
        int walked = 0;
        for (QMenu* menu : menus) {
            if (menu->actions().isEmpty())
                continue;
            check(withoutMnemonic(menu->title()), menu->actions());
            ++walked;
        }
        QVERIFY(walked > 1);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The entries other texts name are still where they say.
        QVERIFY(entry(w, QStringLiteral("Sales"), QStringLiteral("Open Shift...")));
        QVERIFY(entry(w, QStringLiteral("Sales"), QStringLiteral("Close Shift...")));
        QVERIFY(entry(w, QStringLiteral("Settings"), QStringLiteral("Preferences")));
    }

    void everyEntryAnswers_data()
    {
        QTest::addColumn<QString>("role");
        for (const char* role : {"Admin", "Manager", "Cashier", "Viewer", "Accountant"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }
    void everyEntryAnswers()
    {
        QFETCH(QString, role);
        QVERIFY(signIn(role));
        MainWindow w(t->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const CartItem line = cartLine();
        int answered = 0;
        for (QAction* action : menuEntries(w)) {
            const QString text = withoutMnemonic(action->text());
            if (kWithoutWindow.contains(text) || !action->isEnabled())
                continue;
            w.carts()->clearCurrent();
            w.carts()->addItem(line); // checkout and discount need a line
            action->setVisible(true); // the other country's entries too
            const QWidgetList before = openWindows(&w);
            ModalCloser closer;
            action->trigger();
            QCoreApplication::processEvents();
            QWidgetList opened;
            for (QWidget* now : openWindows(&w))
                if (!before.contains(now))
                    opened.append(now);
            QVERIFY2(!closer.seen.isEmpty() || !opened.isEmpty(),
                     qPrintable(QStringLiteral("%1 did nothing for %2").arg(text, role)));
            for (QWidget* window : opened)
                window->close();
            QCoreApplication::processEvents();
            ++answered;
        }
        QVERIFY(answered > 20);
    }
};

QUORVANE_TEST_MAIN(TestMenuEntries)
#include "tst_menuentries.moc"
