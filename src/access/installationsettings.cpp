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
    const QSettings settings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    const QString configured = settings.value(QLatin1String(key)).toString();
    return configured.isEmpty() ? QString::fromUtf8(builtValue) : configured;
}

} // namespace

QString defaultDiscountPin()
{
    return value(kDefaultDiscountPinKey, QUORVANE_DEFAULT_DISCOUNT_PIN);
}

QString startingAdminPassword()
{
    return value(kStartingAdminPasswordKey, QUORVANE_STARTING_ADMIN_PASSWORD);
}

QString vendorServiceUrl()
{
    return value(kVendorServiceUrlKey, QUORVANE_VENDOR_SERVICE_URL);
}

} // namespace InstallationSettings
