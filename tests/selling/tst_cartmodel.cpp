/*
 * Drives a cart table model and its quantity editor against a real cart service, and checks cells,
 * edits, refusals and change signals. Edits go in through the model or the spin box its delegate
 * creates, and the results are read back from the service's current cart, so a change that stopped
 * at the view would be noticed. Stock limits come from the model's stockLookup callback, which a
 * test sets when it needs one. Signal spies are mostly attached after the cart is filled, so the
 * setup does not count.
 */
#include "selling/cartmodel.h"

#include "access/moneyformat.h"
#include "selling/cartservice.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionViewItem>

#include <limits>

namespace {

// Prices are in hundredths, so the default 1000 is 10.00. The name follows from the id (9 gives
// "Item 9"), which cells() relies on.
CartItem line(int productId, int quantity, Money price = 1000)
{
    CartItem item;
    item.productId = productId;
    item.productName = QStringLiteral("Item %1").arg(productId);
    item.price = price;
    item.quantity = quantity;
    return item;
}

// Member order matters: the model holds a pointer to the service, so the service has to be built
// first and destroyed last.
struct Fixture
{
    CartService service;
    CartModel model{&service};
    Fixture()
    {
        service.createCart();
    }
    // Fills the cart behind the model's back, so no stock check applies and a line can start at 15
    // with a stock of 12. The product must be new to the cart: the quantity is set on the last
    // line, while a repeated product merges into its existing one.
    void add(const CartItem& item)
    {
        service.addItem(item);
        if (item.quantity != 1)
            service.setItemQuantity(int(service.current()->items.size()) - 1, item.quantity);
    }
    // Reads the stored quantity from the service, not the model. The row must exist, since at()
    // asserts on a bad index.
    int qty(int row) { return service.current()->items.at(row).quantity; }
};

} // namespace

class TestCartModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and before each data row, so stored settings
    // never carry over from one case to the next.
    void init() { TestEnv::clearSettings(); }

    void quantityEdits_data()
    {
        QTest::addColumn<bool>("withLookup");
        QTest::addColumn<int>("stock");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("stored");
        // Above the stock is refused with a reason, never cut down.
        QTest::newRow("above stock refused") << true << 12 << 3 << 50 << false << 3;
        // The 3 left here is the earlier quantity of the line, not a "30" that lost its last
        // digit.
        QTest::newRow("thirty is not three") << true << 12 << 3 << 30 << false << 3;
        QTest::newRow("at stock taken") << true << 12 << 3 << 12 << true << 12;
        // The limit is the larger of stock and current quantity. With 12 in stock and 15 in the
        // line, 14 is taken because it does not raise the line, while 40 in the next row exceeds
        // both.
        QTest::newRow("above stock keeps up to current") << true << 12 << 15 << 14 << true << 14;
        QTest::newRow("above stock, more refused") << true << 12 << 15 << 40 << false << 15;
        // Zero does not remove the line. It is raised to 1 and counts as accepted, so no refusal
        // is signalled.
        QTest::newRow("zero becomes one") << true << 12 << 3 << 0 << true << 1;
        QTest::newRow("negative becomes one") << true << 12 << 3 << -4 << true << 1;
        QTest::newRow("no stock, more refused") << true << 0 << 1 << 5 << false << 1;
        // Without a lookup the stock column is ignored and 9999 is the ceiling.
        QTest::newRow("no lookup up to 9999") << false << 0 << 3 << 9999 << true << 9999;
        QTest::newRow("no lookup beyond refused") << false << 0 << 3 << 20000 << false << 3;
    }
    void quantityEdits()
    {
        QFETCH(bool, withLookup);
        QFETCH(int, stock);
        QFETCH(int, current);
        QFETCH(int, typed);
        QFETCH(bool, accepted);
        QFETCH(int, stored);
        Fixture f;
        if (withLookup)
            f.model.stockLookup = [stock](int) { return stock; };
        f.add(line(1, current));
        // Attached after the line is added, so it counts signals of the edit alone.
        QSignalSpy refused(&f.model, &CartModel::quantityRefused);
        QCOMPARE(f.model.setData(f.model.index(0, CartModel::QtyCol), typed, Qt::EditRole), accepted);
        QCOMPARE(f.qty(0), stored);
        QCOMPARE(refused.size(), accepted ? 0 : 1);
        // The second signal argument is the limit to report. It is the stock even when the line
        // already holds more: 40 typed over 15 with a stock of 12 reports 12.
        if (!accepted)
            QCOMPARE(refused.at(0).at(1).toInt(), withLookup ? stock : 9999);
    }

    // Every digit typed reaches the editor: "30" must not stop at "3"
    // because the stock is 12.
    void editorTakesEveryDigit()
    {
        Fixture f;
        // Product 1 has 3 of 12 in stock in its line, product 2 has 15 of 0, so the editor is
        // tried both below and above the stock.
        f.model.stockLookup = [](int id) { return id == 1 ? 12 : 0; };
        f.add(line(1, 3));
        f.add(line(2, 15));
        CartQtyDelegate delegate(&f.model);
        // Must outlive the editors. A parent widget deletes its children, so if it went first, the
        // unique_ptr would delete the editor a second time.
        QWidget parent;
        for (int row : {0, 1}) {
            std::unique_ptr<QWidget> editor(
                delegate.createEditor(&parent, QStyleOptionViewItem(), f.model.index(row, CartModel::QtyCol)));
            auto* spin = qobject_cast<QSpinBox*>(editor.get());
            QVERIFY(spin);
            QCOMPARE(spin->minimum(), 1);
            // Emptied first, or the typed digits would join the text already there.
            spin->clear();
            QTest::keyClicks(spin, QStringLiteral("30"));
            QCOMPARE(spin->value(), 30);
        }
    }

    // Quantities are whole units: a decimal mark is refused with a message,
    // and the digits after it go with it (0.5 never becomes 5).
    void editorRefusesFractions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Counts refused keystrokes, not refused entries: in "1.25" the point, the 2 and the 5 are
        // refused one by one, which makes 3.
        QTest::addColumn<int>("refusals");
        QTest::newRow("0.5") << "0.5" << "0" << 2;
        QTest::newRow("2,5") << "2,5" << "2" << 2;
        QTest::newRow("1.25") << "1.25" << "1" << 3;
        // Backspace ends the refusal of digits: the point is refused, the 3 is deleted, and the 4
        // is then accepted.
        QTest::newRow("point then backspace and digit") << "3.\b4" << "4" << 1;
        QTest::newRow("whole") << "12" << "12" << 0;
    }
    void editorRefusesFractions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, refusals);
        Fixture f;
        f.add(line(1, 3));
        CartQtyDelegate delegate(&f.model);
        QWidget parent;
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(&parent, QStyleOptionViewItem(), f.model.index(0, CartModel::QtyCol)));
        auto* spin = qobject_cast<WholeQuantitySpinBox*>(editor.get());
        QVERIFY(spin);
        QSignalSpy refused(spin, &WholeQuantitySpinBox::fractionRefused);
        spin->clear();
        for (const QChar c : typed) {
            // Sent as a real Backspace key press, because the editor has to see the key and not a
            // control character.
            if (c == QLatin1Char('\b'))
                QTest::keyClick(spin, Qt::Key_Backspace);
            else
                QTest::keyClicks(spin, QString(c));
        }
        // Compares the text and not value(), because "0" lies below the editor's minimum of 1.
        QCOMPARE(spin->cleanText(), shown);
        QCOMPARE(refused.size(), refusals);
        if (refusals > 0)
            QCOMPARE(refused.first().at(0).toString(), WholeQuantitySpinBox::refusalText());
    }

    void minusAndPlusStayInBounds()
    {
        Fixture f;
        f.model.stockLookup = [](int) { return 2; };
        f.add(line(1, 1));
        QSignalSpy refused(&f.model, &CartModel::quantityRefused);
        // 1 - 1 would be 0, which is held at 1 without a refusal. The zero count checked below
        // covers this step and the first plus.
        f.model.adjustQuantity(0, -1);
        QCOMPARE(f.qty(0), 1);
        f.model.adjustQuantity(0, +1);
        QCOMPARE(refused.size(), 0);
        f.model.adjustQuantity(0, +1); // beyond the stock: refused with a reason
        QCOMPARE(f.qty(0), 2);
        QCOMPARE(refused.size(), 1);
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
        // A reset would make an attached view drop its selection and open editor, so an edit
        // through the model must report changed cells instead.
        QVERIFY(f.model.setData(f.model.index(0, CartModel::QtyCol), 3));
        QCOMPARE(resets.size(), 0);
        // The spy was not cleared after addItem(), so a count of 1 also shows that adding the line
        // sent no dataChanged.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().column(), int(CartModel::QtyCol));
        // The range runs on to the subtotal because that cell is derived from the quantity.
        QCOMPARE(changed.first().at(1).toModelIndex().column(), int(CartModel::SubtotalCol));
        f.service.clearCurrent();
        QVERIFY(resets.size() >= 1);
        resets.clear();
        // createCart() leaves the current cart as it is, so this reset follows from the changed
        // cart list, and the 0 rows are those of the cleared cart.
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
        // 3 x 1250 = 3750 hundredths, shown as 37.50.
        QCOMPARE(at(CartModel::SubtotalCol).toString(), QStringLiteral("KSh 37.50"));
        QCOMPARE(at(CartModel::RemoveCol).toString(), QString(QChar(0x00D7)));
        QCOMPARE(at(CartModel::RemoveCol, Qt::ToolTipRole).toString(), QStringLiteral("Remove item"));
        // The product id can be read from a cell outside the product column.
        QCOMPARE(at(CartModel::PriceCol, CartModel::ProductIdRole).toInt(), 9);
        QVERIFY(f.model.flags(f.model.index(0, CartModel::QtyCol)) & Qt::ItemIsEditable);
        QVERIFY(!(f.model.flags(f.model.index(0, CartModel::PriceCol)) & Qt::ItemIsEditable));
        QVERIFY(!f.model.setData(f.model.index(0, CartModel::PriceCol), 5));
        QCOMPARE(f.model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Qty"));
        QCOMPARE(f.model.headerData(2, Qt::Horizontal).toString(), QString());
        // Sections count from 0, so seven columns end at 6 and section 7 yields an invalid
        // variant.
        QVERIFY(!f.model.headerData(7, Qt::Horizontal).isValid());
    }

    void subtotalSaturates()
    {
        Fixture f;
        // 9999 times half the largest Money overflows by far, so the product has to stop at the
        // maximum.
        f.add(line(1, 9999, std::numeric_limits<Money>::max() / 2));
        QCOMPARE(f.model.index(0, CartModel::SubtotalCol).data().toString(),
                 formatMoney(std::numeric_limits<Money>::max()));
    }

    void noCartGivesNothing()
    {
        CartService service;
        CartModel model(&service);
        QCOMPARE(model.rowCount(), 0);
        // The service's start-up cart has no lines, so row 0 gives an invalid index, which
        // setData() must turn down.
        QVERIFY(!model.setData(model.index(0, CartModel::QtyCol), 2));
    }

};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QUORVANE_TEST_MAIN(TestCartModel)
#include "tst_cartmodel.moc"
