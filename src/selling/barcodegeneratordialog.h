/*
 * Declares a dialog whose slots share two values, the selected product and the code shown for it.
 * Selecting a product sets both, and generating replaces the code once the manager has stored it.
 */
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class BarcodeScannerManager;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The label window: gives products generated codes, previews them and
// hands a code to the scanner manager as a test scan.
class BarcodeGeneratorDialog : public QDialog
{
    Q_OBJECT

public:
    BarcodeGeneratorDialog(BarcodeScannerManager* manager, QSqlDatabase& database, QWidget* parent = nullptr);

    int selectedProductId() const { return m_selectedProductId; }
    QString currentBarcode() const { return m_currentBarcode; }

public slots:
    void onProductSelected(int index);
    void onGenerateBarcode();
    void onPrintLabel();
    void onBulkGenerate();
    void onTestScan();

private:
    void setupUi();
    void loadProducts();
    void displayBarcode(const QString& code);
    QString codeOfChosenType() const;

    // May be null: the slots check it before use.
    BarcodeScannerManager* m_manager = nullptr;
    // Held by reference, so the database object must outlive the dialog.
    QSqlDatabase& m_db;
    // Stays -1 while no product is selected.
    int m_selectedProductId = -1;
    // Empty while the selected product has no code.
    QString m_currentBarcode;

    QComboBox* m_productCombo = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QLineEdit* m_barcodeEdit = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_generateButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_bulkButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
