/*
 * Shows the open carts as tabs above the lines of the current cart, and turns clicks into calls on
 * CartService. The service holds the state: the panel changes a cart through it or through
 * CartModel, then redraws when the service signals that the list, the current cart or its content
 * has changed. Each tab carries its cart's id as tab data, which links a tab back to a cart.
 * Discount, checkout and customer choice are passed on as signals, and totalsOutdated tells the
 * outside when the amounts need working out again.
 */
#include "app/cartpanel.h"

#include "access/moneyformat.h"
#include "app/plainmessage.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "selling/cartmodel.h"
#include "selling/cartservice.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The Qty column never gets narrower than this, however small the font.
constexpr int kNarrowestQtyColumn = 44;

// The Qty editor covers its whole cell, not the cell's padded text area, so
// a cell as wide as the editor asks shows the editor whole.
class CellFillingQtyDelegate : public CartQtyDelegate
{
public:
    using CartQtyDelegate::CartQtyDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
};

} // namespace

// Counts units, not lines: one line of 3 and one of 4 give 7. An empty cart gives 0.
int cartItemCount(const Cart& cart)
{
    int count = 0;
    for (const CartItem& item : cart.items)
        count += item.quantity;
    return count;
}

// The sum before any discount. Three units at 2.50 and one at 4.00 give 11.50; an empty cart gives
// 0.
Money cartGross(const Cart& cart)
{
    Money gross = 0;
    for (const CartItem& item : cart.items)
        gross = moneyAdd(gross, moneyMul(item.price, item.quantity));
    return gross;
}

// Translates only names of the exact form "Cart 7", and only for display, so the stored name stays
// the same in any language. "Cart 7b" or a name typed by the user comes back unchanged. The tr
// call is qualified because a free function has no translation context of its own.
QString displayCartName(const QString& storedName)
{
    static const QRegularExpression automatic(QStringLiteral("^Cart (\\d+)$"));
    const QRegularExpressionMatch match = automatic.match(storedName);
    if (!match.hasMatch())
        return storedName;
    return CartPanel::tr("Cart %1").arg(match.captured(1));
}

// The setup calls add their rows to the layout in the order they run, and setTotalsBox counts on
// that order. The service is used without a null check, so it must exist.
CartPanel::CartPanel(Database& database, CartService* carts, QWidget* parent)
    : QGroupBox(tr("Shopping Cart"), parent), m_database(database), m_carts(carts)
{
    setObjectName(QStringLiteral("cartPanel"));
    m_layout = new QVBoxLayout(this);
    // Tight enough that five lines, the totals and CHECKOUT share a 768 px
    // high screen.
    m_layout->setSpacing(6);
    m_layout->setContentsMargins(6, 6, 6, 6);
    setupCartSelector(m_layout);
    setupCustomerRow(m_layout);
    setupCartTable(m_layout);
    setupActionButtons(m_layout);

    // Connected after the widgets are built, since the slots use the tabs, the checkout button and
    // the stack. The refresh at the end shows the carts that are already open.
    connect(m_carts, &CartService::cartListChanged, this, &CartPanel::updateCartSelector);
    connect(m_carts, &CartService::currentCartChanged, this, &CartPanel::refreshCartDisplay);
    connect(m_carts, &CartService::cartContentChanged, this, &CartPanel::onCartContentChanged);
    refreshCartDisplay();
}

void CartPanel::setupCartSelector(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("cartTabs"));
    m_tabs->setTabsClosable(true);
    // Tabs can be dragged, so a tab's position says nothing about its cart and the id is read from
    // the tab data instead. A dragged order lasts until updateCartSelector next rebuilds the tabs
    // in the order of sortedIds.
    m_tabs->setMovable(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tabs that do not fit scroll; the arrow buttons get no tool-button
    // padding, which would leave no room to draw the arrows.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->tabBar()->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    // The tab bar is a selector over no pages: no base line under it.
    m_tabs->tabBar()->setDrawBase(false);
    row->addWidget(m_tabs, 1);

    m_newCart = new QPushButton(tr("New Cart"));
    m_newCart->setObjectName(QStringLiteral("newCartButton"));
    m_newCart->setToolTip(tr("Create new shopping cart (F5)"));
    m_newCart->setMinimumHeight(34);
    m_newCart->setProperty("kind", QStringLiteral("primary"));
    row->addWidget(m_newCart);
    layout->addLayout(row);

    connect(m_tabs, &QTabWidget::currentChanged, this, &CartPanel::onSwitchCart);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &CartPanel::onTabCloseRequested);
    connect(m_tabs, &QWidget::customContextMenuRequested, this, &CartPanel::onCartTabContextMenu);
    connect(m_newCart, &QPushButton::clicked, this, &CartPanel::onNewCart);
}

