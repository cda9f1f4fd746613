#pragma once

#include <QAbstractTableModel>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include <functional>

class CartService;

// The current cart of a CartService as a seven-column table: product,
// price, minus, quantity, plus, subtotal and remove. The button cells are
// ordinary cells the model styles; the quantity cell is editable.
class CartModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ProductIdRole = Qt::UserRole + 1;
    enum Column { ProductCol = 0, PriceCol, MinusCol, QtyCol, PlusCol, SubtotalCol, RemoveCol, ColumnCount };

    explicit CartModel(CartService* service, QObject* parent = nullptr);

    // Stock available for a product; assigned by the owner.
    std::function<int(int productId)> stockLookup;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Minus, plus or a typed quantity. A quantity above the product's stock
    // is refused (quantityRefused), unless the line already held it; below
    // 1 it becomes 1.
    void adjustQuantity(int row, int delta);
    int stockFor(int productId) const;
    // Highest quantity a line may take: its stock, but never below its
    // current quantity or 1.
    int quantityLimit(int productId, int currentQuantity) const;

public slots:
    void onCartChanged();

signals:
    // A quantity was refused because only `available` units are in stock.
    void quantityRefused(const QString& productName, int available);

private:
    CartService* m_service = nullptr;
    bool m_updating = false;
};

// A quantity field: quantities are whole units, so a decimal point or a
// comma is refused with a message beside the field (and the digits typed
// after it with it), never dropped silently to turn 0.5 into 5.
class WholeQuantitySpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;
    static QString refusalText();

signals:
    void fractionRefused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refuse();
    bool m_inFraction = false;
};

// The spin box that edits a cart line's quantity. It takes any count the
// cashier types ("30" is never cut to "3"); the model refuses one above the
// stock with a reason.
class CartQtyDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CartQtyDelegate(CartModel* model, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CartModel* m_model = nullptr;
};
