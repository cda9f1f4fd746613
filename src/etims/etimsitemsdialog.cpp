/*
 * Lists the products in a table where the classification code and the 0% tax kind can be edited,
 * and writes the table back when the user saves. The constructor fills the rows from the product
 * repository and the catalogue, fillBlanks() changes only the cells on screen, and save() checks
 * the codes of all rows before it writes the first. The product id travels in the user data of the
 * row's first cell, which is how save() knows which entry a row belongs to.
 */
#include "etims/etimsitemsdialog.h"

#include "app/balancedcolumns.h"
#include "data/productrepository.h"
#include "etims/etimscatalog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These values are used directly as table column indexes, so they must stay in step with the
// column count and the order of the header labels set in the constructor.
enum Column { ProductColumn = 0, RateColumn = 1, CodeColumn = 2, KindColumn = 3 };

} // namespace

EtimsItemsDialog::EtimsItemsDialog(QSqlDatabase db, const QString& defaultCode, QWidget* parent)
    : BaseDialog(tr("KRA codes for products"), parent, QSize(860, 560), QSize(620, 380))
    , m_db(db)
    , m_defaultCode(defaultCode)
{
    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(
        tr("Every item on a KRA invoice carries a classification code. A product left blank uses your default "
           "(%1), which is a generic \"Goods\" code: fine to start with, but enter the specific code where you "
           "know it. For products taxed at 0%, say whether they are zero-rated, exempt, or outside VAT: they are "
           "different things on your VAT return.")
            .arg(defaultCode.isEmpty() ? tr("not set") : defaultCode),
        this);
    help->setWordWrap(true);
    help->setTextFormat(Qt::PlainText);
    layout->addWidget(help);

    auto* fillRow = new QHBoxLayout;
    m_fill = new QLineEdit(this);
    m_fill->setPlaceholderText(tr("Code for all products that have none, e.g. 99010000"));
    // Ten digits is the longest code the catalogue accepts.
    m_fill->setMaxLength(10);
    auto* fillButton = new QPushButton(tr("Fill blanks"), this);
    fillRow->addWidget(m_fill, 1);
    fillRow->addWidget(fillButton);
    layout->addLayout(fillRow);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {tr("Product"), tr("Tax rate"), tr("KRA classification code"), tr("If taxed at 0%")});
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    BalancedColumns::attach(m_table, 60);

    ProductRepository products(m_db);
    EtimsCatalog catalog(m_db);
    const QList<Product> list = products.getAllProducts();
    m_table->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        const Product& p = list[r];
        const EtimsItemInfo info = catalog.get(p.id);
        auto* name = new QTableWidgetItem(p.name);
        name->setData(Qt::UserRole, p.id);
        // Name and rate are shown for reference only: save() does not read their text, so they
        // must not look editable.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(r, ProductColumn, name);
        // The rate is held in hundredths of a percent: 1600 shows as 16% and 1650 as 16.5%. A
        // negative value marks a product that follows the shop's rate.
        auto* rate = new QTableWidgetItem(p.taxRateBp < 0 ? tr("shop default")
                                                          : QStringLiteral("%1%").arg(p.taxRateBp / 100.0, 0, 'g', 6));
        rate->setFlags(rate->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(r, RateColumn, rate);
        m_table->setItem(r, CodeColumn, new QTableWidgetItem(info.classCode));
        auto* kind = new QComboBox(m_table);
        // The default choice carries an empty value, so a product left on it with no code has its
        // entry removed by set() instead of stored.
        kind->addItem(tr("Zero-rated (default)"), QString());
        kind->addItem(tr("Exempt"), QStringLiteral("exempt"));
        kind->addItem(tr("Not in VAT"), QStringLiteral("nonvat"));
        // A stored "zero" means the same as the default choice, which has no "zero" value of its
        // own to be found by. Saving such a row writes the empty kind in its place.
        const QString stored = info.zeroKind == QLatin1String("zero") ? QString() : info.zeroKind;
        const int at = kind->findData(stored);
        // A kind that matches no entry shows as the default, and the next save replaces it with
        // that.
        kind->setCurrentIndex(at < 0 ? 0 : at);
        m_table->setCellWidget(r, KindColumn, kind);
    }
    m_table->resizeRowsToContents();
    layout->addWidget(m_table, 1);

    QPushButton* saveButton = addFooter(layout, tr("Save"), Cancel);
    connect(saveButton, &QPushButton::clicked, this, &EtimsItemsDialog::save);
    connect(fillButton, &QPushButton::clicked, this, &EtimsItemsDialog::fillBlanks);
}

void EtimsItemsDialog::fillBlanks()
{
    const QString code = m_fill->text().trimmed();
    if (!EtimsCatalog::isValidClassCode(code)) {
        QMessageBox::warning(this, tr("Classification code"), tr("A KRA classification code is 8 to 10 digits."));
        return;
    }
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem* cell = m_table->item(r, CodeColumn);
        // Cells holding only spaces count as blank, and codes already entered are kept. Nothing
        // reaches the database until the user saves.
        if (cell && cell->text().trimmed().isEmpty())
            cell->setText(code);
    }
}

void EtimsItemsDialog::save()
{
    // This pass runs to the end before anything is written, so one mistyped code leaves the stored
    // entries as they were. The dialog stays open with the faulty cell selected.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem* cell = m_table->item(r, CodeColumn);
        const QString code = cell ? cell->text().trimmed() : QString();
        if (!code.isEmpty() && !EtimsCatalog::isValidClassCode(code)) {
            m_table->setCurrentCell(r, CodeColumn);
            QMessageBox::warning(this, tr("Classification code"),
                                 tr("\"%1\" is not a KRA classification code (8 to 10 digits).").arg(code));
            return;
        }
    }
    EtimsCatalog catalog(m_db);
    // Rows are written whether or not they changed. If one fails, the dialog stays open, and
    // saving again repeats the earlier rows with the same result because set() replaces an entry
    // instead of adding a second.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // The constructor gives each row this cell, so it is used without a null check; code that
        // adds rows must set it and its id too.
        const int productId = m_table->item(r, ProductColumn)->data(Qt::UserRole).toInt();
        auto* combo = qobject_cast<QComboBox*>(m_table->cellWidget(r, KindColumn));
        const QString kind = combo ? combo->currentData().toString() : QString();
        QTableWidgetItem* cell = m_table->item(r, CodeColumn);
        const QString code = cell ? cell->text().trimmed() : QString();
        if (!catalog.set(productId, code, kind)) {
            QMessageBox::critical(this, tr("Could not save"), catalog.lastError());
            return;
        }
    }
    accept();
}