void CartPanel::setupCustomerRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    m_customer = new QPushButton(tr("Customer: Walk-in"));
    m_customer->setProperty("kind", QStringLiteral("info"));
    m_customer->setStyleSheet(QStringLiteral("QPushButton { padding: 6px; }"));
    row->addWidget(m_customer, 1);

    m_clearCustomer = new QPushButton(QStringLiteral("\u2715"));
    m_clearCustomer->setMaximumWidth(32);
    m_clearCustomer->setToolTip(tr("Clear selected customer"));
    // Starts disabled to match the walk-in text on the button beside it.
    m_clearCustomer->setEnabled(false);
    row->addWidget(m_clearCustomer);
    layout->addLayout(row);

    connect(m_customer, &QPushButton::clicked, this, &CartPanel::customerRequested);
    connect(m_clearCustomer, &QPushButton::clicked, this, &CartPanel::clearCustomerRequested);
}

void CartPanel::setupCartTable(QVBoxLayout* layout)
{
    m_model = new CartModel(m_carts, this);
    // The stock at the moment it is asked, so a limit never lags the back office.
    m_model->stockLookup = [this](int productId) {
        return m_database.products()->getProductById(productId).stockQuantity;
    };

    m_table = new QTableView;
    // The model has to be set before the header is configured below, because per-column resize
    // modes need the columns to exist.
    m_table->setModel(m_model);
    // The view doesn't take ownership of a delegate, so the table is made its parent.
    m_table->setItemDelegateForColumn(CartModel::QtyCol, new CellFillingQtyDelegate(m_model, m_table));
    m_table->verticalHeader()->hide();
    // Rows are 38 px, taller only when a long product name wraps to more
    // lines than that holds, so no name is cut off; five lines fit beside
    // the totals on a 768 px high screen.
    m_table->verticalHeader()->setMinimumSectionSize(kCartRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kCartRowHeight);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed);
    m_table->setAlternatingRowColors(true);
    m_table->setSortingEnabled(false);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideNone);
    // The table's own sheet wins over the application sheet, whose 8px cell padding would leave
    // too little room in the narrow button columns.
    m_table->setStyleSheet(
        QStringLiteral("QTableView::item { padding: 4px 3px; } QHeaderView::section { padding: 3px; }"));

    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(false);
    // This call sets the mode of all columns at once, so it must come before the calls for single
    // ones or it would undo them. Product then stretches over whatever width the others leave,
    // which is why the table can do without a horizontal scroll bar.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(CartModel::ProductCol, QHeaderView::Stretch);
    const QList<QPair<int, int>> fixedWidths = {
        {CartModel::MinusCol, 34}, {CartModel::QtyCol, kNarrowestQtyColumn}, {CartModel::PlusCol, 34},
        {CartModel::RemoveCol, 36}};
    for (const auto& [column, width] : fixedWidths) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    }
    fitQtyColumn();

    m_emptyLabel = new QLabel(tr("Cart is empty.\n\nScan a barcode or tap a product to begin."));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setProperty("kind", QStringLiteral("secondary"));
    m_emptyLabel->setProperty("textScale", QStringLiteral("lg"));

    // The order sets the page numbers that updateCartEmptyState uses: 0 is the table, 1 is the
    // hint for an empty cart.
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_emptyLabel);
    layout->addWidget(m_stack, 1);

    connect(m_table, &QTableView::clicked, this, &CartPanel::onCartTableClicked);
    // Queued: a typed quantity is refused while its editor is being saved.
    connect(m_model, &CartModel::quantityRefused, this, &CartPanel::showStockRefusal, Qt::QueuedConnection);
}

// Measures a real editor instead of guessing, since its width depends on font, style and padding.
// A size hint of 61 px makes the column 61 px wide; one of 40 px leaves it at the minimum of 44.
void CartPanel::fitQtyColumn()
{
    // changeEvent may call this before setupCartTable has made the table.
    if (!m_table)
        return;
    // A child of the viewport, so it takes on the same font and style rules as an editor opened
    // there. It is never shown and goes away when the function returns.
    WholeQuantitySpinBox probe(m_table->viewport());
    probe.setRange(1, 999);
    probe.setAlignment(Qt::AlignCenter);
    // Applies the style sheet now. An unshown widget isn't polished yet, and its size hint would
    // miss the sheet's font and padding.
    probe.ensurePolished();
    m_table->horizontalHeader()->resizeSection(CartModel::QtyCol,
                                               std::max(kNarrowestQtyColumn, probe.sizeHint().width()));
}

