#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

// A product-to-barcode table with generated codes, lookups and a scan
// history. It reads products from a `Products` table (ProductID,
// ProductName, Category, RegularPrice, HappyHourPrice) and stock from an
// `Inventory` table (ProductID, Quantity) of the connection it is given;
// its own tables only exist once a manager has been constructed.
class BarcodeScannerManager : public QObject
{
    Q_OBJECT

public:
    struct ProductInfo
    {
        qint32 productId = 0;
        QString productName;
        QString category;
        double regularPrice = 0.0;
        double happyHourPrice = 0.0;
        qint32 quantity = 0;
        QString barcode;
        bool found = false;
    };

    struct ScanRecord
    {
        QString barcode;
        qint32 productId = 0;
        QDateTime scanTime;
        bool successful = false;
    };

    static constexpr int kMaxHistory = 100;

    BarcodeScannerManager(QSqlDatabase& database, QObject* parent = nullptr);

    void createTablesIfNotExist();

    bool assignBarcode(int productId, const QString& barcode);
    bool removeBarcode(int productId);
    QString getBarcode(int productId) const;
    bool barcodeExists(const QString& barcode) const;

    static QString calculateEAN13Checksum(const QString& first12);
    static QString generateEAN13(int productId);
    static QString generateCode128(int productId);
    static QString generateQRCode(int productId);

    bool generateBarcodesForAllProducts();
    int getProductsWithoutBarcodes() const;

    ProductInfo lookupByBarcode(const QString& barcode);
    void recordScan(const QString& barcode, int productId, bool successful);
    QList<ScanRecord> getScanHistory(int limit) const;
    // The scans of this session, newest first, at most kMaxHistory.
    QList<ScanRecord> recentScans() const { return m_history; }
    void clearScanHistory();
    void playBeep();

public slots:
    void processScan(const QString& barcode);

signals:
    void barcodeScanned(QString barcode);
    void productFound(int productId, QString productName, double price);
    void productNotFound(QString barcode);
    void scanError(QString errorMessage);
    void barcodeAssigned(int productId, QString barcode);

private:
    QSqlDatabase& m_db;
    bool m_beepEnabled = true;
    QList<ScanRecord> m_history;
};
