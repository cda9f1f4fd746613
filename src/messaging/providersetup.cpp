/*
 * Each provider is looked up in the engine by its display name, and one fill function per provider
 * serves both an object found there and one just built. An object found is refilled and not
 * registered again, so the function can be called again once credentials or the country have
 * changed.
 */
#include "messaging/providersetup.h"

#include "access/secretstore.h"
#include "messaging/schedulemanager.h"
#include "messaging/whatsappmanager.h"

#include <QSettings>

void reloadMessagingProviders(ScheduleManager* engine, QObject* parent, const QString& countryCode)
{
    if (!engine)
        return;
    const QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    // A key that is not set reads as an empty string, so a sender ID removed from the settings
    // also replaces the old one in a provider already registered.
    const auto text = [&store](const char* key) { return store.value(QLatin1String(key)).toString(); };
    const QString dialCode = Messaging::dialCodeForCountry(countryCode);

    const auto fillWhatsApp = [&](WhatsAppManager* provider) {
        provider->setTwilioAccountSid(text(MessagingKeys::kTwilioSid));
        provider->setTwilioAuthToken(SecretStore::decrypt(text(MessagingKeys::kTwilioToken)));
        provider->setTwilioWhatsAppNumber(text(MessagingKeys::kTwilioNumber));
        provider->setDialCode(dialCode);
    };
    MessageProvider* existing = engine->getProvider(QStringLiteral("WhatsApp (Twilio)"));
    if (!existing) {
        auto* provider = new WhatsAppManager(parent);
        // Filled before it is registered, so the engine is not handed a provider that still lacks
        // its credentials.
        fillWhatsApp(provider);
        engine->registerProvider(provider);
    } else if (auto* whatsapp = qobject_cast<WhatsAppManager*>(existing)) {
        fillWhatsApp(whatsapp);
    }

    const auto fillSms = [&](AfricasTalkingProvider* provider) {
        provider->apiKey = SecretStore::decrypt(text(MessagingKeys::kAfricasTalkingKey));
        provider->username = text(MessagingKeys::kAfricasTalkingUsername);
        provider->senderId = text(MessagingKeys::kAfricasTalkingSenderId);
        provider->dialCode = dialCode;
    };
    existing = engine->getProvider(QStringLiteral("Africa's Talking SMS"));
    if (!existing) {
        auto* provider = new AfricasTalkingProvider(parent);
        fillSms(provider);
        engine->registerProvider(provider);
    } else if (auto* sms = qobject_cast<AfricasTalkingProvider*>(existing)) {
        fillSms(sms);
    }
}