// A new theme or font changes how wide the quantity editor wants to be, so the column is measured
// again. The base class goes first so that it has handled the change by then.
void CartPanel::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fitQtyColumn();
}

void CartPanel::setupActionButtons(QVBoxLayout* layout)
{
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto* row = new QHBoxLayout;

    m_discount = new QPushButton(tr("Apply Discount"));
    m_discount->setMinimumHeight(40);
    m_discount->setProperty("kind", QStringLiteral("warning"));
    m_discount->setAccessibleName(tr("Apply discount"));
    m_discount->setToolTip(tr("Apply a discount to the current cart (F4)"));
    row->addWidget(m_discount, 2);

    m_clearCart = new QPushButton(tr("Clear Cart"));
    m_clearCart->setMinimumHeight(40);
    m_clearCart->setAccessibleName(tr("Clear cart"));
    m_clearCart->setToolTip(tr("Remove all items from the current cart (Ctrl+W)"));
    row->addWidget(m_clearCart, 1);
    buttons->addLayout(row);

    m_checkout = new QPushButton(tr("CHECKOUT"));
    m_checkout->setObjectName(QStringLiteral("checkoutButton"));
    m_checkout->setMinimumHeight(52);
    m_checkout->setProperty("kind", QStringLiteral("primary"));
    m_checkout->setEnabled(false);
    m_checkout->setAccessibleName(tr("Checkout"));
    m_checkout->setToolTip(tr("Take payment for the current cart (F2)"));
    buttons->addWidget(m_checkout);
    layout->addLayout(buttons);

    connect(m_discount, &QPushButton::clicked, this, &CartPanel::discountRequested);
    connect(m_clearCart, &QPushButton::clicked, this, &CartPanel::onClearCart);
    connect(m_checkout, &QPushButton::clicked, this, &CartPanel::checkoutRequested);
}

// Both values go into one arg call, so a product name that contains "%2" is shown as it is and not
// filled in.
void CartPanel::showStockRefusal(const QString& productName, int available)
{
    plainMessage(this, QMessageBox::Warning, tr("Insufficient Stock"),
                 tr("Cannot add %1. Only %2 units available.").arg(productName, QString::number(available)));
}

// A box set earlier is only taken out of the layout, not deleted. Index 3 puts the new one
// directly above the action buttons, and the layout makes it a child of this panel.
void CartPanel::setTotalsBox(QWidget* box)
{
    if (m_totalsBox)
        m_layout->removeWidget(m_totalsBox);
    m_totalsBox = box;
    // Row 4: after the selector, the customer row and the lines.
    m_layout->insertWidget(3, box);
}

// Saves a quantity that is still being typed, for callers that need the cart up to date before
// they go on. Does nothing unless the current cell is in the quantity column and has an open
// editor.
void CartPanel::commitOpenEdit()
{
    const QModelIndex index = m_table->currentIndex();
    if (!index.isValid() || index.column() != CartModel::QtyCol)
        return;
    QWidget* editor = m_table->indexWidget(index);
    QAbstractItemDelegate* delegate = m_table->itemDelegateForIndex(index);
    if (!editor || !delegate)
        return;
    // The view saves and closes the editor when its delegate says so.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Without a cartTotal callback the amount is gross less discount, never below zero: 20.00 with
// 5.00 off shows 15.00, and with 25.00 off shows 0. A cart worth nothing gets only its name and
// count. The amount is appended after the first arg call, so a cart name with a percent sign can't
// disturb it.
QString CartPanel::cartTabLabel(const Cart& cart) const
{
    QString label = tr("%1 (%2 items)").arg(displayCartName(cart.name), QString::number(cartItemCount(cart)));
    const Money gross = cartGross(cart);
    if (gross > 0) {
        const Money total = cartTotal ? cartTotal(cart) : std::max<Money>(0, moneySub(gross, cart.discount));
        label += QStringLiteral(" - %1").arg(formatMoney(total));
    }
    return label;
}

// Uses the stored name, untranslated, and the sum before discount, so both can differ from what
// the tab itself shows.
QString CartPanel::cartTabTooltip(const Cart& cart) const
{
    return QStringLiteral("%1\nItems: %2\nSubtotal: %3\nCreated: %4")
        .arg(cart.name, QString::number(cartItemCount(cart)), formatMoney(cartGross(cart)),
             cart.createdAt.toString(QStringLiteral("hh:mm")));
}

// False also when there is no current cart. The checkout button, the empty hint and the clearing
// actions share this test.
bool CartPanel::currentCartHasLines()
{
    const Cart* cart = m_carts->current();
    return cart && !cart->items.isEmpty();
}

// Gives -1 when no tab carries the id. Callers must check for it.
int CartPanel::tabIndexOfCart(int cartId) const
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabBar()->tabData(i).toInt() == cartId)
            return i;
    return -1;
}

