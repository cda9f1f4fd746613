/*
 * Checks the product grid from data to pixels: how ProductGridModel merges a new catalogue, how
 * ProductFilterProxy narrows it, and how ProductCardDelegate sizes and paints the cards. The model
 * tests fill a model first and attach signal spies afterwards, so only the step under test is
 * counted. The layout tests put model and delegate into a real QListView and measure the
 * rectangles it hands out, while the paint test draws straight into an image. The stripe tests
 * call categoryStripeIndex without a model.
 */
#include "selling/productgridmodel.h"

#include "support/testenv.h"

#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>

namespace {

// The price follows from the id alone, 5001 for id 1, so two products with the same id and
// different names differ in the name only.
Product product(int id, const QString& name, int stock = 10, const QString& category = QStringLiteral("Drinks"),
                const QString& barcode = QString())
{
    Product p;
    p.id = id;
    p.name = name;
    p.price = 5000 + id;
    p.stockQuantity = stock;
    p.category = category;
    p.barcode = barcode;
    return p;
}

// Reads the display text in row order, so a comparison checks the order as well as the content.
// Takes the abstract model type so that it serves the proxy too.
QStringList names(const QAbstractItemModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data().toString();
    return out;
}

} // namespace

class TestProductGridModel : public QObject
{
    Q_OBJECT

private slots:
    // One product deleted, one renamed, one added: one remove, one change in
    // place, one append at the end.
    void syncProducts()
    {
        ProductGridModel model;
        // Done before the spies exist, so the signals of this first fill are not counted.
        model.setProducts({product(1, "Tea"), product(2, "Milk"), product(3, "Bread"), product(4, "Salt")});
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // Milk goes from row 1, which moves Bread up from row 2 to row 1, where it is renamed.
        // Sugar leads the new list yet lands at row 3: products already shown keep their places
        // and new ones go to the end, whatever order the list has.
        model.syncProducts({product(5, "Sugar"), product(1, "Tea"), product(3, "Brown Bread"), product(4, "Salt")});

        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        // rowsRemoved and rowsInserted carry the parent, then the first and last row, so equal
        // numbers at 1 and 2 mean a single row.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(removed.first().at(2).toInt(), 1);
        QCOMPARE(changed.size(), 1);
        // Row 1 is Bread's place after the removal; a change announced before it would have named
        // row 2.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 3);
        QCOMPARE(inserted.first().at(2).toInt(), 3);
        QCOMPARE(names(model), (QStringList{"Tea", "Brown Bread", "Salt", "Sugar"}));
    }

