/*
 * Shows the current cart of CartService as a table and lets its quantities be edited. The model
 * holds no copy of the lines: reads go to the service, and the service's signals reset the model.
 * Quantity changes, from the editor or from adjustQuantity, meet in setData, which checks the
 * limit, writes to the service and suppresses the reset for its own write. The delegate supplies
 * the quantity editor, a spin box that takes whole numbers and turns away decimal marks together
 * with the digits after them.
 */
#include "selling/cartmodel.h"

#include "access/moneyformat.h"
#include "app/colorscheme.h"
#include "selling/cartservice.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kNoLookupLimit = 9999;
constexpr int kMaxTypedQuantity = 999999;

QFont buttonFont(int pointsAbove)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + pointsAbove);
    return font;
}

} // namespace

CartModel::CartModel(CartService* service, QObject* parent)
    : QAbstractTableModel(parent)
    , m_service(service)
{
    if (m_service) {
        connect(m_service, &CartService::cartContentChanged, this, &CartModel::onCartChanged);
        connect(m_service, &CartService::currentCartChanged, this, &CartModel::onCartChanged);
        connect(m_service, &CartService::cartListChanged, this, &CartModel::onCartChanged);
    }
}

// A full reset suits all three signals, as the rows may belong to another cart afterwards, but it
// drops the view's selection and any open editor; m_updating spares setData from that.
void CartModel::onCartChanged()
{
    if (m_updating)
        return;
    beginResetModel();
    endResetModel();
}

int CartModel::rowCount(const QModelIndex& parent) const
{
    // Zero without a service or a current cart. The methods data, setData and adjustQuantity
    // compare the row with this count first, which is what lets them dereference current().
    if (parent.isValid() || !m_service || !m_service->current())
        return 0;
    return static_cast<int>(m_service->current()->items.size());
}

int CartModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CartModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const CartItem& item = m_service->current()->items.at(index.row());
    // Answered for every column, so the delegate can ask the quantity cell for its product.
    if (role == ProductIdRole)
        return item.productId;
    const int column = index.column();
    const ColorScheme scheme = ThemeManager::instance()->scheme();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ProductCol: return item.productName;
        case PriceCol: return formatMoney(item.price);
        case MinusCol: return QString(QChar(0x2212));
        case QtyCol: return item.quantity;
        case PlusCol: return QStringLiteral("+");
        case SubtotalCol: return formatMoney(moneyMul(item.price, item.quantity));
        case RemoveCol: return QString(QChar(0x00D7));
        }
        break;
    case Qt::EditRole:
        if (column == QtyCol)
            return item.quantity;
        break;
    case Qt::ToolTipRole:
        switch (column) {
        case ProductCol: return item.productName;
        case MinusCol: return tr("Decrease quantity");
        case QtyCol: return tr("Tap - / + or double-click to edit quantity");
        case PlusCol: return tr("Increase quantity");
        case RemoveCol: return tr("Remove item");
        }
        break;
    case Qt::FontRole:
        if (column == ProductCol) {
            QFont font = QApplication::font();
            font.setWeight(QFont::Bold);
            return font;
        }
        if (column == MinusCol || column == PlusCol)
            return buttonFont(4);
        if (column == RemoveCol)
            return buttonFont(5);
        break;
    case Qt::TextAlignmentRole:
        if (column == MinusCol || column == QtyCol || column == PlusCol || column == RemoveCol)
            return int(Qt::AlignCenter);
        break;
    case Qt::BackgroundRole:
        if (column == MinusCol || column == PlusCol)
            return QBrush(QColor(scheme.hover));
        if (column == RemoveCol)
            return QBrush(QColor(scheme.errorBg));
        break;
    case Qt::ForegroundRole:
        if (column == MinusCol || column == PlusCol)
            return QBrush(QColor(scheme.text));
        if (column == RemoveCol)
            return QBrush(QColor(scheme.error));
        break;
    }
    return {};
}

int CartModel::stockFor(int productId) const
{
    return stockLookup ? stockLookup(productId) : kNoLookupLimit;
}

