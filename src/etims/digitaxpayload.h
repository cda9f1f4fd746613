#pragma once

#include "etims/etimspayload.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>

// Request bodies for the DigiTax API (sales with items, credit notes) and
// the reading of its replies. Pure: records in, records out.
namespace Digitax {

inline const QString kInvoiceStatusCode = QStringLiteral("01");

// The root of DigiTax's public receipt site; receipt addresses are built
// below it as /r/<business id>/<invoice number>.
inline const QString kReceiptSiteRoot = QStringLiteral("https://receipts.digitax.tech");

struct Body
{
    bool ok = false;
    QString error;
    QJsonObject json;
    QString traderInvoiceNumber;
    QList<Etims::LineAmounts> lines;
};

struct CreditNote
{
    QString saleId; // DigiTax's id of the credited sale ("pending" until sent)
    QDate returnDate;
    QString invoiceNumber;
    QString reason;
    QString invoiceDetails;
    QString callbackUrl;
};

struct CreditLine
{
    QString itemCode;
    qint64 quantity = 0;
    Money unitPrice = 0;
    Money discount = 0;
};

// The invoice number as sent: trimmed, every character but ASCII letters,
// digits, "_", ",", "-" and "." replaced by "-", at most 50 characters.
QString traderInvoiceNumber(const QString& number);

// DigiTax's public receipt page of an invoice. The business id is one
// percent-encoded path segment; `root` must be an https address, otherwise
// the built-in receipt site is used.
QString offlineReceiptUrl(const QString& businessId, const QString& invoiceNumber,
                          const QString& root = kReceiptSiteRoot);

Body buildSaleBody(const Etims::SaleInput& sale, const QString& callbackUrl);
Body buildExpressCreditNoteBody(const CreditNote& note);
Body buildPartialCreditNoteBody(const CreditNote& note, const QList<CreditLine>& items);

// What the filing queue does next with a document.
enum class ResultKind {
    Accepted = 0,
    Waiting = 1,
    Transient = 2,
    Rejected = 3,
    Duplicate = 4,
    KeyRefused = 5,
    Unreadable = 6,
    NeedsSupport = 7,
};

enum class SaleStatus {
    Unknown = 0,
    Pending = 1,
    Completed = 2,
    Failed = 3,
    Submitted = 4,
};

struct TaxBucket
{
    Money taxable = 0;
    double rate = 0.0; // percent
    Money tax = 0;
};

// A sale as DigiTax returns it.
struct Sale
{
    bool ok = false; // a JSON object carrying a usable "id"
    QString id;
    QString serialNumber;
    qint64 receiptNumber = 0;
    qint64 invoiceNumber = 0;
    QString internalData;
    QString receiptSignature;
    QString etimsUrl;
    QString offlineUrl;
    SaleStatus status = SaleStatus::Unknown;
    std::array<TaxBucket, 5> taxSummary{}; // buckets a to e
};

struct Result
{
    ResultKind kind = ResultKind::Transient;
    QString message;
    Sale sale;
};

// True for an id DigiTax may give a document: 1 to 64 of A-Z, a-z, 0-9,
// "_" and "-". Only such an id is stored and later put into a path.
bool isUsableId(const QString& id);

Sale parseSale(const QByteArray& body);
Result interpret(int httpStatus, const QByteArray& body);

} // namespace Digitax
