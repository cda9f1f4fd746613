#include "access/installationsettings.h"

#include <QCoreApplication>
#include <QSettings>

#ifndef QUORVANE_DEFAULT_DISCOUNT_PIN
#error "QUORVANE_DEFAULT_DISCOUNT_PIN is set by the build configuration"
#endif
#ifndef QUORVANE_VENDOR_SERVICE_URL
#error "QUORVANE_VENDOR_SERVICE_URL is set by the build configuration"
#endif

namespace InstallationSettings {

namespace {

QString& overridePath()
{
    static QString path;
    return path;
}

QString value(const QString& key, const char* builtValue)
{
    QSettings file(filePath(), QSettings::IniFormat);
    return file.value(key, QString::fromUtf8(builtValue)).toString();
}

} // namespace

QString filePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/installation.ini");
}

void setFilePath(const QString& path)
{
    overridePath() = path;
}

QString defaultDiscountPin()
{
    return value(QStringLiteral("defaultDiscountPin"), QUORVANE_DEFAULT_DISCOUNT_PIN);
}

QString vendorServiceUrl()
{
    return value(QStringLiteral("vendorServiceUrl"), QUORVANE_VENDOR_SERVICE_URL);
}

} // namespace InstallationSettings
