#include "access/installationsettings.h"

#include <QSettings>

#ifndef QUORVANE_DEFAULT_DISCOUNT_PIN
#error "QUORVANE_DEFAULT_DISCOUNT_PIN is set by the build configuration"
#endif
#ifndef QUORVANE_STARTING_ADMIN_PASSWORD
#error "QUORVANE_STARTING_ADMIN_PASSWORD is set by the build configuration"
#endif
#ifndef QUORVANE_VENDOR_SERVICE_URL
#error "QUORVANE_VENDOR_SERVICE_URL is set by the build configuration"
#endif

namespace InstallationSettings {

namespace {

QString value(const char* key, const char* builtValue)
{
    // A key the installer wrote wins even when empty (an empty PIN means none).
    const QSettings settings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    if (settings.contains(QLatin1String(key)))
        return settings.value(QLatin1String(key)).toString();
    return QString::fromUtf8(builtValue);
}

} // namespace

QString defaultDiscountPin()
{
    return value(kDefaultDiscountPinKey, QUORVANE_DEFAULT_DISCOUNT_PIN);
}

QString startingAdminPassword()
{
    // An account cannot start without a password: an empty value is no value.
    const QString configured = value(kStartingAdminPasswordKey, QUORVANE_STARTING_ADMIN_PASSWORD);
    return configured.isEmpty() ? QStringLiteral(QUORVANE_STARTING_ADMIN_PASSWORD) : configured;
}

QString vendorServiceUrl()
{
    return value(kVendorServiceUrlKey, QUORVANE_VENDOR_SERVICE_URL);
}

QString twilioApiUrl()
{
    return value(kTwilioApiUrlKey, "https://api.twilio.com");
}

QString africasTalkingApiUrl()
{
    return value(kAfricasTalkingApiUrlKey, "https://api.africastalking.com");
}

} // namespace InstallationSettings
