#include "selling/cartmodel.h"

#include "access/moneyformat.h"
#include "selling/cartservice.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionViewItem>

#include <limits>

namespace {

CartItem line(int productId, int quantity, Money price = 1000)
{
    CartItem item;
    item.productId = productId;
    item.productName = QStringLiteral("Item %1").arg(productId);
    item.price = price;
    item.quantity = quantity;
    return item;
}

struct Fixture
{
    CartService service;
    CartModel model{&service};
    Fixture()
    {
        service.createCart();
    }
    void add(const CartItem& item)
    {
        service.addItem(item);
        if (item.quantity != 1)
            service.setItemQuantity(int(service.current()->items.size()) - 1, item.quantity);
    }
    int qty(int row) { return service.current()->items.at(row).quantity; }
};

} // namespace

class TestCartModel : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void quantityEdits_data()
    {
        QTest::addColumn<bool>("withLookup");
        QTest::addColumn<int>("stock");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("capped at stock") << true << 12 << 3 << 50 << 12;
        QTest::newRow("above stock keeps up to current") << true << 12 << 15 << 14 << 14;
        QTest::newRow("above stock capped at current") << true << 12 << 15 << 40 << 15;
        QTest::newRow("zero becomes one") << true << 12 << 3 << 0 << 1;
        QTest::newRow("negative becomes one") << true << 12 << 3 << -4 << 1;
        QTest::newRow("no stock still one") << true << 0 << 1 << 5 << 1;
        QTest::newRow("no lookup up to 9999") << false << 0 << 3 << 9999 << 9999;
        QTest::newRow("no lookup capped") << false << 0 << 3 << 20000 << 9999;
    }
    void quantityEdits()
    {
        QFETCH(bool, withLookup);
        QFETCH(int, stock);
        QFETCH(int, current);
        QFETCH(int, typed);
        QFETCH(int, stored);
        Fixture f;
        if (withLookup)
            f.model.stockLookup = [stock](int) { return stock; };
        f.add(line(1, current));
        QVERIFY(f.model.setData(f.model.index(0, CartModel::QtyCol), typed, Qt::EditRole));
        QCOMPARE(f.qty(0), stored);
    }

    void editorBoundedByStock()
    {
        Fixture f;
        f.model.stockLookup = [](int id) { return id == 1 ? 12 : 0; };
        f.add(line(1, 3));
        f.add(line(2, 15));
        CartQtyDelegate delegate(&f.model);
        QWidget parent;
        for (auto [row, max] : {std::pair{0, 12}, std::pair{1, 15}}) {
            std::unique_ptr<QWidget> editor(
                delegate.createEditor(&parent, QStyleOptionViewItem(), f.model.index(row, CartModel::QtyCol)));
            auto* spin = qobject_cast<QSpinBox*>(editor.get());
            QVERIFY(spin);
            QCOMPARE(spin->minimum(), 1);
            QCOMPARE(spin->maximum(), max);
        }
    }

    void minusAndPlusStayInBounds()
    {
        Fixture f;
        f.model.stockLookup = [](int) { return 2; };
        f.add(line(1, 1));
        f.model.adjustQuantity(0, -1);
        QCOMPARE(f.qty(0), 1);
        f.model.adjustQuantity(0, +1);
        f.model.adjustQuantity(0, +1);
        QCOMPARE(f.qty(0), 2);
        f.model.adjustQuantity(5, +1); // no such row: nothing
        QCOMPARE(f.service.current()->items.size(), 1);
    }

    // Service changes reset the model; its own quantity change only reports
    // the changed cells.
    void resetsAndCellChanges()
    {
        Fixture f;
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.service.addItem(line(1, 1));
        QVERIFY(resets.size() >= 1);
        resets.clear();
        QVERIFY(f.model.setData(f.model.index(0, CartModel::QtyCol), 3));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().column(), int(CartModel::QtyCol));
        QCOMPARE(changed.first().at(1).toModelIndex().column(), int(CartModel::SubtotalCol));
        f.service.clearCurrent();
        QVERIFY(resets.size() >= 1);
        resets.clear();
        f.service.createCart();
        QVERIFY(resets.size() >= 1);
        QCOMPARE(f.model.rowCount(), 0);
    }

    void cells()
    {
        Fixture f;
        f.add(line(9, 3, 1250));
        const auto at = [&](int column, int role = Qt::DisplayRole) { return f.model.index(0, column).data(role); };
        QCOMPARE(f.model.columnCount(), 7);
        QCOMPARE(at(CartModel::ProductCol).toString(), QStringLiteral("Item 9"));
        QCOMPARE(at(CartModel::PriceCol).toString(), QStringLiteral("KSh 12.50"));
        QCOMPARE(at(CartModel::MinusCol).toString(), QString(QChar(0x2212)));
        QCOMPARE(at(CartModel::QtyCol).toInt(), 3);
        QCOMPARE(at(CartModel::SubtotalCol).toString(), QStringLiteral("KSh 37.50"));
        QCOMPARE(at(CartModel::RemoveCol).toString(), QString(QChar(0x00D7)));
        QCOMPARE(at(CartModel::RemoveCol, Qt::ToolTipRole).toString(), QStringLiteral("Remove item"));
        QCOMPARE(at(CartModel::PriceCol, CartModel::ProductIdRole).toInt(), 9);
        QVERIFY(f.model.flags(f.model.index(0, CartModel::QtyCol)) & Qt::ItemIsEditable);
        QVERIFY(!(f.model.flags(f.model.index(0, CartModel::PriceCol)) & Qt::ItemIsEditable));
        QVERIFY(!f.model.setData(f.model.index(0, CartModel::PriceCol), 5));
        QCOMPARE(f.model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Qty"));
        QCOMPARE(f.model.headerData(2, Qt::Horizontal).toString(), QString());
        QVERIFY(!f.model.headerData(7, Qt::Horizontal).isValid());
    }

    void subtotalSaturates()
    {
        Fixture f;
        f.add(line(1, 9999, std::numeric_limits<Money>::max() / 2));
        QCOMPARE(f.model.index(0, CartModel::SubtotalCol).data().toString(),
                 formatMoney(std::numeric_limits<Money>::max()));
    }

    void noCartGivesNothing()
    {
        CartService service;
        CartModel model(&service);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.setData(model.index(0, CartModel::QtyCol), 2));
    }

};

QUORVANE_TEST_MAIN(TestCartModel)
#include "tst_cartmodel.moc"
