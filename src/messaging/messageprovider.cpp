/*
 * Holds what the providers share: turning a typed phone number into international form, building a
 * form body, setting the limits of a request and checking a configured address. The number rules
 * take their dial code from the shop's country, and none of the helpers keeps state.
 */
#include "messaging/messageprovider.h"

#include "access/vendorservice.h"

#include <QNetworkRequest>
#include <QRegularExpression>

// The fallback for a provider that does not override it: nothing is stored or sent, and false
// tells the caller so.
bool MessageProvider::scheduleMessage(const QString&, const QString&, const QDateTime&)
{
    return false;
}

namespace Messaging {

QString internationalNumber(const QString& number, const QString& dialCode)
{
    static const QRegularExpression notDialable(QStringLiteral("[^0-9+]"));
    QString cleaned = number;
    cleaned.remove(notDialable);
    if (cleaned.startsWith(u'+'))
        return cleaned;
    // Every string starts with an empty one, so without the first test an empty dial code would
    // end here and leave a leading 0 in place.
    if (!dialCode.isEmpty() && cleaned.startsWith(dialCode))
        return u'+' + cleaned;
    // With "254", "0712 345 678" becomes "+254712345678".
    if (cleaned.startsWith(u'0'))
        return u'+' + dialCode + cleaned.mid(1);
    return u'+' + cleaned;
}

QString dialCodeForCountry(const QString& countryCode)
{
    if (countryCode.compare(QLatin1String("GB"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("44");
    return QStringLiteral("254");
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void prepareRequest(QNetworkRequest& request, int timeoutMs)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

QUrl checkedApiBase(const QString& configured)
{
    const QString base = VendorService::checkedBaseUrl(configured);
    return base.isEmpty() ? QUrl() : QUrl(base);
}

} // namespace Messaging
