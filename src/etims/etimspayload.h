#pragma once

#include "data/money.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

// The records that describe one sale to be filed as a KRA eTIMS tax
// invoice, the KRA code tables, the allocation of a sale's stored per-rate
// split to its lines, and the payloads of KRA's own device interface. Pure
// functions over plain records: no database, no network, no state.
namespace Etims {

// How a 0 % line is classed. The item catalogue stores it as "zero",
// "exempt" or "nonvat".
enum class ZeroKind {
    ZeroRated = 0,
    Exempt = 1,
    NonVat = 2,
};

// One sold line.
struct Line
{
    QString itemCode;   // "P" + product id, never the barcode
    QString classCode;  // KRA item classification code
    QString name;       // product name as stored on the sale line
    QString barcode;    // only the device payload sends it
    QString packagingUnit = QStringLiteral("NT");
    QString quantityUnit = QStringLiteral("U");
    qint64 quantity = 1;
    Money unitPrice = 0; // before the sale discount, as charged
    int taxRateBp = 0;
    ZeroKind zeroKind = ZeroKind::ZeroRated;
};

// The stored split of one rate: net plus tax is what was paid for it.
struct RateTotal
{
    int rateBp = 0;
    Money net = 0;
    Money tax = 0;
};

struct SaleInput
{
    QString shopPin;
    QString branchId = QStringLiteral("00");
    QString invoiceNumber;
    qint64 invoiceSeq = 0;
    qint64 originalInvoiceSeq = 0;
    bool isCreditNote = false;
    QString refundReasonCode = QStringLiteral("06");
    QString customerTin;
    QString customerName;
    QString customerMobile;
    QString paymentTypeCode = QStringLiteral("01");
    QDateTime saleDate; // local time
    bool pricesIncludeTax = true;
    QList<Line> lines;
    QList<RateTotal> rateTotals;
    QString registrantId;
    QString registrantName;
    QString topMessage;
    QString bottomMessage;
    QString tradeName;
    QString address;
    QString remark;
};

// What one line comes to.
struct LineAmounts
{
    Money gross = 0;    // undiscounted, tax included, never below amount
    Money discount = 0; // gross - amount
    Money amount = 0;   // the line's share of what was paid, tax included
    Money tax = 0;      // tax inside amount
    QString taxType;    // KRA tax type letter
};

struct BuildResult
{
    bool ok = false;
    QString error;
    QJsonObject json;
    QList<LineAmounts> lines;
    Money totalAmount = 0;
    Money totalTax = 0;
};

// A product as KRA registers it.
struct Item
{
    QString itemCode;
    QString classCode;
    QString name;
    QString barcode;
    QString taxTypeCode;
    QString packagingUnit;
    QString quantityUnit;
    Money defaultPrice = 0;
    QString originCountry;
    bool isService = false;
};

// KRA's answer to a device request.
struct Response
{
    bool ok = false;
    QString resultCode;
    QString resultMessage;
    QString resultDate;
    QJsonObject data;
    bool retryable = false;
    bool duplicate = false;
    qint64 receiptNumber = 0;
    qint64 totalReceiptNumber = 0;
    QString internalData;
    QString receiptSignature;
    QString receiptDate;
    QString sdcId;
    QString mrcNumber;
};

// "B" 16 %, "E" 8 %, at 0 %: "C" zero-rated, "A" exempt, "D" outside VAT;
// empty for any other rate.
QString taxType(int rateBp, ZeroKind kind);
// 16.0 for "B", 8.0 for "E", 0.0 for every other text.
double taxRatePercent(const QString& letter);
// KRA payment type code of a tender method text.
QString paymentCode(const QString& method);
// The code of the largest tender (the first of equal largest); "01" for none.
QString paymentCodeForSplit(const QList<std::pair<QString, qint64>>& tenders);
// Shares each rate's stored net + tax out over the lines of that rate.
BuildResult allocateLines(const SaleInput& sale);

// Rate in percent as the messages show it: 16, 12.5, 8.
QString ratePercentText(int rateBp);

// KRA time stamps: "yyyyMMddhhmmss" and "yyyyMMdd", no zone conversion.
QString timestamp(const QDateTime& t);
QString dateOnly(const QDateTime& t);
QString makeItemCode(const Item& item, int sequence);
QJsonObject buildItemJson(const QString& tin, const QString& branchId, const Item& item,
                          const QString& registrantId, const QString& registrantName);
BuildResult buildSaleJson(const SaleInput& sale);
Response parseResponse(const QByteArray& body);

// A whole number given as a JSON number or as a text of digits; 0 otherwise.
qint64 jsonInteger(const QJsonValue& value);
Response transportFailure(const QString& message);

} // namespace Etims
