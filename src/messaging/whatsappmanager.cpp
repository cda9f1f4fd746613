/*
 * Sends a text as a WhatsApp message through Twilio or as an SMS through Africa's Talking, one
 * HTTP POST per recipient. Both classes work in two steps: the send method checks its input,
 * builds the request and posts it, and the finished signal of the class's own network manager
 * later brings the reply to `onReplyFinished`. A send that returns false has emitted
 * `errorOccurred` and posted nothing, so no `messageSent` follows. A send that returns true has
 * only started, and its outcome arrives through `messageSent`. The recipient travels on the reply
 * object itself, so several sends can be under way at once without shared bookkeeping.
 */
#include "messaging/whatsappmanager.h"

#include "access/installationsettings.h"
#include "network/requestdeadline.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Name of the dynamic property that ties a reply to its recipient; it is set right after the post
// and read back when the reply finishes.
const char kRecipientProperty[] = "recipient";

// Malformed JSON, an empty body or a top-level array all come back as an empty object, so the
// callers' `contains` checks fail and they take their failure path without a separate parse check.
QJsonObject replyObject(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

WhatsAppManager::WhatsAppManager(QObject* parent)
    : MessageProvider(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // One connection on the manager serves every reply, so nothing has to be connected per
    // request.
    connect(m_network, &QNetworkAccessManager::finished, this, &WhatsAppManager::onReplyFinished);
}

// The options are ignored; the result is that of `sendTextMessage`.
bool WhatsAppManager::sendMessage(const QString& recipient, const QString& text, const QVariantMap&)
{
    return sendTextMessage(recipient, text);
}

bool WhatsAppManager::isConfigured() const
{
    return !m_accountSid.isEmpty() && !m_authToken.isEmpty() && !m_whatsAppNumber.isEmpty();
}

// Tests the same three fields as `isConfigured`, but reports through `errorOccurred` and stops at
// the first empty one: with all three missing, only the SID is named.
bool WhatsAppManager::validateConfiguration()
{
    if (m_accountSid.isEmpty()) {
        emit errorOccurred(QStringLiteral("Twilio Account SID is not configured"));
        return false;
    }
    if (m_authToken.isEmpty()) {
        emit errorOccurred(QStringLiteral("Twilio Auth Token is not configured"));
        return false;
    }
    if (m_whatsAppNumber.isEmpty()) {
        emit errorOccurred(QStringLiteral("Twilio WhatsApp number is not configured"));
        return false;
    }
    return true;
}

// Used for the sender as well as the recipient, since both form fields need the channel prefix.
QString WhatsAppManager::formatPhoneNumber(const QString& number) const
{
    return QStringLiteral("whatsapp:") + Messaging::internationalNumber(number, m_dialCode);
}

bool WhatsAppManager::sendTextMessage(const QString& recipient, const QString& text)
{
    if (!validateConfiguration())
        return false;
    if (recipient.isEmpty()) {
        emit errorOccurred(QStringLiteral("Recipient phone number is empty"));
        return false;
    }
    if (text.isEmpty()) {
        emit errorOccurred(QStringLiteral("Message is empty"));
        return false;
    }
    const QUrl base = Messaging::checkedApiBase(InstallationSettings::twilioApiUrl());
    if (base.isEmpty()) {
        emit errorOccurred(QStringLiteral("The Twilio address is not an https address"));
        return false;
    }
    emit statusChanged(QStringLiteral("Preparing to send WhatsApp message..."));

    // The SID becomes one path segment whatever it holds.
    QUrl url = base;
    // The base's own path is kept in front, so a base path of "/proxy" gives
    // "/proxy/2010-04-01/Accounts/...". `TolerantMode` matters because the SID is already
    // percent-encoded: the default decoded mode would take its "%" literally and turn "%2F" into
    // "%252F".
    url.setPath(base.path() + QStringLiteral("/2010-04-01/Accounts/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(m_accountSid)) + QStringLiteral("/Messages.json"),
                QUrl::TolerantMode);
    QNetworkRequest request(url);
    Messaging::prepareRequest(request, m_timeoutMs);
    // HTTP Basic credentials: SID "a" and token "b" are joined as "a:b" and sent as "YTpi". Both
    // values go into one `arg` call, so a "%2" inside the SID is not taken for a placeholder.
    request.setRawHeader("Authorization",
                         "Basic " + QStringLiteral("%1:%2").arg(m_accountSid, m_authToken).toUtf8().toBase64());
    const QString from = formatPhoneNumber(m_whatsAppNumber);
    const QString to = formatPhoneNumber(recipient);
    const QByteArray body = Messaging::formBody({{QStringLiteral("From"), from},
                                                 {QStringLiteral("To"), to},
                                                 {QStringLiteral("Body"), text}});

    emit statusChanged(QStringLiteral("Sending message via Twilio..."));
    // Logs the length in place of the message text.
    qDebug() << "[WhatsAppManager] Sending WhatsApp message to" << to << "length" << text.size();
    QNetworkReply* reply = m_network->post(request, body);
    RequestDeadline::arm(reply);
    // Keeps the recipient as the caller wrote it, not the formatted `to`, so that `messageSent`
    // hands back the same string the caller passed in.
    reply->setProperty(kRecipientProperty, recipient);
    return true;
}

// Each path through here emits `messageSent` exactly once, after the status and error signals, so
// a listener counting outstanding sends can rely on it.
void WhatsAppManager::onReplyFinished(QNetworkReply* reply)
{
    const QString recipient = reply->property(kRecipientProperty).toString();
    const QByteArray body = reply->readAll();
    // Deletion waits for the event loop, so the reply's error and error string can still be read
    // below.
    reply->deleteLater();
    // Qt also reports HTTP 4xx and 5xx answers as errors, which is why the body, with any
    // explanation from the service, is added to the text.
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = QStringLiteral("Network Error: %1\n%2").arg(reply->errorString(), QString::fromUtf8(body));
        emit statusChanged(text);
        emit errorOccurred(text);
        emit messageSent(false, QString(), recipient);
        qWarning() << "[WhatsAppManager] Network error sending WhatsApp:" << reply->errorString();
        return;
    }
    const QJsonObject json = replyObject(body);
    // The presence of "sid" alone decides success; "status" is only shown to the user.
    if (json.contains(QLatin1String("sid"))) {
        const QString sid = json.value(QLatin1String("sid")).toString();
        const QString status = json.value(QLatin1String("status")).toString();
        emit statusChanged(QStringLiteral("Message sent successfully!\nMessage ID: %1\nStatus: %2").arg(sid, status));
        emit messageSent(true, sid, recipient);
        return;
    }
    QString text;
    if (json.contains(QLatin1String("message"))) {
        // A missing or non-numeric code reads as 0.
        const int code = json.value(QLatin1String("code")).toInt();
        text = QStringLiteral("Twilio API Error %1: %2").arg(QString::number(code), json.value(QLatin1String("message")).toString());
        qWarning() << "[WhatsAppManager] Twilio error:" << code;
        if (code == 21608)
            qWarning() << "[WhatsAppManager] Hint: Recipient needs to join Twilio sandbox first";
        else if (code == 20003)
            qWarning() << "[WhatsAppManager] Hint: Check your Account SID and Auth Token";
    } else {
        text = QStringLiteral("Unexpected response from Twilio.");
    }
    emit statusChanged(text);
    emit errorOccurred(text);
    emit messageSent(false, QString(), recipient);
}

AfricasTalkingProvider::AfricasTalkingProvider(QObject* parent)
    : MessageProvider(parent)
    , m_network(new QNetworkAccessManager(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &AfricasTalkingProvider::onReplyFinished);
}

bool AfricasTalkingProvider::sendMessage(const QString& recipient, const QString& text, const QVariantMap&)
{
    // The sender ID is not needed to be configured; only the API key and user name are.
    if (!isConfigured()) {
        emit errorOccurred(QStringLiteral("Africa's Talking not configured"));
        return false;
    }
    if (recipient.isEmpty() || text.isEmpty()) {
        emit errorOccurred(QStringLiteral("Recipient or message is empty"));
        return false;
    }
    const QUrl base = Messaging::checkedApiBase(InstallationSettings::africasTalkingApiUrl());
    if (base.isEmpty()) {
        emit errorOccurred(QStringLiteral("The Africa's Talking address is not an https address"));
        return false;
    }
    QUrl url = base;
    url.setPath(base.path() + QStringLiteral("/version1/messaging"));
    QNetworkRequest request(url);
    Messaging::prepareRequest(request, timeoutMs);
    request.setRawHeader("apiKey", apiKey.toUtf8());
    request.setRawHeader("Accept", "application/json");
    const QString to = Messaging::internationalNumber(recipient, dialCode);
    // The user name travels in the form while the API key goes in a header.
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("username"), username}, {QStringLiteral("to"), to}, {QStringLiteral("message"), text}};
    // Without a sender ID the field is left out altogether rather than sent empty.
    if (!senderId.isEmpty())
        fields.append({QStringLiteral("from"), senderId});

    emit statusChanged(QStringLiteral("Sending SMS via Africa's Talking..."));
    qDebug() << "[AfricasTalkingProvider] Sending SMS to" << to << "length" << text.size();
    QNetworkReply* reply = m_network->post(request, Messaging::formBody(fields));
    RequestDeadline::arm(reply);
    reply->setProperty(kRecipientProperty, recipient);
    return true;
}

