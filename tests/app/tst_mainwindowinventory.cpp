/*
 * Drives the till's main window through its menus and checks the stock window behind them: one
 * shared non-modal window for managing, a fresh modal one for adding a product, and the question
 * asked when unsaved edits meet Exit or Log out. The tests sign in a Manager on a fresh database
 * and keep the main window in an inner block, so it is gone before the logout. Results are read
 * from the grid models, the activity log and the products table. Dialog answers are queued in a
 * ModalScript before the action that raises them, because a modal dialog holds up the call that
 * opened it.
 */
#include "access/modalscript.h"
#include "app/productspanel.h"
#include "selling/productgridmodel.h"
#include "backoffice/inventorydialog.h"
#include "backoffice/inventorygrid.h"
#include "support/testsql.h"
#include "tillfixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>

using namespace TillFixture;

namespace {

// Counts rows by exact action text over the whole log, so expected numbers add up within a test: 1
// after the first opening, 2 after a reopening.
int logged(const QString& action)
{
    return TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM user_activity_log WHERE action = ?"), {action}).toInt();
}

// Hidden dialogs are skipped because a closed WA_DeleteOnClose window stays a child until the
// event loop deletes it, and findChildren would still return it.
QList<InventoryDialog*> openInventoryWindows(QWidget& w)
{
    QList<InventoryDialog*> out;
    for (InventoryDialog* d : w.findChildren<InventoryDialog*>())
        if (d->isVisible())
            out.append(d);
    return out;
}

// Searches the till's own grid model, not the inventory window's, so a match proves that a saved
// change crossed over. The match is exact, case included.
bool tillShows(MainWindow& w, const QString& name)
{
    ProductGridModel* m = w.products()->gridModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, 0), ProductGridModel::NameRole).toString() == name)
            return true;
    return false;
}

} // namespace

class TestMainWindowInventory : public QObject
{
    Q_OBJECT

private slots:
    void everyEntryOpensTheOneWindow();
    void addProductOpensAFreshModalWindow();
    void unsavedEditsAreAskedAboutOnExitAndLogOut_data();
    void unsavedEditsAreAskedAboutOnExitAndLogOut();
};

