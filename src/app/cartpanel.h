#pragma once

#include "data/money.h"

#include <QGroupBox>

#include <functional>
#include <QString>

class CartModel;
class CartService;
class Database;
class QLabel;
class QMenu;
class QModelIndex;
class QPoint;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QVBoxLayout;
struct Cart;

// Height of a cart line that holds one or two lines of product name.
inline constexpr int kCartRowHeight = 38;

// The units in a cart: the sum of the line quantities.
int cartItemCount(const Cart& cart);
// The cart's value before discount (saturating).
Money cartGross(const Cart& cart);
// A stored automatic name "Cart 7" in the display language; others unchanged.
QString displayCartName(const QString& storedName);

// The right half of the till window: the open carts as tabs, the current
// cart's lines with minus, plus and remove controls, the customer of the
// sale, a place for the totals box and the action buttons. The carts live in
// the CartService; the panel only shows them, asks the service for every
// change and redraws itself from the service's signals.
class CartPanel : public QGroupBox
{
    Q_OBJECT

public:
    CartPanel(Database& database, CartService* carts, QWidget* parent = nullptr);

    // The totals box goes between the lines and the action buttons.
    void setTotalsBox(QWidget* box);

    // Saves a quantity still open in its editor into the cart, so that what
    // is read from the cart next is what the cashier sees.
    void commitOpenEdit();

    // What a cart costs after its discount, for its tab; the window hands
    // the full totals (tax included) in. Without it: gross less discount.
    std::function<Money(const Cart&)> cartTotal;

    QString cartTabLabel(const Cart& cart) const;
    QString cartTabTooltip(const Cart& cart) const;
    // The "Cart Actions" menu for the current cart; the caller owns it.
    QMenu* createCartActionsMenu();

    QTabWidget* cartTabs() const { return m_tabs; }
    QPushButton* newCartButton() const { return m_newCart; }
    QPushButton* customerButton() const { return m_customer; }
    QPushButton* clearCustomerButton() const { return m_clearCustomer; }
    QStackedWidget* cartStack() const { return m_stack; }
    QTableView* cartTable() const { return m_table; }
    QLabel* cartEmptyLabel() const { return m_emptyLabel; }
    CartModel* cartModel() const { return m_model; }
    QPushButton* discountButton() const { return m_discount; }
    QPushButton* clearCartButton() const { return m_clearCart; }
    QPushButton* checkoutButton() const { return m_checkout; }

public slots:
    void updateCartSelector();
    void updateCurrentCartTabText();
    void refreshCartDisplay();
    void onCartContentChanged();
    void updateCartEmptyState();

    void onSwitchCart(int index);
    void onTabCloseRequested(int index);
    void onDeleteCart();
    void onCartTabContextMenu(const QPoint& pos);
    void onMergeCart();
    void onNewCart();
    void onNewSale();
    void onClearCart();
    void onCartTableClicked(const QModelIndex& index);
    // "Insufficient Stock" for a plus or a typed quantity beyond the stock.
    void showStockRefusal(const QString& productName, int available);

signals:
    void statusMessage(const QString& text);
    // The amounts of the current cart must be shown again.
    void totalsOutdated();
    // A new sale was started: the product search and category go back too.
    void newSaleStarted();
    void customerRequested();
    void clearCustomerRequested();
    void discountRequested();
    void checkoutRequested();

protected:
    // A new theme or font sizes the Qty column again.
    void changeEvent(QEvent* event) override;

private:
    // The Qty column is as wide as its editor needs to show three digits
    // whole beside its arrows, in the style and font of the moment.
    void fitQtyColumn();
    void setupCartSelector(QVBoxLayout* layout);
    void setupCustomerRow(QVBoxLayout* layout);
    void setupCartTable(QVBoxLayout* layout);
    void setupActionButtons(QVBoxLayout* layout);
    bool currentCartHasLines();
    int tabIndexOfCart(int cartId) const;

    Database& m_database;
    CartService* m_carts = nullptr;
    CartModel* m_model = nullptr;

    QVBoxLayout* m_layout = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_newCart = nullptr;
    QPushButton* m_customer = nullptr;
    QPushButton* m_clearCustomer = nullptr;
    QStackedWidget* m_stack = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_totalsBox = nullptr;
    QPushButton* m_discount = nullptr;
    QPushButton* m_clearCart = nullptr;
    QPushButton* m_checkout = nullptr;
};
