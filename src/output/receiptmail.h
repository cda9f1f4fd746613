#pragma once

#include "output/smtpclient.h"

#include <QString>

// What e-mailing a receipt needs besides the mail client itself.
namespace ReceiptMail {

// "Receipt #%1 from %2".
QString subject(int saleId, const QString& businessName);

// An address a person typed: it must hold an at sign; the mail server
// judges the rest.
bool looksLikeAddress(const QString& address);

// True when the mail server and the sender are known.
bool isSetUp(const SmtpConfig& config);

} // namespace ReceiptMail