    // A sync compares the fields a card depends on. A product that differs only in barcode or tax
    // rate counts as unchanged and causes no repaint.
    void syncTakesOnlyShownFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("taken");
        QTest::newRow("name") << "name" << true;
        QTest::newRow("price") << "price" << true;
        QTest::newRow("stock") << "stock" << true;
        QTest::newRow("category") << "category" << true;
        QTest::newRow("reorder level") << "reorder" << true;
        QTest::newRow("barcode alone") << "barcode" << false;
        QTest::newRow("tax rate alone") << "tax" << false;
    }
    void syncTakesOnlyShownFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, taken);
        ProductGridModel model;
        const Product before = product(1, "Tea", 10, "Drinks", "111");
        model.setProducts({before});
        // Starts as a copy and gets one altered field per data row, so a signal can be traced to
        // that field alone.
        Product after = before;
        if (field == "name") after.name = "Green Tea";
        if (field == "price") after.price += 1;
        if (field == "stock") after.stockQuantity = 3;
        if (field == "category") after.category = "Hot";
        if (field == "reorder") after.reorderLevel = 5;
        if (field == "barcode") after.barcode = "222";
        if (field == "tax") after.taxRateBp = 0;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.syncProducts({after});
        QCOMPARE(changed.size(), taken ? 1 : 0);
        // The old barcode is still there: the sync skips such a product altogether, it does not
        // merely leave out the signal.
        if (field == "barcode")
            QCOMPARE(model.index(0).data(ProductGridModel::BarcodeRole).toString(), QStringLiteral("111"));
        if (taken)
            QCOMPARE(model.index(0).data(ProductGridModel::ReorderLevelRole).toInt(), after.reorderLevel);
    }

    void unchangedCatalogueSignalsNothing()
    {
        ProductGridModel model;
        const QList<Product> list{product(1, "Tea"), product(2, "Milk")};
        model.setProducts(list);
        QSignalSpy any(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Syncing the list already held must not emit anything, so a refresh without news leaves
        // the view undisturbed.
        model.syncProducts(list);
        QCOMPARE(any.size() + removed.size() + inserted.size(), 0);
    }

    void rolesAndFlags()
    {
        ProductGridModel model;
        model.setProducts({product(1, "Tea", 0, "Drinks", "6001"), product(2, "Milk", 4)});
        const QModelIndex out = model.index(0);
        QCOMPARE(out.data(Qt::ToolTipRole).toString(), QStringLiteral("Tea is out of stock"));
        QCOMPARE(model.index(1).data(Qt::ToolTipRole).toString(), QStringLiteral("Click to add Milk to cart"));
        // Stock 0 takes away ItemIsEnabled, so a view will not let the card be activated; the
        // tooltip changes along with it.
        QVERIFY(!(model.flags(out) & Qt::ItemIsEnabled));
        QVERIFY(model.flags(model.index(1)) & Qt::ItemIsEnabled);
        QCOMPARE(out.data(ProductGridModel::IdRole).toInt(), 1);
        // The helper gives 5000 plus the id, hence 5001 for Tea.
        QCOMPARE(out.data(ProductGridModel::PriceRole).value<Money>(), Money(5001));
        QCOMPARE(out.data(ProductGridModel::BarcodeRole).toString(), QStringLiteral("6001"));
        // Nothing is stored under Qt::UserRole itself, so the product data can be reached only
        // through the model's own named roles.
        QVERIFY(!out.data(Qt::UserRole).isValid());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The first argument is a product id, not a row: 2 is Milk, which sits in row 1.
        model.updateStock(2, 0);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!(model.flags(model.index(1)) & Qt::ItemIsEnabled));
        // No product has id 99. The call is ignored without a signal, so the count stays at 1.
        model.updateStock(99, 5);
        QCOMPARE(changed.size(), 1);
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing set") << "" << "" << QStringList{"Tea Leaves", "milk", "Bread", "Cola"};
        // A search of nothing but blanks counts as no search, instead of looking for three spaces.
        QTest::newRow("blanks only") << "   " << "" << QStringList{"Tea Leaves", "milk", "Bread", "Cola"};
        QTest::newRow("capitals find small letters") << "MILK" << "" << QStringList{"milk"};
        QTest::newRow("small letters find capitals") << "tea" << "" << QStringList{"Tea Leaves"};
        // The search looks into barcodes as well as names, and part of one is enough: "600" finds
        // 6001 and 6002.
        QTest::newRow("barcode") << "600" << "" << QStringList{"Bread", "Cola"};
        QTest::newRow("category") << "" << "Drinks" << QStringList{"Tea Leaves", "milk", "Cola"};
        // The category has to match exactly, while the search text ignores case.
        QTest::newRow("category is case-sensitive") << "" << "drinks" << QStringList{};
        // This text works like an empty category and lets every product through, so no real
        // category can bear that name and still be filtered on.
        QTest::newRow("all categories") << "" << "All Categories" << QStringList{"Tea Leaves", "milk", "Bread", "Cola"};
        QTest::newRow("search within category") << "co" << "Drinks" << QStringList{"Cola"};
        QTest::newRow("unknown category") << "" << "Toys" << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QStringList, shown);
        ProductGridModel model;
        model.setProducts({product(1, "Tea Leaves"), product(2, "milk"), product(3, "Bread", 5, "Bakery", "6001"),
                           product(4, "Cola", 5, "Drinks", "6002")});
        ProductFilterProxy proxy;
        proxy.setSourceModel(&model);
        proxy.setCategory(category);
        // Both conditions stay in force together, whichever was set last; a product must pass the
        // category and the search.
        proxy.setSearchText(search);
        QCOMPARE(names(proxy), shown);
    }

    // Spellings of one category that differ only in case or outer blanks must share a stripe
    // colour.
    void stripeColour_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("letter case") << "Drinks" << "DRINKS";
        QTest::newRow("blanks") << "Drinks" << "  drinks ";
    }
    void stripeColour()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(categoryStripeIndex(a), categoryStripeIndex(b));
        // The index picks one of eight stripes, so 0 to 7 is the whole permitted range.
        QVERIFY(categoryStripeIndex(a) >= 0 && categoryStripeIndex(a) < 8);
    }
    void stripeHashIsFnv1a()
    {
        // FNV-1a of "a" (one unit 0x61) is 0xe40c292c; its low bits are 4.
        QCOMPARE(categoryStripeIndex(QStringLiteral("a")), 4);
    }

    void cardsFillTheRow()
    {
        ProductGridModel model;
        model.setProducts({product(1, "Tea")});
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setSpacing(4);
        view.resize(700, 400);
        view.setModel(&model);
        ProductCardDelegate delegate(4, 20);
        view.setItemDelegate(&delegate);
        view.show();
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // initFrom() does not fill in this field. It has to be set by hand to give the delegate
        // the view whose width the cards should fill.
        option.widget = &view;
        const QSize size = delegate.sizeHint(option, model.index(0));
        const int v = view.viewport()->width();
        // A row of n cards takes n widths and n + 1 gaps of 4. With a viewport of 700 and cards of
        // 170, (700 - 4) / 174 gives 4 cards, which use 680 + 20 = 700 and leave nothing over.
        const int n = (v - 4) / (size.width() + 4);
        QVERIFY(size.width() >= 150);
        QVERIFY(size.height() >= 96);
        // Rows filled up to rounding and the room the view keeps for its bar.
        const int barRoom = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
        QVERIFY(v - (n * size.width() + (n + 1) * 4) < n + barRoom);
    }

    // However wide the grid, a row holds as many cards as they were sized
    // for: none wraps to leave a card-wide gap at the right.
    void rowHoldsTheCardsItWasSizedFor_data()
    {
        QTest::addColumn<int>("products");
        QTest::newRow("scroll bar hidden") << 8;
        QTest::newRow("scroll bar shown") << 60;
    }

    void rowHoldsTheCardsItWasSizedFor()
    {
        QFETCH(int, products);
        ProductGridModel model;
        QList<Product> list;
        for (int id = 1; id <= products; ++id)
            list << product(id, QStringLiteral("Item %1").arg(id));
        model.setProducts(list);
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setResizeMode(QListView::Adjust);
        view.setMovement(QListView::Static);
        view.setUniformItemSizes(false);
        view.setSpacing(8);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ProductCardDelegate delegate(4, 20);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(700, 400);
        view.show();
        // Viewport size and scroll bar state are dependable only once the window is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int barRoom = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
        QStringList wrong;
        // Tries all 341 widths one by one, because a rounding error may push the last card to the
        // next row at just a few of them.
        for (int width = 560; width <= 900; ++width) {
            view.resize(width, 400);
            // Lays the items out for the new width at once, so the rectangles read below belong to
            // this pass of the loop.
            view.doItemsLayout();
            int inFirstRow = 0;
            // Cards with the same top as card 0 form the first row. Card 0 always matches itself,
            // so the count is at least 1 and the index inFirstRow - 1 below is valid.
            while (inFirstRow < products && view.visualRect(model.index(inFirstRow)).top() == view.visualRect(model.index(0)).top())
                ++inFirstRow;
            const int cardWidth = view.visualRect(model.index(0)).width();
            // QRect::right() is the last pixel inside the card, hence the extra 1: with a viewport
            // of 700 and a right edge at 679, 20 pixels are free.
            const int leftOver = view.viewport()->width() - view.visualRect(model.index(inFirstRow - 1)).right() - 1;
            // Past the last card: the spacing, rounding and, while the bar
            // is hidden, the room the view keeps for it.
            const int allowed = 8 + inFirstRow + (view.verticalScrollBar()->isVisible() ? 0 : barRoom);
            if (leftOver > allowed)
                wrong << QStringLiteral("%1: %2 cards of %3").arg(view.viewport()->width()).arg(inFirstRow).arg(cardWidth);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void cardPaints()
    {
        ProductGridModel model;
        // One product without stock and one with, so the card is drawn in both states.
        model.setProducts({product(1, "Tea", 0), product(2, "Milk", 3)});
        ProductCardDelegate delegate(4, 20);
        QImage image(200, 120, QImage::Format_ARGB32);
        for (int row = 0; row < 2; ++row) {
            // Starts fully transparent, so any alpha at the centre pixel (100, 60) must come from
            // the delegate.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            // No widget is set in this option, so paint() has to manage with the rectangle alone.
            option.rect = image.rect();
            delegate.paint(&painter, option, model.index(row));
            painter.end();
            QVERIFY(image.pixelColor(100, 60).alpha() > 0);
        }
    }
};

// The main function generated here has to set up a QApplication, since creating a QListView
// without one aborts the program.
QUORVANE_TEST_MAIN(TestProductGridModel)
#include "tst_productgridmodel.moc"