// As with WhatsApp, every path ends in one `messageSent`, but here the failure text for a network
// error leaves out the body.
void AfricasTalkingProvider::onReplyFinished(QNetworkReply* reply)
{
    const QString recipient = reply->property(kRecipientProperty).toString();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit errorOccurred(QStringLiteral("Network error: %1").arg(reply->errorString()));
        emit messageSent(false, QString(), recipient);
        qWarning() << "[AfricasTalkingProvider] Network error:" << reply->errorString();
        return;
    }
    const QJsonObject json = replyObject(reply->readAll());
    if (!json.contains(QLatin1String("SMSMessageData"))) {
        emit errorOccurred(QStringLiteral("Invalid response format"));
        emit messageSent(false, QString(), recipient);
        return;
    }
    // A value of the wrong type converts to an empty object or array, so a malformed answer ends
    // in the empty check below.
    const QJsonArray recipients =
        json.value(QLatin1String("SMSMessageData")).toObject().value(QLatin1String("Recipients")).toArray();
    if (recipients.isEmpty()) {
        emit errorOccurred(QStringLiteral("No recipients in response"));
        emit messageSent(false, QString(), recipient);
        return;
    }
    // Only the first entry is read, as the request was made for a single recipient.
    const QJsonObject first = recipients.first().toObject();
    const QString status = first.value(QLatin1String("status")).toString();
    const QString messageId = first.value(QLatin1String("messageId")).toString();
    const int statusCode = first.value(QLatin1String("statusCode")).toInt();
    // Either sign is enough: a status other than "Success" with code 101 still counts as sent, as
    // does "Success" with no code, which reads as 0.
    if (status == QLatin1String("Success") || statusCode == 101) {
        emit statusChanged(QStringLiteral("SMS sent! Cost: %1").arg(first.value(QLatin1String("cost")).toString()));
        emit messageSent(true, messageId, recipient);
        return;
    }
    emit errorOccurred(QStringLiteral("SMS failed: %1 (Code: %2)").arg(status, QString::number(statusCode)));
    emit messageSent(false, QString(), recipient);
    qWarning() << "[AfricasTalkingProvider] SMS failed:" << status;
}
