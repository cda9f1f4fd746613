#pragma once

#include <QJsonObject>
#include <QString>

// What the M-Pesa setup window sends to and reads from the vendor service's
// "/pos/mpesa/config", without its widgets.
namespace MpesaConfig {

struct Daraja
{
    QString shortcode;
    QString txnType; // "paybill" or "buygoods"
    QString tillNumber;
    QString mode;    // "sandbox" or "production"
    QString consumerKey;
    QString consumerSecret;
    QString passkey;
};

// The PUT bodies (typed values trimmed).
QJsonObject darajaBody(const Daraja& values);
QJsonObject paystackBody(const QString& secretKey, const QString& fallbackEmail);

// Paystack's live secret keys begin with this; test ones with "sk_test_".
bool isLivePaystackKey(const QString& key);

// The status text of a refusal code.
QString configError(const QString& code);

// The status text of a reply that never reached the service.
QString unreachableText();

struct Status
{
    QString text;
    QString kind; // "info", "success", "warning", "danger"
};

// The status after reading the stored setup (GET); `reached` is false when
// no reply came back from the service.
Status loadStatus(const QJsonObject& reply, bool reached);

} // namespace MpesaConfig
