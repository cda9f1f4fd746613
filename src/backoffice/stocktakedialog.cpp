/*
 * Shows the products in an editable count table and passes the typed counts to StockTake. The
 * table itself holds the state: loadProducts fills it, countRows reads it back into rows, and
 * those rows feed the checks, the confirmation and the write. Typing in the counted column updates
 * the variance through onCellChanged, which the loading flag silences during a fill.
 * loadedCategory remembers what the table shows, so that a refused category change can be undone
 * and a reload can repeat the same filter.
 */
#include "backoffice/stocktakedialog.h"

#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/inventoryquantityinput.h"
#include "data/database.h"
#include "data/productrepository.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These are the table's column positions, and the header labels in setupUI must keep the same
// order.
enum Column { IdColumn, ProductColumn, CategoryColumn, SystemColumn, CountedColumn, VarianceColumn };

// Cells made here cannot be edited. loadProducts uses it for every column but the counted one,
// which leaves that as the one place to type; the product id and system figure read back later are
// therefore the loaded ones.
QTableWidgetItem* fixedCell(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

StockTakeDialog::StockTakeDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Stock Take \u2014 Physical Count"), parent, QSize(800, 550))
    , database(db)
{
    setupUI();
    // The table must exist before it is filled. The empty category loads all products, matching
    // the combo's first entry.
    loadProducts(QString());
}

void StockTakeDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Stock Take \u2014 Physical Count"));
    heading->setProperty("role", "sectionTitle");
    layout->addWidget(heading);

    auto* filterRow = new QHBoxLayout;
    categoryCombo = new QComboBox;
    categoryCombo->addItem(tr("All Categories"));
    categoryCombo->addItems(database.products()->getAllCategories());
    filterRow->addWidget(new QLabel(tr("Filter by Category:")));
    filterRow->addWidget(categoryCombo);
    filterRow->addStretch();
    layout->addLayout(filterRow);

    countTable = new QTableWidget(0, 6);
    countTable->setHorizontalHeaderLabels(
        {tr("ID"), tr("Product"), tr("Category"), tr("System Qty"), tr("Counted Qty"), tr("Variance")});
    // The id stays in the table although hidden: countRows and restoreCounts read it to tell which
    // product a row belongs to.
    countTable->setColumnHidden(IdColumn, true);
    countTable->horizontalHeader()->setStretchLastSection(false);
    countTable->horizontalHeader()->setSectionResizeMode(ProductColumn, QHeaderView::Stretch);
    countTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    countTable->setAlternatingRowColors(true);
    countTable->verticalHeader()->hide();
    auto* cells = new InventoryCellDelegate({CountedColumn}, countTable);
    countTable->setItemDelegate(cells);
    layout->addWidget(countTable, 1);

    QPushButton* submit = addFooter(layout, tr("Submit Count"), Cancel);
    submit->setToolTip(tr("Apply the counted quantities as stock adjustments"));

    // Connected after the combo is filled, because adding the first item to an empty combo changes
    // its current text and would call onCategoryChanged before there is anything to show.
    connect(categoryCombo, &QComboBox::currentTextChanged, this, &StockTakeDialog::onCategoryChanged);
    connect(countTable, &QTableWidget::cellChanged, this, &StockTakeDialog::onCellChanged);
    connect(submit, &QPushButton::clicked, this, &StockTakeDialog::onSubmitCount);
}

void StockTakeDialog::loadProducts(const QString& category)
{
    // setItem emits cellChanged, and the counted cell is set before the variance cell of its row
    // exists. Without this flag updateVariance would run on that missing cell.
    loading = true;
    loadedCategory = category;
    const QList<StockCountRow> rows = StockTake::load(database, category);
    // Going through zero rows drops the old items first, so no cell of the previous category is
    // left behind.
    countTable->setRowCount(0);
    countTable->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const StockCountRow& row = rows.at(r);
        countTable->setItem(r, IdColumn, fixedCell(QString::number(row.productId), false));
        countTable->setItem(r, ProductColumn, fixedCell(row.name, false));
        countTable->setItem(r, CategoryColumn, fixedCell(row.category, false));
        countTable->setItem(r, SystemColumn, fixedCell(QString::number(row.systemQty), true));
        auto* counted = new QTableWidgetItem(QString::number(row.systemQty));
        counted->setTextAlignment(Qt::AlignCenter);
        countTable->setItem(r, CountedColumn, counted);
        countTable->setItem(r, VarianceColumn, fixedCell(QStringLiteral("0"), true));
    }
    countTable->resizeColumnsToContents();
    loading = false;
}

void StockTakeDialog::restoreCounts(const QList<StockCountRow>& typed)
{
    // Matched by product id rather than by row number, as a fresh load can return a different set
    // of products or another order. A product that is gone from the table is passed over.
    QHash<int, QString> counts;
    for (const StockCountRow& row : typed)
        counts.insert(row.productId, row.counted);
    for (int r = 0; r < countTable->rowCount(); ++r) {
        const auto it = counts.constFind(countTable->item(r, IdColumn)->text().toInt());
        // This must run with loading off: setText then emits cellChanged, and onCellChanged
        // recomputes the variance against the newly loaded system figure.
        if (it != counts.cend())
            countTable->item(r, CountedColumn)->setText(it.value()); // the variance follows
    }
}

