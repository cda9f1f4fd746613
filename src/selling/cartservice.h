#pragma once

#include "data/money.h"
#include "selling/carttotals.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <map>

// One line of a cart; a cart holds at most one line per product.
struct CartItem
{
    int productId = 0;
    QString productName;
    Money price = 0;     // unit price charged
    Money costPrice = 0; // unit cost, for the cost of goods
    int quantity = 0;
    QString category;
    int taxRateBp = -1; // -1: the shop's rate
};

// One open sale.
struct Cart
{
    int id = 0;
    QString name;
    QList<CartItem> items; // in the order first added
    Money discount = 0;    // as requested; clamped only when totals are computed
    QString discountReason;
    QDateTime createdAt;
    QDateTime updatedAt;

    // One priced input per line, in line order, for computeCartTotals.
    QList<TaxLineInput> taxInputs() const;
};

// Owns the till's open carts and is the only place their contents change.
// Carts live in memory only; the daily counter that names them is kept in
// the till's settings store.
class CartService : public QObject
{
    Q_OBJECT

public:
    explicit CartService(QObject* parent = nullptr);

    int createCart(const QString& name = QString());
    bool switchTo(int cartId);
    Cart* current();
    const Cart* cartById(int cartId) const;
    QList<int> sortedIds() const;

    bool addItem(const CartItem& item);
    bool setItemQuantity(int index, int quantity);
    bool removeItemAt(int index);
    void setDiscount(Money amount, const QString& reason);
    void clearCurrent();

    bool removeCart(int cartId);
    bool mergeInto(int sourceCartId);

    // The next daily name, "Cart %1"; advances the stored counter.
    QString makeCartName() const;

signals:
    void cartListChanged();
    void currentCartChanged(int cartId);
    void cartContentChanged(int cartId);

private:
    void touchCurrent();

    std::map<int, Cart> m_carts;
    int m_currentId = 0;
    int m_nextId = 1;
};
