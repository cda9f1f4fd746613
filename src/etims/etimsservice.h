#pragma once

#include <QString>
#include <QStringList>

// The tax invoice block of one sale's receipt. A default record is empty
// and prints nothing.
struct TaxInvoiceInfo
{
    QStringList lines; // centred on the text receipt; the first is bold in HTML
    QString qrUrl;     // the invoice's verification address; empty: no QR code
};