void TestMainWindowInventory::everyEntryOpensTheOneWindow()
{
    auto t = freshTill();
    QVERIFY(signIn(QStringLiteral("Manager")));
    {
        MainWindow w(t->db());
        w.show();
        QAction* menuEntry = entry(w, QStringLiteral("&Inventory"), QStringLiteral("Manage Inventory"));
        QVERIFY(menuEntry);
        menuEntry->trigger();
        QCOMPARE(openInventoryWindows(w).size(), 1);
        InventoryDialog* window = openInventoryWindows(w).first();
        QVERIFY(!window->isModal());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

        // The toolbar entry and the status bar's button raise the same window.
        QToolBar* bar = w.findChild<QToolBar*>(QStringLiteral("quickActionsToolBar"));
        QVERIFY(bar);
        // The toolbar has to hold the same QAction object as the menu; an equal text on another
        // action would not pass.
        QVERIFY(bar->actions().contains(menuEntry));
        QPushButton* button = nullptr;
        for (QPushButton* b : w.statusBar()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Inventory"))
                button = b;
        QVERIFY(button);
        button->click();
        QCOMPARE(openInventoryWindows(w).size(), 1);
        // Still 1 after the second click: raising a window that is already open writes no further
        // log row.
        QCOMPARE(logged(QStringLiteral("Managed Inventory")), 1);

        // A save in the window reaches the till's product grid.
        const int id = window->gridModel()->rows().first().stored.id;
        const int row = window->gridModel()->rowOfProduct(id);
        QVERIFY(window->gridModel()->setData(window->gridModel()->index(row, InventoryGrid::Name),
                                             QStringLiteral("Renamed on the back office")));
        QVERIFY(window->onSaveChangesClicked());
        QVERIFY(tillShows(w, QStringLiteral("Renamed on the back office")));

        // QPointer turns null on deletion, where the raw pointer would dangle. The deletion is
        // deferred, so QTRY_VERIFY has to run the event loop before the menu can be shown to build
        // a new window.
        QPointer<InventoryDialog> guard = window;
        window->close();
        QTRY_VERIFY(guard.isNull());
        menuEntry->trigger();
        QCOMPARE(openInventoryWindows(w).size(), 1);
        QCOMPARE(logged(QStringLiteral("Managed Inventory")), 2);
        openInventoryWindows(w).first()->close();
    }
    UserManager::instance()->logout();
}

void TestMainWindowInventory::addProductOpensAFreshModalWindow()
{
    auto t = freshTill();
    QVERIFY(signIn(QStringLiteral("Manager")));
    {
        MainWindow w(t->db());
        w.show();
        entry(w, QStringLiteral("&Inventory"), QStringLiteral("Manage Inventory"))->trigger();
        InventoryDialog* nonModal = openInventoryWindows(w).first();

        ModalScript script;
        bool sawNewRow = false;
        // This runs while trigger() below is still inside the dialog, so the captured locals are
        // alive. The result goes into a flag because QVERIFY in a lambda would leave just the
        // lambda.
        script.handleDialog<InventoryDialog>([&sawNewRow, nonModal](InventoryDialog* d) {
            sawNewRow = d != nonModal && d->isModal() && d->tabs()->currentIndex() == InventoryDialog::StockTab
                        && d->gridModel()->rows().last().isNew;
            // The new product's row is the last one, so the name is written at rowCount() - 1.
            const int row = d->gridModel()->rowCount() - 1;
            d->gridModel()->setData(d->gridModel()->index(row, InventoryGrid::Name), QStringLiteral("Sisal rope"));
            d->onSaveChangesClicked();
            d->reject();
        });
        entry(w, QStringLiteral("&Inventory"), QStringLiteral("Add Product"))->trigger();
        QVERIFY(script.allAnswered());
        QVERIFY(sawNewRow);
        QCOMPARE(logged(QStringLiteral("Add Product")), 1);
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = 'Sisal rope'")).toInt(), 1);
        QVERIFY(tillShows(w, QStringLiteral("Sisal rope")));
        nonModal->close();
    }
    UserManager::instance()->logout();
}

void TestMainWindowInventory::unsavedEditsAreAskedAboutOnExitAndLogOut_data()
{
    QTest::addColumn<bool>("logOut");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("tillClosed");
    // Two roads times three answers give six rows. The answers are cast to int because the column
    // is declared as int and QtTest checks the type of the data streamed in.
    for (bool logOut : {false, true}) {
        const char* road = logOut ? "log out" : "exit";
        QTest::addRow("%s, cancel", road) << logOut << int(QMessageBox::Cancel) << false << false;
        QTest::addRow("%s, save", road) << logOut << int(QMessageBox::Save) << true << true;
        QTest::addRow("%s, discard", road) << logOut << int(QMessageBox::Discard) << false << true;
    }
}

// File > Exit and Log out ask about unsaved stock edits as closing the
// inventory window does; Cancel keeps the till, the window and the edit.
void TestMainWindowInventory::unsavedEditsAreAskedAboutOnExitAndLogOut()
{
    QFETCH(bool, logOut);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, tillClosed);
    auto t = freshTill();
    QVERIFY(signIn(QStringLiteral("Manager")));
    {
        MainWindow w(t->db());
        w.show();
        entry(w, QStringLiteral("&Inventory"), QStringLiteral("Manage Inventory"))->trigger();
        InventoryDialog* window = openInventoryWindows(w).first();
        const int id = window->gridModel()->rows().first().stored.id;
        QVERIFY(window->gridModel()->setData(
            window->gridModel()->index(window->gridModel()->rowOfProduct(id), InventoryGrid::Name),
            QStringLiteral("Typed before leaving")));

        ModalScript script;
        // Log out asks its own question first, so its Yes must be queued ahead of the answer about
        // unsaved edits. Exit goes straight to the second question.
        if (logOut)
            script.answerMessage(QMessageBox::Yes);
        script.answerMessage(QMessageBox::StandardButton(answer));
        entry(w, QStringLiteral("&File"), logOut ? QStringLiteral("Log out") : QStringLiteral("Exit"))->trigger();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.last().title, QStringLiteral("Unsaved Changes"));
        // Asks the database, not the grid model, because the model holds the typed name before
        // anything is saved.
        QCOMPARE(TestSql::scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = 'Typed before leaving'"))
                     .toInt(),
                 saved ? 1 : 0);
        QCOMPARE(!w.isVisible(), tillClosed);
        // The session ends just when Log out goes through: log out with Save gives false, log out
        // with Cancel gives true, and exit with Save gives true, since Exit leaves the user signed
        // in.
        QCOMPARE(UserManager::instance()->isLoggedIn(), !(logOut && tillClosed));
        // The window pointer is used again only after Cancel; with the other answers the dialog
        // may already be deleted.
        if (!tillClosed) {
            QCOMPARE(openInventoryWindows(w).size(), 1);
            QVERIFY(window->hasUnsavedChanges());
        }
    }
    UserManager::instance()->logout();
}

QUORVANE_TEST_MAIN(TestMainWindowInventory)
#include "tst_mainwindowinventory.moc"
