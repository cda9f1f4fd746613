/*
 * Decides whether the online service may be used and prepares requests for it. The configured
 * address passes through checkedBaseUrl each time it is needed, so a changed setting takes effect
 * on the next call. The access key lives encrypted in QSettings and is decrypted whenever headers
 * are added.
 */
#include "access/vendorservice.h"

#include "access/installationsettings.h"
#include "access/secretstore.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString VendorService::checkedBaseUrl(const QString& configured)
{
    QString text = configured.trimmed();
    // endpoint() appends paths that begin with "/", so a slash left here would be doubled.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return QString();
    const QUrl url(text, QUrl::StrictMode);
    // A query or fragment would swallow the path appended later, so such a base address is
    // refused.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return text;
    qWarning() << "[VendorService] ignoring the service address" << text << "- only https is used";
    return QString();
}

QString VendorService::serverBaseUrl()
{
    return checkedBaseUrl(InstallationSettings::vendorServiceUrl());
}

QUrl VendorService::endpoint(const QString& path)
{
    const QString base = serverBaseUrl();
    if (base.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return QUrl();
    return QUrl(base + path, QUrl::TolerantMode);
}

QByteArray VendorService::deviceId()
{
    return QSysInfo::machineUniqueId();
}

QString VendorService::accessKey()
{
    QSettings settings;
    const QString stored = settings.value(QLatin1String(kAccessKeySetting)).toString();
    bool ok = false;
    const QString key = SecretStore::decrypt(stored, &ok);
    if (!ok)
        qWarning() << "[VendorService] the stored access key cannot be read:" << SecretStore::getLastError();
    // Reading can therefore write: a value stored unencrypted is saved again through setAccessKey.
    if (!stored.isEmpty() && !SecretStore::isEncrypted(stored))
        setAccessKey(stored); // an older plain value: keep it protected from now on
    return key;
}

bool VendorService::setAccessKey(const QString& key, QString* error)
{
    QSettings settings;
    if (key.isEmpty()) {
        settings.remove(QLatin1String(kAccessKeySetting));
        return true;
    }
    // Encryption comes before the write, so a failure leaves the previously stored key in place.
    bool ok = false;
    const QString protectedKey = SecretStore::encrypt(key, &ok);
    if (!ok) {
        qWarning() << "[VendorService]" << SecretStore::getLastError();
        if (error)
            *error = SecretStore::getLastError();
        return false;
    }
    settings.setValue(QLatin1String(kAccessKeySetting), protectedKey);
    return true;
}

void VendorService::addServiceHeaders(QNetworkRequest& request)
{
    request.setRawHeader(kDeviceIdHeader, deviceId());
    const QString key = accessKey();
    if (!key.isEmpty())
        request.setRawHeader(kAccessKeyHeader, key.toUtf8());
}
