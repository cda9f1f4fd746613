#pragma once

#include <QString>

class QObject;
class ScheduleManager;

// Per-till keys of the messaging credentials (organisation and application
// "QuorvanePOS"); the token and the API key are kept through SecretStore.
namespace MessagingKeys {
inline constexpr const char* kTwilioSid = "twilio/sid";
inline constexpr const char* kTwilioToken = "twilio/token";
inline constexpr const char* kTwilioNumber = "twilio/number";
inline constexpr const char* kAfricasTalkingKey = "africastalking/key";
inline constexpr const char* kAfricasTalkingUsername = "africastalking/username";
inline constexpr const char* kAfricasTalkingSenderId = "africastalking/senderid";
}

// Gives the engine its WhatsApp and SMS providers with the credentials in
// the per-till settings: providers already registered get the new values in
// place, missing ones are made (children of `parent`) and registered,
// WhatsApp first. `countryCode` is the shop's country, whose dial code
// replaces a number's leading 0.
void reloadMessagingProviders(ScheduleManager* engine, QObject* parent, const QString& countryCode = QStringLiteral("KE"));