// The current quantity is part of the limit, so a line already above the stock can still be
// lowered: with stock 3 and quantity 5 the limit is 5, so 4 is accepted and 6 refused. The 1 keeps
// the smallest quantity valid at zero stock.
int CartModel::quantityLimit(int productId, int currentQuantity) const
{
    if (stockLookup)
        return std::max({stockLookup(productId), currentQuantity, 1});
    return std::max(currentQuantity, kNoLookupLimit);
}

bool CartModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != QtyCol || index.row() >= rowCount())
        return false;
    const CartItem& item = m_service->current()->items.at(index.row());
    int quantity = value.toInt();
    if (quantity > quantityLimit(item.productId, item.quantity)) {
        // Reports the stock itself, not the limit: 3 for a line of 5 with stock 3.
        emit quantityRefused(item.productName, stockFor(item.productId));
        return false;
    }
    // A value that is no number converts to 0 and ends here as well. The result is at least 1, so
    // lowering a quantity does not remove the line.
    if (quantity <= 0)
        quantity = 1;

    // Our own change must not reset the model, so an open editor and the
    // selection survive; the service still tells the window to re-total.
    m_updating = true;
    m_service->setItemQuantity(index.row(), quantity);
    m_updating = false;
    // The range has to reach the subtotal, which is computed from the quantity and would otherwise
    // stay stale on screen.
    emit dataChanged(this->index(index.row(), QtyCol), this->index(index.row(), SubtotalCol));
    return true;
}

// Goes through setData for the same limits: a delta of -1 on a quantity of 1 asks for 0 and leaves
// 1.
void CartModel::adjustQuantity(int row, int delta)
{
    if (row < 0 || row >= rowCount())
        return;
    const int quantity = m_service->current()->items.at(row).quantity;
    setData(index(row, QtyCol), quantity + delta, Qt::EditRole);
}

QVariant CartModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    switch (section) {
    case ProductCol: return tr("Product");
    case PriceCol: return tr("Price");
    case QtyCol: return tr("Qty");
    case SubtotalCol: return tr("Subtotal");
    default: return QString();
    }
}

Qt::ItemFlags CartModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == QtyCol)
        f |= Qt::ItemIsEditable;
    return f;
}

QString WholeQuantitySpinBox::refusalText()
{
    return tr("Quantities are whole units: a decimal point or comma cannot be typed here.");
}

void WholeQuantitySpinBox::refuse()
{
    const QString text = refusalText();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), text, this, rect(), 4000);
    emit fractionRefused(text);
}

void WholeQuantitySpinBox::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const QChar mark = text.size() == 1 ? text.at(0) : QChar();
    // Point and comma are refused in every locale; the last test adds the locale's own mark.
    if (mark == QLatin1Char('.') || mark == QLatin1Char(',') || locale().decimalPoint() == QString(mark)) {
        m_inFraction = true;
        refuse();
        return;
    }
    // "0.5" must not become 5: the digits after a refused point go with it.
    if (m_inFraction && mark.isDigit()) {
        refuse();
        return;
    }
    // Any key other than a mark or a digit ends the fraction: typing 2.5 drops the 5 and leaves 2,
    // and after a Backspace digits count again.
    m_inFraction = false;
    QSpinBox::keyPressEvent(event);
}

void WholeQuantitySpinBox::focusOutEvent(QFocusEvent* event)
{
    // Otherwise the first digits typed on returning to the box would be refused.
    m_inFraction = false;
    QSpinBox::focusOutEvent(event);
}

CartQtyDelegate::CartQtyDelegate(CartModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

// With stock 5, typing 12 into a box limited to 5 would lose the 2 and save 1. The wide range lets
// 12 through, and setData then refuses it with quantityRefused.
QWidget* CartQtyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new WholeQuantitySpinBox(parent);
    const int productId = index.data(CartModel::ProductIdRole).toInt();
    const int quantity = index.data(Qt::EditRole).toInt();
    // Bounded only by what a line can hold, so every digit typed arrives;
    // the model checks the stock when the value is saved.
    editor->setRange(1, std::max({quantity, kMaxTypedQuantity,
                                  m_model ? m_model->quantityLimit(productId, quantity) : kNoLookupLimit}));
    editor->setAlignment(Qt::AlignCenter);
    return editor;
}
