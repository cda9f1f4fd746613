/*
 * Builds the subject of a receipt mail and checks address and set-up for obvious gaps.
 */
#include "output/receiptmail.h"

namespace ReceiptMail {

QString subject(int saleId, const QString& businessName)
{
    // One arg() call fills both places, so a "%1" in the business name stays as typed.
    return QStringLiteral("Receipt #%1 from %2").arg(QString::number(saleId), businessName);
}

bool looksLikeAddress(const QString& address)
{
    return address.contains(u'@');
}

bool isSetUp(const SmtpConfig& config)
{
    return !config.host.trimmed().isEmpty() && !config.fromAddress.trimmed().isEmpty();
}

} // namespace ReceiptMail
