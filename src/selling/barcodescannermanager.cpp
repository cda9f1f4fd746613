/*
 * Keeps at most one barcode per product in ProductBarcodes and logs scans in ScanHistory, both on
 * the caller's database connection. A scan enters through processScan, which announces the code,
 * beeps, resolves it with lookupByBarcode and ends in either productFound or productNotFound. The
 * lookup itself writes the log entry, so a direct call to it is recorded as well. The log lives
 * twice: the table keeps its rows until clearScanHistory, while a capped list in memory holds this
 * session's newest scans.
 */
#include "selling/barcodescannermanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

} // namespace

// Only a reference to the connection is kept, so the QSqlDatabase object must outlive the manager.
// It has to be open already, because the tables the other methods query are created at once.
BarcodeScannerManager::BarcodeScannerManager(QSqlDatabase& database, QObject* parent)
    : QObject(parent)
    , m_db(database)
{
    createTablesIfNotExist();
}

void BarcodeScannerManager::createTablesIfNotExist()
{
    QSqlQuery q(m_db);
    // ProductID and Barcode are both unique: a product has one code and a code one product. The
    // INSERT OR REPLACE in assignBarcode relies on the first to swap a product's old code for the
    // new one.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ProductBarcodes ("
                          "BarcodeID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "ProductID INTEGER NOT NULL UNIQUE, "
                          "Barcode TEXT NOT NULL UNIQUE, "
                          "BarcodeType TEXT DEFAULT 'EAN13', "
                          "CreatedDate TEXT NOT NULL, "
                          "FOREIGN KEY (ProductID) REFERENCES Products(ProductID))"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ScanHistory ("
                          "ScanID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "Barcode TEXT NOT NULL, "
                          "ProductID INTEGER, "
                          "ScanTime TEXT NOT NULL, "
                          "Successful INTEGER NOT NULL)"));
}

bool BarcodeScannerManager::assignBarcode(int productId, const QString& barcode)
{
    // The check has to come before the insert: OR REPLACE deletes whatever row conflicts on either
    // unique column, so without it a code in use would be taken from its other product without
    // notice. Assigning a product the code it already has is refused too.
    if (barcodeExists(barcode)) {
        emit scanError(QStringLiteral("Barcode already exists"));
        return false;
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO ProductBarcodes (ProductID, Barcode, BarcodeType, CreatedDate) "
                             "VALUES (:productId, :barcode, 'EAN13', :date)"));
    q.bindValue(QStringLiteral(":productId"), productId);
    q.bindValue(QStringLiteral(":barcode"), barcode);
    q.bindValue(QStringLiteral(":date"), nowText());
    if (!q.exec()) {
        qDebug() << "[BarcodeScannerManager] Error assigning barcode:" << q.lastError().text();
        return false;
    }
    emit barcodeAssigned(productId, barcode);
    return true;
}

// True means the statement ran, also when the product had no barcode to delete.
bool BarcodeScannerManager::removeBarcode(int productId)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM ProductBarcodes WHERE ProductID = :id"));
    q.bindValue(QStringLiteral(":id"), productId);
    return q.exec();
}

QString BarcodeScannerManager::getBarcode(int productId) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT Barcode FROM ProductBarcodes WHERE ProductID = :id"));
    q.bindValue(QStringLiteral(":id"), productId);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

bool BarcodeScannerManager::barcodeExists(const QString& barcode) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM ProductBarcodes WHERE Barcode = :barcode"));
    q.bindValue(QStringLiteral(":barcode"), barcode);
    if (!q.exec() || !q.next())
        return false;
    return q.value(0).toInt() > 0;
}

QString BarcodeScannerManager::calculateEAN13Checksum(const QString& first12)
{
    // GS1: from the left, odd positions weigh 1 and even positions 3.
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = i < first12.size() ? first12.at(i) : QChar();
        const int digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
        sum += (i % 2 == 0) ? digit : digit * 3;
    }
    // The outer remainder turns a 10 into 0: product 6 has the body 590000000006, whose sum is 5 +
    // 27 + 18 = 50, so the check digit is 0 and not 10.
    return QString::number((10 - sum % 10) % 10);
}

// Product 42 becomes the body 590000000042; its weighted sum is 5 + 27 + 4 + 6 = 42, the check
// digit 8, and the code 5900000000428.
QString BarcodeScannerManager::generateEAN13(int productId)
{
    const QString body = QStringLiteral("590%1").arg(productId, 9, 10, QLatin1Char('0'));
    return body + calculateEAN13Checksum(body.left(12));
}

QString BarcodeScannerManager::generateCode128(int productId)
{
    return QStringLiteral("CODE128-%1").arg(productId, 8, 10, QLatin1Char('0'));
}

QString BarcodeScannerManager::generateQRCode(int productId)
{
    return QStringLiteral("PRODUCT-%1").arg(productId);
}

