#pragma once

#include "data/money.h"
#include "etims/etimsservice.h"
#include "output/smtpclient.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

struct PrinterConfig;

// One finished sale as printed or e-mailed. saleId 0 means no receipt.
struct Receipt
{
    int saleId = 0;
    QDateTime dateTime;
    QList<CartItem> items;
    Money subtotal = 0;
    Money taxTotal = 0;
    QList<TaxBreakdown> taxes; // as the totals give them; position gives the letter
    int defaultRateBp = 0;     // stands for an item rate of -1
    Money discount = 0;
    QString discountReason;
    Money total = 0;
    QString paymentMethod;
    QString paymentReference;
    Money amountPaid = 0;
    Money changeDue = 0;
    // What the customer's own balances paid: amount paid - change + store
    // credit + the points' value = total.
    Money storeCreditUsed = 0;
    int loyaltyPointsRedeemed = 0;
    Money loyaltyPointsValue = 0;
    QString customerName;
    QString cashierName;
};

// Turns a Receipt into the customer's receipt and sends it where this till
// prints: ESC/POS to a receipt printer, HTML to an ordinary printer and/or
// a PDF file under Documents/QuorvanePOS/Receipts.
class ReceiptPrinter
{
public:
    ReceiptPrinter();

    void setCompanyInfo(const QString& name, const QString& address, const QString& phone, const QString& taxId);
    void setReceiptFooter(const QString& footer);
    void setSmtpConfig(const SmtpConfig& config);

    bool printReceipt(const Receipt& receipt);
    bool reprintLastReceipt();
    Receipt getLastReceipt() const;
    QString getLastError() const;

    bool printTestPage(const PrinterConfig& config, QString* error);

    QString generateReceiptText(const Receipt& receipt) const;
    QString generateReceiptHTML(const Receipt& receipt) const;

    // Written by the main window.
    QString taxLabel = QStringLiteral("Tax");
    SmtpConfig smtpConfig;
    std::function<TaxInvoiceInfo(int saleId)> taxInvoiceProvider;

private:
    bool printToThermal(const QString& text, bool openDrawer, const QString& qrUrl);
    bool printToStandard(const QString& html);
    bool saveToPDF(const QString& html, const QString& fileName);

    TaxInvoiceInfo invoiceFor(int saleId) const;
    QString taxIdLabel() const;

    QString companyName_;
    QString companyAddress_;
    QString companyPhone_;
    QString companyTaxId_;
    QString receiptFooter_;
    int lineWidth_ = 42;
    Receipt lastReceipt_;
    QString lastError_;
    std::unique_ptr<QSettings> settings_;
};
