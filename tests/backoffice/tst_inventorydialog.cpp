#include "access/modalscript.h"
#include "backoffice/inventoryalerts.h"
#include "backoffice/inventorydialog.h"
#include "backoffice/inventorygrid.h"
#include "backoffice/inventoryoverview.h"
#include "inventoryfixture.h"
#include "selling/inventorymanager.h"
#include "support/testenv.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace InventoryGrid;

namespace {

bool type(InventoryDialog& w, int productId, int column, const QString& text)
{
    InventoryGridModel* m = w.gridModel();
    const int row = m->rowOfProduct(productId);
    return row >= 0 && m->setData(m->index(row, column), text);
}

QString shown(InventoryDialog& w, int productId, int column)
{
    InventoryGridModel* m = w.gridModel();
    return m->data(m->index(m->rowOfProduct(productId), column)).toString();
}

void answerInt(ModalScript& script, int value)
{
    script.handleDialog<QInputDialog>([value](QInputDialog* d) {
        d->setIntValue(value);
        d->accept();
    });
}

} // namespace

class TestInventoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void editAddDeleteThroughTheWindowAndReopen();
    void failedSaveFromTheClosePromptKeepsTheWindowOpen();
    void saleWhileEditingKeepsTheTypedRowAndRefreshesTheOthers();
    void bulkRestockWritesEachMovementAndReloadsOnce();
    void rightsAreAskedAtEachAction();
    void overviewSearchAndFilterCount();
};

