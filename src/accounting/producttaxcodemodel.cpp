/*
 * Lists the active products with their tax codes in a two-column table and writes a changed code
 * to the database before showing it. A click on an editable code makes the view ask
 * TaxCodeDelegate for a combo box; the choice travels through setModelData() to setData(), which
 * calls changeProductTaxCode() and updates the cached row only on success. The finance permission,
 * read through flags(), decides whether a cell opens, how it is painted and whether it explains
 * itself in a tooltip. reload() has to run before there are rows to show.
 */
#include "accounting/producttaxcodemodel.h"

#include "access/usermanager.h"
#include "accounting/vatperiod.h"
#include "app/colorscheme.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QSqlQuery>

ProductTaxCodeModel::ProductTaxCodeModel(Vat* vat, QObject* parent)
    : QAbstractTableModel(parent)
    , m_vat(vat)
{
}

bool ProductTaxCodeModel::reload()
{
    // The reset brackets the whole refill because attached views must drop their old indexes. It
    // is closed on failure too, which leaves a valid model with no rows.
    beginResetModel();
    m_rows.clear();
    QSqlQuery q(m_vat->connection());
    q.setForwardOnly(true);
    // A product without a stored code is read as 'standard', so a null never reaches
    // taxCodeFromString().
    const bool ok = q.exec(QStringLiteral(
        "SELECT id, name, COALESCE(tax_code, 'standard') FROM products WHERE is_active = 1 ORDER BY name"));
    // Testing ok first keeps next() from being called on a query that failed.
    while (ok && q.next())
        m_rows.append({q.value(0).toInt(), q.value(1).toString(), taxCodeFromString(q.value(2).toString())});
    endResetModel();
    return ok;
}

int ProductTaxCodeModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must report zero.
    return parent.isValid() ? 0 : m_rows.size();
}

int ProductTaxCodeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ProductTaxCodeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QVariant(row.name) : QVariant();
    if (role == Qt::DisplayRole)
        return taxCodeLabel(row.code);
    // The integer given here is what setEditorData() looks up among the combo's item data.
    if (role == Qt::EditRole)
        return static_cast<int>(row.code);
    // Column 0 has already returned, so the hint appears on the tax code alone, and only while
    // flags() withholds editing.
    if (role == Qt::ToolTipRole && !(flags(index) & Qt::ItemIsEditable))
        return tr("Your role can view this but not change it.");
    return {};
}

QVariant ProductTaxCodeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? tr("Product") : tr("Tax Code");
}

Qt::ItemFlags ProductTaxCodeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // The permission is asked for on every call, not cached, so a changed role shows the next time
    // the view queries the cell.
    if (index.column() == 1 && UserManager::instance()->hasPermission(Permission::ManageFinance))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ProductTaxCodeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    Row& row = m_rows[index.row()];
    const int wanted = value.toInt();
    // 1 gives Zero and 2 gives Exempt; any other value, including one that does not convert and so
    // reads as 0, gives Standard.
    const TaxCode code = wanted == 1 ? TaxCode::Zero : wanted == 2 ? TaxCode::Exempt : TaxCode::Standard;
    // Choosing the code already in force counts as success, without a write or a signal.
    if (code == row.code)
        return true;
    QString error;
    // The engine gets both the old and the new code, and the row is left alone until it agrees. On
    // refusal dataChanged makes the views read the old code again, and writeFailed carries the
    // reason.
    if (!changeProductTaxCode(*m_vat, row.id, row.name, row.code, code, &error)) {
        emit dataChanged(index, index);
        emit writeFailed(error);
        return false;
    }
    row.code = code;
    emit dataChanged(index, index);
    return true;
}

void TaxCodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 1) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const ColorScheme& colors = ThemeManager::instance()->scheme();
    // updateEditorGeometry() uses the same insets, so the combo box opens exactly over the painted
    // one. Change both together.
    const QRect box = option.rect.adjusted(6, 9, -6, -9);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool editable = index.flags() & Qt::ItemIsEditable;
    painter->setPen(QColor(colors.border));
    painter->setBrush(QColor(editable ? colors.inputBg : colors.disabledBg));
    // The half-pixel inset centres the one-pixel border on whole pixels; otherwise antialiasing
    // would smear it over two.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->setPen(QColor(editable ? colors.text : colors.disabledText));
    // The 22 pixels kept free on the right hold the arrow, which reaches from 16 to 8 pixels
    // before the box's right edge.
    const QRect textRect = box.adjusted(8, 0, -22, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    // The drop-down mark.
    const QPoint c(box.right() - 12, box.center().y());
    const QPointF arrow[3] = {QPointF(c.x() - 4, c.y() - 2), QPointF(c.x() + 4, c.y() - 2), QPointF(c.x(), c.y() + 3)};
    // The arrow takes the text colour, dimmed or not. It must be read before the pen is set to
    // NoPen, which replaces the pen and its colour.
    painter->setBrush(painter->pen().color());
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(arrow, 3);
    painter->restore();
}

QWidget* TaxCodeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != 1)
        return nullptr;
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("taxCodeEditor"));
    const ColorScheme& colors = ThemeManager::instance()->scheme();
    combo->setStyleSheet(QStringLiteral("QComboBox { color:%1; background:%2; border:1px solid %3; border-radius:4px; "
                                        "padding:2px 8px; min-height:30px; }"
                                        "QComboBox QAbstractItemView { color:%1; background:%2; }")
                             .arg(colors.text, colors.inputBg, colors.border));
    // Each entry carries its code as item data, so lookup and commit don't depend on the entry's
    // position or its label.
    for (int code = 0; code <= 2; ++code)
        combo->addItem(taxCodeLabel(static_cast<TaxCode>(code)), code);
    // A choice is written at once, as the chooser closes.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        // createEditor() is const but the signals are not, hence the cast. commitData comes first
        // because the view answers it by calling setModelData() on the combo, which closeEditor
        // then gives up. Picking the same entry again also fires activated, and setData() lets it
        // pass without a write.
        auto* self = const_cast<TaxCodeDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void TaxCodeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toInt()));
}

void TaxCodeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    // The result is not needed here: a refusal is reported by the model's writeFailed().
    model->setData(index, combo->currentData(), Qt::EditRole);
}

void TaxCodeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(6, 9, -6, -9));
}

QTableView* makeProductTaxCodeView(ProductTaxCodeModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    // A view does not take ownership of its delegate, so the view is passed as parent to have it
    // deleted along with the table.
    view->setItemDelegateForColumn(1, new TaxCodeDelegate(view));
    view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    view->horizontalHeader()->resizeSection(1, 180);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(52);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // Qt's own triggers are off, which leaves the click handler below as the one way this view
    // opens an editor; edit() works regardless of the triggers. The handler checks the flags first
    // because edit() on a read-only cell fails with a warning.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    QObject::connect(view, &QTableView::clicked, view, [view](const QModelIndex& index) {
        if (index.column() == 1 && (index.flags() & Qt::ItemIsEditable))
            view->edit(index);
    });
    return view;
}