// Rebuilds all tabs from the service instead of comparing old and new, so additions, removals and
// a changed order are handled alike.
void CartPanel::updateCartSelector()
{
    // Removing and adding tabs changes the current one several times. Without the blocker each
    // change would reach onSwitchCart and switch the cart in the middle of the rebuild.
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0) {
        // removeTab doesn't delete the page, so the pointer is taken first and the page deleted
        // afterwards; otherwise each rebuild would leave widgets behind.
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete page;
    }
    const Cart* current = m_carts->current();
    int currentIndex = -1;
    for (int id : m_carts->sortedIds()) {
        const Cart* cart = m_carts->cartById(id);
        if (!cart)
            continue;
        const int index = m_tabs->addTab(new QWidget, cartTabLabel(*cart));
        m_tabs->tabBar()->setTabData(index, cart->id);
        m_tabs->setTabToolTip(index, cartTabTooltip(*cart));
        if (current && current->id == cart->id)
            currentIndex = index;
    }
    // Done after the loop because the first tab added becomes current by itself. If the service
    // has no current cart, that selection stays.
    if (currentIndex >= 0)
        m_tabs->setCurrentIndex(currentIndex);
}

// Relabels one tab in place, which is enough when only the content changed and avoids a full
// rebuild for each scanned item.
void CartPanel::updateCurrentCartTabText()
{
    const Cart* cart = m_carts->current();
    if (!cart)
        return;
    const int index = tabIndexOfCart(cart->id);
    if (index < 0)
        return;
    m_tabs->setTabText(index, cartTabLabel(*cart));
    m_tabs->setTabToolTip(index, cartTabTooltip(*cart));
}

// The full refresh, for a change of current cart: it rebuilds the tabs and then brings the button,
// totals and empty hint in line with the new cart.
void CartPanel::refreshCartDisplay()
{
    updateCartSelector();
    m_checkout->setEnabled(currentCartHasLines());
    emit totalsOutdated();
    updateCartEmptyState();
    if (const Cart* cart = m_carts->current())
        emit statusMessage(QStringLiteral("Switched to: %1").arg(cart->name));
}

// The lighter path for changed lines. It does what refreshCartDisplay does, but relabels one tab
// and sends no status message.
void CartPanel::onCartContentChanged()
{
    m_checkout->setEnabled(currentCartHasLines());
    updateCurrentCartTabText();
    emit totalsOutdated();
    updateCartEmptyState();
}

void CartPanel::updateCartEmptyState()
{
    m_stack->setCurrentIndex(currentCartHasLines() ? 0 : 1);
}

void CartPanel::onSwitchCart(int index)
{
    // The index is -1 when no tab is left. Below, a tab without data reads as id 0 and is ignored
    // too.
    if (index < 0)
        return;
    const int id = m_tabs->tabBar()->tabData(index).toInt();
    if (id > 0)
        m_carts->switchTo(id);
}