void TestInventoryDialog::editAddDeleteThroughTheWindowAndReopen()
{
    InventoryShop shop(QStringLiteral("Admin"), QStringLiteral("njeri"));
    InventoryManager monitor(shop.db());
    const int tea = shop.addProduct(QStringLiteral("Tea"), 12, 20, 1000, 25, QStringLiteral("T1"));
    const int gone = shop.addProduct(QStringLiteral("Old stock"), 3, 20, 500, 10, QStringLiteral("OLD1"));
    {
        InventoryDialog w(shop.db(), &monitor);
        QSignalSpy changed(&w, &InventoryDialog::productsChanged);
        QVERIFY(type(w, tea, Name, QStringLiteral("Tea 500g")));
        QVERIFY(type(w, tea, Cost, QStringLiteral("12.50")));
        QVERIFY(type(w, tea, Stock, QStringLiteral("40")));
        QVERIFY(type(w, tea, Reorder, QStringLiteral("6")));
        w.tabs()->setCurrentIndex(InventoryDialog::StockTab);
        w.onAddNewItemClicked();
        const int row = w.gridModel()->rowCount() - 1;
        QVERIFY(w.gridModel()->setData(w.gridModel()->index(row, Name), QStringLiteral("Cocoa")));
        QVERIFY(w.unsavedBanner()->isHidden() == false);
        QVERIFY(w.onSaveChangesClicked());
        QCOMPARE(changed.size(), 1);
        QVERIFY(w.unsavedBanner()->isHidden());
        QCOMPARE(w.statusLine()->text(), QStringLiteral("Successfully saved 2 products!"));
        // Delete a stored product through the confirmation.
        const int goneRow = w.gridModel()->rowOfProduct(gone);
        w.stockView()->setCurrentIndex(w.gridModel()->index(goneRow, Name));
        ModalScript script;
        script.answerMessage(QMessageBox::Yes);
        w.onDeleteItemClicked();
        QVERIFY(script.allAnswered());
        QCOMPARE(script.seen.first().title, QStringLiteral("Confirm Deletion"));
        QCOMPARE(script.seen.first().text, QStringLiteral("Delete 'Old stock'?"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(w.gridModel()->rowOfProduct(gone), -1);
    }
    InventoryDialog again(shop.db(), &monitor);
    QCOMPARE(shown(again, tea, Name), QStringLiteral("Tea 500g"));
    QCOMPARE(shown(again, tea, Cost), QStringLiteral("12.50"));
    QCOMPARE(shown(again, tea, Price), QStringLiteral("15.63"));
    QCOMPARE(shown(again, tea, Stock), QStringLiteral("40"));
    QCOMPARE(shown(again, tea, Reorder), QStringLiteral("6"));
    QStringList names;
    for (const InventoryGridRow& r : again.gridModel()->rows())
        names << r.stored.name;
    QCOMPARE(names, (QStringList{QStringLiteral("Cocoa"), QStringLiteral("Tea 500g")}));
    // The deleted product stays findable by id, inactive.
    const Product old = shop.product(gone);
    QCOMPARE(old.name, QStringLiteral("Old stock"));
    QVERIFY(!old.isActive);
    QCOMPARE(shop.count(QStringLiteral("user_activity_log"), QStringLiteral("action = 'Delete Product' AND username = 'njeri'")), 1);
}

void TestInventoryDialog::failedSaveFromTheClosePromptKeepsTheWindowOpen()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    const int a = shop.addProduct(QStringLiteral("Flour"), 10);
    const int b = shop.addProduct(QStringLiteral("Yeast"), 10);
    InventoryDialog w(shop.db(), &monitor);
    w.show();
    QVERIFY(type(w, a, Stock, QStringLiteral("-1")));
    QVERIFY(type(w, b, Reorder, QStringLiteral("4")));
    QSignalSpy finished(&w, &QDialog::finished);

    {
    ModalScript script;
    script.answerMessage(QMessageBox::Save);
    script.answerMessage(QMessageBox::Ok);
    w.reject();
    QTRY_VERIFY_WITH_TIMEOUT(script.allAnswered(), 10000);
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Save Results"));
    QCOMPARE(script.seen.at(1).text, QStringLiteral("Some products could not be saved"));
    QVERIFY(w.isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(shown(w, a, Stock), QStringLiteral("-1"));
    QCOMPARE(w.gridModel()->rowAt(w.gridModel()->rowOfProduct(a)).error, QStringLiteral("Row 1: Invalid quantity"));
    QCOMPARE(shop.product(b).reorderLevel, 4);
    QVERIFY(w.unsavedBanner()->text().contains(QStringLiteral("1 row not saved")));
    }

    ModalScript discard;
    discard.answerMessage(QMessageBox::Discard);
    w.reject();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(shop.product(a).stockQuantity, 10);
}

void TestInventoryDialog::saleWhileEditingKeepsTheTypedRowAndRefreshesTheOthers()
{
    InventoryShop shop;
    InventoryManager monitor(shop.db());
    const int typed = shop.addProduct(QStringLiteral("Eggs tray"), 30);
    const int other = shop.addProduct(QStringLiteral("Eggs single"), 30);
    InventoryDialog w(shop.db(), &monitor);
    QVERIFY(type(w, typed, Stock, QStringLiteral("100")));
    const QString banner = w.unsavedBanner()->text();
    QCOMPARE(banner, QStringLiteral("1 unsaved change"));

    QVERIFY(shop.sell(typed, 4) > 0);
    QVERIFY(shop.sell(other, 5) > 0);
    monitor.refreshAfterSale(typed);
    monitor.refreshAfterSale(other);
    QCOMPARE(shown(w, typed, Stock), QStringLiteral("100"));
    QCOMPARE(shown(w, other, Stock), QStringLiteral("25"));
    w.onRefreshClicked();
    QCOMPARE(shown(w, typed, Stock), QStringLiteral("100"));
    QCOMPARE(w.unsavedBanner()->text(), banner);
    QVERIFY(w.unsavedBanner()->isHidden() == false);
}

void TestInventoryDialog::bulkRestockWritesEachMovementAndReloadsOnce()
{
    InventoryShop shop(QStringLiteral("Manager"), QStringLiteral("otieno"));
    InventoryManager monitor(shop.db());
    QList<int> listed;
    for (int i = 0; i < 30; ++i) {
        const int stock = i % 3 == 0 ? 50 : i % 3; // healthy, 1 (critical) or 2 (low at reorder 9)
        const int id = shop.addProduct(QStringLiteral("Part %1").arg(i, 2, 10, QLatin1Char('0')), stock, 9);
        if (stock <= 9)
            listed.append(id);
    }
    InventoryDialog w(shop.db(), &monitor);
    QCOMPARE(w.alertsModel()->rowCount(), int(listed.size()));
    QCOMPARE(w.alertsBannerLabel()->text(), QStringLiteral("20 products need attention (10 CRITICAL)"));
    QSignalSpy resets(w.gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&w, &InventoryDialog::productsChanged);

    ModalScript script;
    answerInt(script, 10);
    w.onBulkRestockClicked();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.seen.first().title, QStringLiteral("Bulk Restock"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(w.statusLine()->text(), QStringLiteral("Restocked 20 of 20 items"));
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments"), QStringLiteral("adjusted_by = 'otieno' AND change_qty = 10")),
             20);
    QCOMPARE(w.alertsModel()->rowCount(), 0);
    QCOMPARE(w.alertsBannerLabel()->text(), QStringLiteral("All inventory levels are healthy!"));
    QCOMPARE(w.alertsBannerLabel()->property("kind").toString(), QStringLiteral("success"));
}

void TestInventoryDialog::rightsAreAskedAtEachAction()
{
    InventoryShop shop(QStringLiteral("Viewer"), QStringLiteral("kamau"));
    InventoryManager monitor(shop.db());
    const int id = shop.addProduct(QStringLiteral("Candles"), 2, 20);
    InventoryDialog w(shop.db(), &monitor);
    QVERIFY(type(w, id, Name, QStringLiteral("Wax candles")));

    ModalScript script;
    script.answerMessage(QMessageBox::Ok);
    script.answerMessage(QMessageBox::Ok);
    script.answerMessage(QMessageBox::Ok);
    w.onSaveChangesClicked();
    w.onBulkRestockClicked();
    w.onAddNewItemClicked();
    QVERIFY(script.allAnswered());
    QStringList texts;
    for (const ModalScript::Seen& s : script.seen)
        texts << s.title + QStringLiteral(": ") + s.text;
    QCOMPARE(texts, (QStringList{QStringLiteral("Access Denied: You do not have permission to edit products."),
                                 QStringLiteral("Access Denied: You do not have permission to restock products."),
                                 QStringLiteral("Access Denied: You do not have permission to add products.")}));
    QCOMPARE(shop.product(id).name, QStringLiteral("Candles"));
    QCOMPARE(shop.product(id).stockQuantity, 2);
    QCOMPARE(shop.count(QStringLiteral("stock_adjustments")), 0);
}

void TestInventoryDialog::overviewSearchAndFilterCount()
{
    InventoryShop shop;
    shop.addProduct(QStringLiteral("Milk 1L"), 50, 20, 1000, 10, QStringLiteral("XABC1"));
    shop.addProduct(QStringLiteral("Juice"), 5, 25, 1000, 10, QString(), QStringLiteral("ABC Foods"));
    shop.addProduct(QStringLiteral("Water"), 6, 25);
    shop.addProduct(QStringLiteral("Soda"), 0, 25);
    InventoryOverviewModel m;
    m.setProducts(shop.db().products()->getAllProducts());
    QCOMPARE(m.counts().total, 4);
    m.setSearchText(QStringLiteral("abc"));
    QCOMPARE(m.counts().shown, 2);
    m.setSearchText(QStringLiteral(" milk"));
    QCOMPARE(m.counts().shown, 0);
    m.setSearchText(QString());
    m.setFilter(InventoryOverviewModel::LowOnly);
    QCOMPARE(m.counts().shown, 1);
    QCOMPARE(m.counts().low, 1);
    QCOMPARE(m.counts().critical, 0);
    QCOMPARE(m.counts().total, 4);
    m.setFilter(InventoryOverviewModel::AllItems);
    QCOMPARE(m.counts().critical, 1);
    QCOMPARE(m.counts().out, 1);
}

QUORVANE_TEST_MAIN(TestInventoryDialog)
#include "tst_inventorydialog.moc"
