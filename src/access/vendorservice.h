#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkRequest;

// The vendor's online service (M-Pesa relay, rates feed, version check,
// backup upload): its base address, the till's device identifier and the
// till's access key. While no usable address is configured the online
// features are off: serverBaseUrl() is empty and endpoint() invalid.
class VendorService
{
public:
    // The checked base address from the installation settings, without a
    // trailing "/"; empty when unset or not allowed (see checkedBaseUrl).
    static QString serverBaseUrl();
    static bool isEnabled() { return !serverBaseUrl().isEmpty(); }

    // Base address + path ("/version"); invalid while the service is off or
    // when the path does not begin with "/".
    static QUrl endpoint(const QString& path);

    // Only https addresses are used, so the access key never travels in the
    // clear; plain http is accepted for a loopback host (local test servers).
    static QString checkedBaseUrl(const QString& configured);

    // The platform's machine identifier, sent as "X-Device-Id".
    static QByteArray deviceId();

    // The till's access key, kept protected in the per-till settings.
    static QString accessKey();
    // Stores the key protected; an empty key removes it. When protection
    // fails nothing is changed, false is returned and *error tells why.
    static bool setAccessKey(const QString& key, QString* error = nullptr);

    // Adds "X-Device-Id" and, when a key is set, the access-key header.
    static void addServiceHeaders(QNetworkRequest& request);

    static constexpr const char* kDeviceIdHeader = "X-Device-Id";
    static constexpr const char* kAccessKeyHeader = "X-Access-Key";
    static constexpr const char* kAccessKeySetting = "vendor/accessKey";
};