// True when at least one product received a code, so false covers a failed read as well as nothing
// left to assign.
bool BarcodeScannerManager::generateBarcodesForAllProducts()
{
    // The ids are read to the end and the query is closed before the first insert, since the
    // inserts change the very table the query selects against.
    QList<int> ids;
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT ProductID FROM Products "
                                   "WHERE ProductID NOT IN (SELECT ProductID FROM ProductBarcodes)")))
            return false;
        while (q.next())
            ids.append(q.value(0).toInt());
    }
    bool anyAssigned = false;
    for (int id : ids) {
        if (assignBarcode(id, generateEAN13(id)))
            anyAssigned = true;
    }
    return anyAssigned;
}

int BarcodeScannerManager::getProductsWithoutBarcodes() const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM Products "
                               "WHERE ProductID NOT IN (SELECT ProductID FROM ProductBarcodes)"))
        || !q.next())
        return 0;
    return q.value(0).toInt();
}

BarcodeScannerManager::ProductInfo BarcodeScannerManager::lookupByBarcode(const QString& barcode)
{
    ProductInfo info;
    info.barcode = barcode;
    QSqlQuery q(m_db);
    // The LEFT JOIN keeps a product without an Inventory row findable; its NULL quantity reads as
    // 0.
    q.prepare(QStringLiteral("SELECT p.ProductID, p.ProductName, p.Category, p.RegularPrice, p.HappyHourPrice, "
                             "i.Quantity FROM Products p "
                             "JOIN ProductBarcodes pb ON p.ProductID = pb.ProductID "
                             "LEFT JOIN Inventory i ON p.ProductID = i.ProductID "
                             "WHERE pb.Barcode = :barcode"));
    q.bindValue(QStringLiteral(":barcode"), barcode);
    if (q.exec() && q.next()) {
        info.productId = q.value(0).toInt();
        info.productName = q.value(1).toString();
        info.category = q.value(2).toString();
        info.regularPrice = q.value(3).toDouble();
        info.happyHourPrice = q.value(4).toDouble();
        info.quantity = q.value(5).toInt();
        info.found = true;
        recordScan(barcode, info.productId, true);
    } else {
        recordScan(barcode, 0, false);
    }
    return info;
}

void BarcodeScannerManager::processScan(const QString& barcode)
{
    emit barcodeScanned(barcode);
    if (m_beepEnabled)
        playBeep();
    const ProductInfo info = lookupByBarcode(barcode);
    if (info.found)
        emit productFound(info.productId, info.productName, info.regularPrice);
    else
        emit productNotFound(barcode);
}

void BarcodeScannerManager::recordScan(const QString& barcode, int productId, bool successful)
{
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO ScanHistory (Barcode, ProductID, ScanTime, Successful) "
                             "VALUES (:barcode, :productId, :time, :success)"));
    q.bindValue(QStringLiteral(":barcode"), barcode);
    // Id 0 means no product and is stored as NULL; getScanHistory reads that NULL back as 0.
    q.bindValue(QStringLiteral(":productId"), productId > 0 ? QVariant(productId) : QVariant(QMetaType(QMetaType::Int)));
    q.bindValue(QStringLiteral(":time"), now.toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":success"), successful ? 1 : 0);
    q.exec();

    // The list gets the scan even if the insert failed. The newest goes first, so trimming the
    // tail drops the oldest: the 101st scan pushes out the first.
    m_history.prepend(ScanRecord{barcode, productId, now, successful});
    while (m_history.size() > kMaxHistory)
        m_history.removeLast();
}

QList<BarcodeScannerManager::ScanRecord> BarcodeScannerManager::getScanHistory(int limit) const
{
    QList<ScanRecord> records;
    QSqlQuery q(m_db);
    // ISO times sort as text in time order but only to the second, so ScanID decides between scans
    // within the same second.
    q.prepare(QStringLiteral("SELECT Barcode, ProductID, ScanTime, Successful FROM ScanHistory "
                             "ORDER BY ScanTime DESC, ScanID DESC LIMIT :limit"));
    q.bindValue(QStringLiteral(":limit"), limit);
    if (!q.exec())
        return records;
    while (q.next()) {
        records.append(ScanRecord{q.value(0).toString(), q.value(1).toInt(),
                                  QDateTime::fromString(q.value(2).toString(), Qt::ISODate),
                                  q.value(3).toInt() == 1});
    }
    return records;
}

void BarcodeScannerManager::clearScanHistory()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("DELETE FROM ScanHistory"));
    m_history.clear();
}

void BarcodeScannerManager::playBeep()
{
    // The system beep belongs to the widget application; reach it through
    // the meta-object so this class stays free of the widget library.
    QCoreApplication* app = QCoreApplication::instance();
    // A plain QCoreApplication has no beep method, so nothing is invoked there.
    if (app && app->metaObject()->indexOfMethod("beep()") >= 0)
        QMetaObject::invokeMethod(app, "beep");
}