// Also reached from onDeleteCart, which passes -1 if there is no current cart. The last cart can't
// be closed, so the panel keeps one to sell into.
void CartPanel::onTabCloseRequested(int index)
{
    if (index < 0 || m_carts->sortedIds().size() <= 1) {
        QMessageBox::warning(this, tr("Cannot Close"), tr("You must keep at least one cart open."),
                             QMessageBox::Ok);
        return;
    }
    const int id = m_tabs->tabBar()->tabData(index).toInt();
    const Cart* cart = m_carts->cartById(id);
    if (!cart)
        return;
    const QString question = QStringLiteral("Delete cart '%1'?\n\nItems: %2\nSubtotal: %3")
                                 .arg(cart->name, QString::number(cartItemCount(*cart)),
                                      formatMoney(cartGross(*cart)));
    const auto answer = plainMessage(this, QMessageBox::Question, QStringLiteral("Confirm Delete"), question,
                                     QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Removal goes by id, not by the cart pointer, which was fetched before the question was open.
    m_carts->removeCart(id);
    emit statusMessage(tr("Cart deleted"));
}

// Goes through the close-button path, so the menu gets the same check for the last cart and the
// same question.
void CartPanel::onDeleteCart()
{
    const Cart* cart = m_carts->current();
    onTabCloseRequested(cart ? tabIndexOfCart(cart->id) : -1);
}

// Both actions work on the current cart and need a second one to exist. The caller should delete
// the menu after use; as a child of the panel it would otherwise stay until the panel goes.
QMenu* CartPanel::createCartActionsMenu()
{
    auto* menu = new QMenu(tr("Cart Actions"), this);
    if (m_carts->sortedIds().size() > 1) {
        menu->addAction(tr("&Delete Cart"), this, &CartPanel::onDeleteCart);
        menu->addSeparator();
        menu->addAction(tr("&Merge Cart"), this, &CartPanel::onMergeCart);
    }
    return menu;
}

void CartPanel::onCartTabContextMenu(const QPoint& pos)
{
    QMenu* menu = createCartActionsMenu();
    // exec waits until the menu closes, so the chosen action has run before the delete. The
    // position is relative to the tab widget and has to be mapped to the screen.
    menu->exec(m_tabs->mapToGlobal(pos));
    delete menu;
}

void CartPanel::onMergeCart()
{
    if (m_carts->sortedIds().size() <= 1) {
        QMessageBox::information(this, tr("Cannot Merge"), tr("You need at least 2 carts to merge."));
        return;
    }
    const Cart* current = m_carts->current();
    // Filled in step, so a position in one list is valid in the other. With carts 1, 2 and 3 open
    // and 2 current, ids holds 1 and 3, and choosing the second entry gives cart 3.
    QStringList entries;
    QList<int> ids;
    for (int id : m_carts->sortedIds()) {
        const Cart* cart = m_carts->cartById(id);
        if (!cart || (current && id == current->id))
            continue;
        entries << tr("%1 (%2 items)").arg(displayCartName(cart->name), QString::number(cartItemCount(*cart)));
        ids << id;
    }

    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Merge Cart"));
    dialog.setLabelText(QStringLiteral("Select cart to merge INTO current cart:"));
    dialog.setComboBoxItems(entries);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(entries.value(0));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The entry is taken by its position: two carts may read the same.
    auto* combo = dialog.findChild<QComboBox*>();
    // If the dialog has no combo box to find, the text is looked up instead, which gives the first
    // of two equal entries. No choice gives -1, which the range check rejects.
    const int chosen = combo ? combo->currentIndex() : int(entries.indexOf(dialog.textValue()));
    if (chosen < 0 || chosen >= ids.size())
        return;
    if (!m_carts->mergeInto(ids.at(chosen)))
        return;
    emit statusMessage(tr("Carts merged"));
    QMessageBox::information(this, tr("Success"), tr("Carts merged successfully!"));
}

// Creating and switching are separate steps, so the new cart is made current by its id.
void CartPanel::onNewCart()
{
    const int id = m_carts->createCart(QString());
    m_carts->switchTo(id);
    emit statusMessage(tr("New cart created"));
}

// An empty cart needs no question, but it is still cleared and newSaleStarted is still sent,
// unlike in onClearCart. The signal follows the clearing, so its receivers run after that call.
void CartPanel::onNewSale()
{
    if (currentCartHasLines()) {
        const auto answer = QMessageBox::question(this, tr("New Sale"), tr("Current cart will be cleared. Continue?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    m_carts->clearCurrent();
    emit newSaleStarted();
    emit statusMessage(tr("Ready for new sale"));
}

void CartPanel::onClearCart()
{
    // Nothing to clear, so no question is asked and no message sent.
    if (!currentCartHasLines())
        return;
    const auto answer = QMessageBox::question(this, tr("Clear Cart"), tr("Are you sure you want to clear the cart?"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_carts->clearCurrent();
    emit statusMessage(tr("Cart cleared"));
}

// The plus, minus and remove cells act as buttons. Clicks in other columns do nothing here, which
// leaves the quantity cell to the table's own editing.
void CartPanel::onCartTableClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    switch (index.column()) {
    case CartModel::PlusCol:
        m_model->adjustQuantity(index.row(), +1);
        break;
    case CartModel::MinusCol:
        m_model->adjustQuantity(index.row(), -1);
        break;
    case CartModel::RemoveCol: {
        // The name is read before the removal, because afterwards the row is gone or holds the
        // next line.
        const QString name = m_model->index(index.row(), CartModel::ProductCol).data().toString();
        if (m_carts->removeItemAt(index.row()))
            emit statusMessage(QStringLiteral("Removed %1 from cart").arg(name));
        break;
    }
    default:
        break;
    }
}
