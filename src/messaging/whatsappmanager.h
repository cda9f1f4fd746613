#pragma once

#include "messaging/messageprovider.h"

class QNetworkAccessManager;
class QNetworkReply;

// WhatsApp messages through the Twilio Messages API, sent from the number
// the shop registered with Twilio under its own Account SID and Auth Token.
class WhatsAppManager : public MessageProvider
{
    Q_OBJECT

public:
    explicit WhatsAppManager(QObject* parent = nullptr);

    void setTwilioAccountSid(const QString& sid) { m_accountSid = sid; }
    void setTwilioAuthToken(const QString& token) { m_authToken = token; }
    void setTwilioWhatsAppNumber(const QString& number) { m_whatsAppNumber = number; }
    // The shop's dial code, put in place of a number's leading 0.
    void setDialCode(const QString& dialCode) { m_dialCode = dialCode; }
    void setRequestTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    bool sendMessage(const QString& recipient, const QString& text, const QVariantMap& options) override;
    bool isConfigured() const override;
    QString providerName() const override { return QStringLiteral("WhatsApp (Twilio)"); }
    int providerType() const override { return 0; }

    bool validateConfiguration();
    bool sendTextMessage(const QString& recipient, const QString& text);
    QString formatPhoneNumber(const QString& number) const;

private slots:
    void onReplyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* m_network = nullptr;
    QString m_accountSid;
    QString m_authToken;
    QString m_whatsAppNumber;
    QString m_dialCode = QStringLiteral("254");
    int m_timeoutMs = Messaging::kRequestTimeoutMs;
};

// SMS through the Africa's Talking messaging API with the shop's API key
// and user name, under its registered sender ID when one is set.
class AfricasTalkingProvider : public MessageProvider
{
    Q_OBJECT

public:
    explicit AfricasTalkingProvider(QObject* parent = nullptr);

    QString apiKey;
    QString username;
    QString senderId;
    QString dialCode = QStringLiteral("254");
    int timeoutMs = Messaging::kRequestTimeoutMs;

    bool sendMessage(const QString& recipient, const QString& text, const QVariantMap& options) override;
    bool isConfigured() const override { return !apiKey.isEmpty() && !username.isEmpty(); }
    QString providerName() const override { return QStringLiteral("Africa's Talking SMS"); }
    int providerType() const override { return 3; }

private slots:
    void onReplyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* m_network = nullptr;
};
