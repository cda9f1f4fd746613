/*
 * Lets the user pick a product, shows its stored code and assigns a new one of the chosen type.
 * The selection drives the rest: it sets m_selectedProductId and loads the code from the manager
 * into m_currentBarcode, which the test scan then uses. Generating makes a code from the product
 * id and shows it only once the manager has accepted it. A bulk run ends by reloading the product
 * list, which selects and shows the first product afresh.
 */
#include "selling/barcodegeneratordialog.h"

#include "app/colorscheme.h"
#include "selling/barcodescannermanager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// Stores the kind as a dynamic property, which style sheets can use as a selector.
QPushButton* kindButton(const QString& text, const QString& kind, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("kind", kind);
    return button;
}

} // namespace

BarcodeGeneratorDialog::BarcodeGeneratorDialog(BarcodeScannerManager* manager, QSqlDatabase& database,
                                               QWidget* parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_db(database)
{
    setWindowTitle(tr("Barcode Generator"));
    resize(600, 400);
    // Has to come before loadProducts: the first product added is selected at once, and its code
    // appears only if the signal is already connected.
    setupUi();
    loadProducts();
}

void BarcodeGeneratorDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout();
    m_productCombo = new QComboBox(this);
    m_productCombo->setObjectName(QStringLiteral("productPicker"));
    form->addRow(tr("Product:"), m_productCombo);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("typePicker"));
    // Left untranslated on purpose of comparison: codeOfChosenType matches these exact texts. A
    // type added here without a branch there would produce a QR code.
    m_typeCombo->addItems({QStringLiteral("EAN-13"), QStringLiteral("Code 128"), QStringLiteral("QR Code")});
    form->addRow(tr("Barcode Type:"), m_typeCombo);
    layout->addLayout(form);

    auto* group = new QGroupBox(tr("Current Barcode"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_barcodeEdit = new QLineEdit(group);
    m_barcodeEdit->setObjectName(QStringLiteral("barcodeText"));
    m_barcodeEdit->setReadOnly(true);
    m_barcodeEdit->setProperty("textScale", QStringLiteral("xl"));
    m_barcodeEdit->setProperty("bold", QStringLiteral("true"));
    groupLayout->addWidget(m_barcodeEdit);
    m_preview = new QLabel(group);
    m_preview->setObjectName(QStringLiteral("barcodePreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(100);
    // Forces rich text, as displayBarcode sends the label HTML with its own fonts and sizes.
    m_preview->setTextFormat(Qt::RichText);
    // The colors are copied into the label's style sheet once, so a theme switched while the
    // window is open does not change them here.
    const ColorScheme& colors = ThemeManager::instance()->scheme();
    m_preview->setStyleSheet(QStringLiteral("border: 1px solid %1; background: %2; color: %3;")
                                 .arg(colors.border, colors.inputBg, colors.text));
    groupLayout->addWidget(m_preview);
    layout->addWidget(group, 1);

    auto* actions = new QHBoxLayout();
    m_generateButton = kindButton(tr("Generate New Barcode"), QStringLiteral("primary"), this);
    m_printButton = kindButton(tr("Print Label"), QStringLiteral("info"), this);
    // Stays off until a product with a code is shown or a new code has been assigned.
    m_printButton->setEnabled(false);
    m_bulkButton = kindButton(tr("Generate for All Products"), QStringLiteral("warning"), this);
    m_testButton = kindButton(tr("Test Scanner"), QStringLiteral("tertiary"), this);
    for (QPushButton* button : {m_generateButton, m_printButton, m_bulkButton, m_testButton})
        actions->addWidget(button);
    layout->addLayout(actions);

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    m_closeButton = new QPushButton(tr("Close"), this);
    footer->addWidget(m_closeButton);
    layout->addLayout(footer);

    connect(m_productCombo, &QComboBox::currentIndexChanged, this, &BarcodeGeneratorDialog::onProductSelected);
    connect(m_generateButton, &QPushButton::clicked, this, &BarcodeGeneratorDialog::onGenerateBarcode);
    connect(m_printButton, &QPushButton::clicked, this, &BarcodeGeneratorDialog::onPrintLabel);
    connect(m_bulkButton, &QPushButton::clicked, this, &BarcodeGeneratorDialog::onBulkGenerate);
    connect(m_testButton, &QPushButton::clicked, this, &BarcodeGeneratorDialog::onTestScan);
    // Close ends the dialog through accept, so exec() returns Accepted, while Escape rejects it.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

void BarcodeGeneratorDialog::loadProducts()
{
    // Clearing a filled list reports index -1, which onProductSelected ignores.
    m_productCombo->clear();
    // Must be reset before the items are added, because the first addItem selects that product and
    // sets the id again. With no products or a failed query it stays -1, and generating then asks
    // for a product.
    m_selectedProductId = -1;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT ProductID, ProductName FROM Products ORDER BY ProductName")))
        return;
    while (q.next())
        m_productCombo->addItem(q.value(1).toString(), q.value(0).toInt());
}

// Runs for the user's choice and also when loadProducts adds its first item. It brings the code,
// the preview, the print button and the generate button's text in line with the product.
void BarcodeGeneratorDialog::onProductSelected(int index)
{
    if (index < 0)
        return;
    m_selectedProductId = m_productCombo->itemData(index).toInt();
    // Without a manager the product is treated as one that has no code.
    const QString code = m_manager ? m_manager->getBarcode(m_selectedProductId) : QString();
    if (!code.isEmpty()) {
        m_currentBarcode = code;
        displayBarcode(code);
        m_printButton->setEnabled(true);
        m_generateButton->setText(tr("Regenerate Barcode"));
    } else {
        // The previous product's code must not be printed or test-scanned for this one.
        m_currentBarcode.clear();
        m_barcodeEdit->clear();
        m_preview->setText(tr("No barcode assigned"));
        m_printButton->setEnabled(false);
        m_generateButton->setText(tr("Generate New Barcode"));
    }
}

// Anything other than the first two texts falls through to the QR code. The chosen type matters
// only while generating; changing it leaves the shown code as it is.
QString BarcodeGeneratorDialog::codeOfChosenType() const
{
    const QString type = m_typeCombo->currentText();
    if (type == QLatin1String("EAN-13"))
        return BarcodeScannerManager::generateEAN13(m_selectedProductId);
    if (type == QLatin1String("Code 128"))
        return BarcodeScannerManager::generateCode128(m_selectedProductId);
    return BarcodeScannerManager::generateQRCode(m_selectedProductId);
}

void BarcodeGeneratorDialog::onGenerateBarcode()
{
    if (m_selectedProductId < 0) {
        QMessageBox::warning(this, tr("No Selection"), tr("Please select a product first."));
        return;
    }
    const QString code = codeOfChosenType();
    // The shown code changes only after the manager reports success, so a failed assignment keeps
    // the previous code on screen and in m_currentBarcode.
    if (m_manager && m_manager->assignBarcode(m_selectedProductId, code)) {
        m_currentBarcode = code;
        displayBarcode(code);
        m_printButton->setEnabled(true);
        QMessageBox::information(this, tr("Success"), tr("Barcode %1 assigned to product").arg(code));
    } else {
        QMessageBox::critical(this, tr("Error"), tr("Failed to assign barcode"));
    }
}

void BarcodeGeneratorDialog::displayBarcode(const QString& code)
{
    m_barcodeEdit->setText(code);
    // The preview is rich text, so a less-than sign in a code would otherwise be read as the start
    // of a tag. The line edit above takes plain text and gets the code unescaped. The single arg
    // call fills both %1 places, the bars and the readable line.
    const QString escaped = code.toHtmlEscaped();
    // The bars only show where the system has the barcode font.
    m_preview->setText(QStringLiteral("<div align=\"center\" style=\"font-family: 'Libre Barcode 128', monospace; "
                                      "font-size: 48pt;\">%1</div>"
                                      "<div align=\"center\" style=\"font-size: 14pt;\">%1</div>")
                           .arg(escaped));
}

void BarcodeGeneratorDialog::onPrintLabel()
{
    if (m_currentBarcode.isEmpty())
        return;
    QMessageBox::information(this, tr("Print Label"),
                             tr("Printing barcode label for:\n%1\nBarcode: %2")
                                 .arg(m_productCombo->currentText(), m_currentBarcode));
}

void BarcodeGeneratorDialog::onBulkGenerate()
{
    const int missing = m_manager ? m_manager->getProductsWithoutBarcodes() : 0;
    // A missing manager also counts as 0 and leaves here, which is why m_manager can be used below
    // without another check.
    if (missing == 0) {
        QMessageBox::information(this, tr("All Set"), tr("All products already have barcodes assigned!"));
        return;
    }
    const auto answer = QMessageBox::question(this, tr("Bulk Generate"),
                                              tr("Generate barcodes for %1 products?").arg(missing),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || !m_manager->generateBarcodesForAllProducts())
        return;
    QMessageBox::information(this, tr("Success"), tr("Generated barcodes for %1 products").arg(missing));
    // Shows the new codes: the reload selects the first product again, and its code is read anew
    // from the manager. The user's earlier selection is not kept.
    loadProducts();
}

void BarcodeGeneratorDialog::onTestScan()
{
    // The test button is never disabled, so a product without a code has to be caught here.
    if (m_currentBarcode.isEmpty()) {
        QMessageBox::warning(this, tr("No Barcode"), tr("Generate a barcode first"));
        return;
    }
    // Hands over the stored code itself, so no scanner is needed for the test.
    if (m_manager)
        m_manager->processScan(m_currentBarcode);
}
