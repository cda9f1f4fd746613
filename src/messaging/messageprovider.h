#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <utility>

class QNetworkRequest;

// A way out of the till for report messages: one recipient, one text, the
// outcome reported later through messageSent (exactly once per accepted
// send). The schedule engine finds providers by providerName().
class MessageProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when a request went out; false when refused at once (then
    // errorOccurred carried the reason and no messageSent follows).
    virtual bool sendMessage(const QString& recipient, const QString& text, const QVariantMap& options) = 0;
    virtual bool isConfigured() const = 0;
    virtual QString providerName() const = 0;
    virtual int providerType() const = 0;
    virtual bool scheduleMessage(const QString& recipient, const QString& text, const QDateTime& when);

signals:
    void messageSent(bool success, QString messageId, QString recipient);
    void errorOccurred(QString error);
    void statusChanged(QString status);
};

namespace Messaging {

// Longest wait for a provider's answer before the send counts as failed.
inline constexpr int kRequestTimeoutMs = 15000;

// The international form of a phone number: only digits and "+" are kept;
// a number with "+" stays as it is, one starting with the country's dial
// code gets "+" in front, a leading 0 becomes "+" and the dial code, any
// other number gets "+" in front.
QString internationalNumber(const QString& number, const QString& dialCode);

// The dial code of a shop's country ("KE" 254, "GB" 44); 254 otherwise.
QString dialCodeForCountry(const QString& countryCode);

// application/x-www-form-urlencoded with every key and value percent-encoded
// on its own, so "+" and "&" inside a value arrive as typed.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields);

// The request every provider sends: the time limit, and no redirect that
// would carry the credentials to another host.
void prepareRequest(QNetworkRequest& request, int timeoutMs);

// An installation's provider address (https, or http on a loopback host),
// or an empty URL when the configured one is not allowed.
QUrl checkedApiBase(const QString& configured);

} // namespace Messaging