QList<StockCountRow> StockTakeDialog::countRows() const
{
    QList<StockCountRow> rows;
    for (int r = 0; r < countTable->rowCount(); ++r) {
        // A missing cell reads as an empty string, which gives 0 for the numeric columns.
        auto text = [&](int c) { return countTable->item(r, c) ? countTable->item(r, c)->text() : QString(); };
        rows.append({text(IdColumn).toInt(), text(ProductColumn), text(CategoryColumn), text(SystemColumn).toInt(),
                     text(CountedColumn)});
    }
    return rows;
}

void StockTakeDialog::onCategoryChanged(const QString& category)
{
    // The question appears just when something would be lost; with untouched counts the && stops
    // before the box and the new category loads at once.
    if (StockTake::hasTypedCounts(countRows())
        && QMessageBox::question(this, tr("Discard Counts"),
                                 tr("Changing the category discards the counts typed so far. Continue?"),
                                 QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes) {
        // The combo already shows the new category, so it is set back to the loaded one. Without
        // the blocker that would emit currentTextChanged again and re-enter this slot, asking a
        // second time.
        const QSignalBlocker block(categoryCombo);
        categoryCombo->setCurrentText(loadedCategory.isEmpty() ? tr("All Categories") : loadedCategory);
        return;
    }
    loadProducts(category);
}

void StockTakeDialog::onCellChanged(int row, int column)
{
    // updateVariance writes to the variance cell, which emits cellChanged too; the column test
    // keeps that from starting another round.
    if (!loading && column == CountedColumn)
        updateVariance(row);
}

void StockTakeDialog::updateVariance(int row)
{
    int counted = 0;
    // A negative count passes this test and still shows its variance: -2 against 5 gives -7 in
    // red, although submitting it is refused.
    if (StockTake::readCount(countTable->item(row, CountedColumn)->text(), &counted) == StockTake::CountRead::NotANumber)
        return;
    const int system = countTable->item(row, SystemColumn)->text().toInt();
    const int variance = counted - system;
    QTableWidgetItem* cell = countTable->item(row, VarianceColumn);
    cell->setText(QString::number(variance));
    cell->setForeground(variance < 0 ? QBrush(Qt::red) : variance > 0 ? QBrush(Qt::darkGreen) : QBrush(QColor()));
}

void StockTakeDialog::onSubmitCount()
{
    if (!checkPermission(this, Permission::AdjustStock, tr("perform stock take")))
        return;
    // One snapshot of the table serves the checks, the confirmation and the write, so the number
    // of products confirmed is worked out from the same rows that apply receives.
    const QList<StockCountRow> rows = countRows();
    // apply makes the same checks and would refuse with one line of text; doing them here lists
    // the products one below the other, before the user is asked to confirm.
    const QStringList negatives = StockTake::negativeCounts(rows);
    if (!negatives.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, tr("Invalid Count"),
                     tr("Counted quantities cannot be below 0:\n%1").arg(negatives.join(QLatin1Char('\n'))));
        return;
    }
    const QStringList fractions = StockTake::fractionalCounts(rows);
    if (!fractions.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, tr("Invalid Count"),
                     tr("Counted quantities are whole units. Correct these counts:\n%1")
                         .arg(fractions.join(QLatin1Char('\n'))));
        return;
    }
    // This is an upper limit for what gets written: apply can still leave out products whose stock
    // moved or whose write failed.
    const int changed = StockTake::changedCount(rows);
    if (changed == 0) {
        QMessageBox::information(this, tr("No Changes"),
                                 tr("All counted quantities match the system. No adjustments needed."));
        return;
    }
    if (QMessageBox::question(this, tr("Apply Stock Count"),
                              tr("This will overwrite the on-hand quantity of %1 product(s) with the counted values "
                                 "and log each adjustment.\n\nContinue?")
                                  .arg(changed),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;

    // A result that is not ok means the whole count was refused or rolled back. The dialog stays
    // open with the table untouched, so the user can submit again.
    const StockTakeResult result = StockTake::apply(database, rows);
    if (!result.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Error"), result.error);
        return;
    }
    // Failures and moved products are reported even when others were adjusted, as ok covers the
    // transaction and not the single rows.
    for (const QString& failure : result.failures)
        plainMessage(this, QMessageBox::Critical, tr("Error"), failure);
    if (!result.moved.isEmpty()) {
        plainMessage(this, QMessageBox::Warning, tr("Stock Moved"),
                     tr("These products were sold or adjusted while you counted; their counts were not written. "
                        "Count them again:\n\n%1")
                         .arg(result.moved.join(QLatin1Char('\n'))));
    }
    if (result.adjusted.isEmpty()) {
        // Nothing was written: the stock figures are read afresh and the
        // typed counts stay on screen to be checked.
        loadProducts(loadedCategory);
        // Must follow loadProducts, which resets the counted cells to the system figures; rows was
        // read before the reload and still holds the earlier texts.
        restoreCounts(rows);
        return;
    }
    // Once any product was adjusted the count is done and the window closes;
    // the boxes above named every count that was not written, with its figure.
    plainMessage(this, QMessageBox::Information, tr("Stock Take Complete"),
                 tr("%1 product(s) adjusted:\n\n%2")
                     .arg(QString::number(result.adjusted.size()), result.adjusted.join(QLatin1Char('\n'))));
    accept();
}
