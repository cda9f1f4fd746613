/*
 * Keeps the open carts in a map ordered by id and remembers which one is current. Edits to lines
 * or discount go to the current cart, and each successful one ends in touchCurrent, which stamps
 * the cart and emits cartContentChanged. Operations on the set of carts emit cartListChanged,
 * followed by currentCartChanged when removal moves the selection. Construction creates the first
 * cart and removal refuses the last, so a current cart exists from then on.
 */
#include "cartservice.h"

#include <QDate>
#include <QDebug>
#include <QSettings>

#include <limits>

namespace {

// Quantities merged into one line stop at the int limit instead of wrapping.
int addQuantities(int a, int b)
{
    int sum = 0;
    // Overflow needs both operands to have the same sign, so the sign of b alone tells which limit
    // was passed: 2147483647 + 1 stays at 2147483647.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return sum;
}

// Only the quantity of an existing line grows; its name, price, cost and tax rate stay as first
// added. Adding 3 at 450 to a line of 2 at 500 gives 5 at 500.
void mergeLine(QList<CartItem>& items, const CartItem& item, bool* merged = nullptr)
{
    for (CartItem& line : items) {
        if (line.productId == item.productId) {
            line.quantity = addQuantities(line.quantity, item.quantity);
            if (merged)
                *merged = true;
            return;
        }
    }
    items.append(item);
    if (merged)
        *merged = false;
}

} // namespace

QList<TaxLineInput> Cart::taxInputs() const
{
    QList<TaxLineInput> inputs;
    inputs.reserve(items.size());
    for (const CartItem& item : items)
        inputs.append({moneyMul(item.price, item.quantity), item.taxRateBp});
    return inputs;
}

CartService::CartService(QObject* parent)
    : QObject(parent)
{
    createCart(QString());
}

QString CartService::makeCartName() const
{
    QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // A stored 7 from today gives "Cart 8"; any other stored date restarts at 1.
    const int n = store.value(QStringLiteral("cart/counterDate")).toString() == today
                      ? store.value(QStringLiteral("cart/counter")).toInt() + 1
                      : 1;
    store.setValue(QStringLiteral("cart/counterDate"), today);
    store.setValue(QStringLiteral("cart/counter"), n);
    return QStringLiteral("Cart %1").arg(n);
}

int CartService::createCart(const QString& name)
{
    QString cartName = name.trimmed();
    if (cartName.isEmpty())
        cartName = makeCartName();
    const int id = m_nextId++;
    Cart cart;
    cart.id = id;
    cart.name = cartName;
    cart.createdAt = QDateTime::currentDateTime();
    cart.updatedAt = cart.createdAt;
    m_carts.emplace(id, cart);
    // Id 0 means no cart is selected yet, so only the first cart selects itself; later ones wait
    // for switchTo.
    if (m_currentId == 0)
        m_currentId = id;
    qDebug() << "[CartService] Created cart:" << cartName << "ID:" << id;
    emit cartListChanged();
    return id;
}

bool CartService::switchTo(int cartId)
{
    if (m_carts.find(cartId) == m_carts.end())
        return false;
    if (cartId != m_currentId) {
        m_currentId = cartId;
        emit currentCartChanged(cartId);
    }
    return true;
}

Cart* CartService::current()
{
    auto it = m_carts.find(m_currentId);
    return it == m_carts.end() ? nullptr : &it->second;
}

const Cart* CartService::cartById(int cartId) const
{
    auto it = m_carts.find(cartId);
    return it == m_carts.end() ? nullptr : &it->second;
}

QList<int> CartService::sortedIds() const
{
    QList<int> ids;
    for (const auto& entry : m_carts)
        ids.append(entry.first);
    return ids;
}

void CartService::touchCurrent()
{
    // Callers must have checked that a current cart exists, because the pointer is used directly.
    current()->updatedAt = QDateTime::currentDateTime();
    emit cartContentChanged(m_currentId);
}

bool CartService::addItem(const CartItem& item)
{
    Cart* cart = current();
    if (!cart)
        return false;
    bool merged = false;
    mergeLine(cart->items, item, &merged);
    touchCurrent();
    return merged;
}

bool CartService::setItemQuantity(int index, int quantity)
{
    Cart* cart = current();
    if (!cart || index < 0 || index >= cart->items.size())
        return false;
    cart->items[index].quantity = quantity > 0 ? quantity : 1;
    touchCurrent();
    return true;
}

bool CartService::removeItemAt(int index)
{
    Cart* cart = current();
    if (!cart || index < 0 || index >= cart->items.size())
        return false;
    cart->items.removeAt(index);
    touchCurrent();
    return true;
}

void CartService::setDiscount(Money amount, const QString& reason)
{
    Cart* cart = current();
    if (!cart)
        return;
    cart->discount = amount;
    cart->discountReason = reason;
    touchCurrent();
}

void CartService::clearCurrent()
{
    Cart* cart = current();
    if (!cart)
        return;
    cart->items.clear();
    cart->discount = 0;
    cart->discountReason.clear();
    touchCurrent();
}

bool CartService::removeCart(int cartId)
{
    auto it = m_carts.find(cartId);
    // Refusing the last cart keeps begin() valid when a successor is picked below.
    if (it == m_carts.end() || m_carts.size() < 2)
        return false;
    m_carts.erase(it);
    if (cartId != m_currentId) {
        emit cartListChanged();
        return true;
    }
    // The lowest remaining id takes over, before either signal, so listeners already find a valid
    // current cart.
    m_currentId = m_carts.begin()->first;
    emit cartListChanged();
    emit currentCartChanged(m_currentId);
    return true;
}

bool CartService::mergeInto(int sourceCartId)
{
    auto source = m_carts.find(sourceCartId);
    Cart* target = current();
    // Merging a cart into itself would append to the list being walked and then erase the target.
    if (sourceCartId == m_currentId || source == m_carts.end() || !target)
        return false;
    for (const CartItem& item : source->second.items)
        mergeLine(target->items, item);
    target->updatedAt = QDateTime::currentDateTime();
    // Erasing a map entry leaves pointers to the others valid. The source's discount and reason
    // vanish with it; the target keeps its own.
    m_carts.erase(source);
    emit cartListChanged();
    emit cartContentChanged(m_currentId);
    return true;
}
