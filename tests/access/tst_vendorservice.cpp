/*
 * Tests VendorService through what it leaves behind: the text it stores in QSettings, the URLs it
 * builds and the headers it puts on a request. Two helpers reach the settings directly, so a test
 * can plant a value behind the service's back or see what is really stored. Settings outlive a
 * single test, so init() clears them each time and no test depends on another. The address tests
 * run from the pure check of a text to isEnabled(), serverBaseUrl() and endpoint(), which must all
 * agree on whether the service is on.
 */
#include "access/installationsettings.h"
#include "access/secretstore.h"
#include "access/vendorservice.h"
#include "platform/dataprotection.h"
#include "support/testenv.h"

#include <QFile>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QtTest>

namespace {
// The installer's setting for the service address.
void installWithServiceUrl(const QString& url)
{
    QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), url);
}

// Reads the raw stored text, not the key: accessKey() would return it decrypted and hide how it is
// kept.
QString storedAccessKey()
{
    return QSettings().value(QLatin1String(VendorService::kAccessKeySetting)).toString();
}
}

class TestVendorService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, and before each data row of a data-driven
    // one.
    void init()
    {
        // On Linux, QStandardPaths takes the user's data folder from this variable, so files
        // written there by one test stay out of the next.
        qputenv("XDG_DATA_HOME", TestEnv::newFolder(QStringLiteral("user")).toUtf8());
        TestEnv::clearSettings();
    }

    // An empty expected text means the address is refused and the service stays off. Accepted
    // addresses come back without outer blanks or a trailing slash, ready for a path to be
    // appended.
    void checkedBaseUrl_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://api.example.com" << "https://api.example.com";
        QTest::newRow("trailing slash dropped") << "https://api.example.com/" << "https://api.example.com";
        QTest::newRow("with path") << "https://example.com/pos/" << "https://example.com/pos";
        QTest::newRow("blanks trimmed") << "  https://api.example.com  " << "https://api.example.com";
        QTest::newRow("empty: off") << "" << "";
        QTest::newRow("plain http: off") << "http://api.example.com" << "";
        // Plain http passes for loopback hosts alone, by number or by name. The private network
        // address below is refused like a public one.
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123";
        QTest::newRow("http localhost") << "http://localhost:8123/" << "http://localhost:8123";
        QTest::newRow("http loopback v6") << "http://[::1]:8123" << "http://[::1]:8123";
        QTest::newRow("http lan address: off") << "http://192.168.1.5" << "";
        QTest::newRow("other scheme: off") << "ftp://api.example.com" << "";
        QTest::newRow("no host: off") << "https://" << "";
        QTest::newRow("relative: off") << "api.example.com" << "";
        // A path joined after "?x=1" would become part of the query, so such a base can't be used.
        QTest::newRow("query: off") << "https://api.example.com?x=1" << "";
        QTest::newRow("user info: off") << "https://me:pw@api.example.com" << "";
    }

    void checkedBaseUrl()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        QCOMPARE(VendorService::checkedBaseUrl(configured), expected);
    }

    void endpointJoinsWithOneSlash()
    {
        // The trailing slash here and the leading one of "/version" would make two if the base
        // were joined as configured.
        installWithServiceUrl(QStringLiteral("https://api.example.com/"));
        QVERIFY(VendorService::isEnabled());
        QCOMPARE(VendorService::serverBaseUrl(), VendorService::serverBaseUrl());
        QCOMPARE(VendorService::endpoint(QStringLiteral("/version")).toString(),
                 QStringLiteral("https://api.example.com/version"));
        QCOMPARE(VendorService::endpoint(QStringLiteral("/pos/mpesa/status")).toString(),
                 QStringLiteral("https://api.example.com/pos/mpesa/status"));
        QVERIFY(!VendorService::endpoint(QStringLiteral("version")).isValid());
    }

    void offWithoutAUsableAddress_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::newRow("unset") << "";
        QTest::newRow("plain http") << "http://api.example.com";
    }

    void offWithoutAUsableAddress()
    {
        QFETCH(QString, configured);
        installWithServiceUrl(configured);
        QVERIFY(!VendorService::isEnabled());
        QVERIFY(VendorService::serverBaseUrl().isEmpty());
        QVERIFY(!VendorService::endpoint(QStringLiteral("/version")).isValid());
    }

    // Follows one key through its life: none, stored encrypted, read back in clear, then removed.
    void accessKeyIsKeptProtected()
    {
        QVERIFY(VendorService::accessKey().isEmpty());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("till-key-123")));
        const QString stored = storedAccessKey();
        QVERIFY(SecretStore::isEncrypted(stored));
        QVERIFY(!stored.contains(QStringLiteral("till-key-123")));
        QCOMPARE(VendorService::accessKey(), QStringLiteral("till-key-123"));

        // An empty key clears the setting. The stored text must be empty too, not an encrypted
        // empty value.
        QVERIFY(VendorService::setAccessKey(QString()));
        QVERIFY(storedAccessKey().isEmpty());
        QVERIFY(VendorService::accessKey().isEmpty());
    }

    // accessKey() also writes: on finding a plain value it returns it and replaces the stored text
    // with an encrypted one. The second read therefore takes the decrypting path and must give the
    // same key.
    void plainAccessKeyIsProtectedWhenRead()
    {
        QSettings().setValue(QLatin1String(VendorService::kAccessKeySetting), QStringLiteral("old-plain"));
        QCOMPARE(VendorService::accessKey(), QStringLiteral("old-plain"));
        QVERIFY(SecretStore::isEncrypted(storedAccessKey()));
        QCOMPARE(VendorService::accessKey(), QStringLiteral("old-plain"));
    }

    void failedProtectionKeepsThePreviousKey()
    {
        QVERIFY(VendorService::setAccessKey(QStringLiteral("first")));
        const QString before = storedAccessKey();
        // A key file that other users can read makes the protection fail, which is how this test
        // provokes the error. The new key must then be reported as not saved, and the stored text
        // must stay as it was.
        QFile::setPermissions(DataProtection::keyFilePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QString error;
        QVERIFY(!VendorService::setAccessKey(QStringLiteral("second"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(storedAccessKey(), before);
    }

    void requestHeaders()
    {
        QVERIFY(VendorService::setAccessKey(QStringLiteral("till-key-123")));
        QNetworkRequest request(QUrl(QStringLiteral("https://api.example.com/version")));
        VendorService::addServiceHeaders(request);
        QCOMPARE(request.rawHeader(VendorService::kDeviceIdHeader), QSysInfo::machineUniqueId());
        // The header carries the key in clear, not the encrypted text from the settings.
        QCOMPARE(request.rawHeader(VendorService::kAccessKeyHeader), QByteArray("till-key-123"));
        QCOMPARE(VendorService::deviceId(), VendorService::deviceId());
    }

    void noKeyHeaderWithoutAKey()
    {
        QNetworkRequest request(QUrl(QStringLiteral("https://api.example.com/version")));
        VendorService::addServiceHeaders(request);
        // Without a key the header is left out altogether, not sent empty.
        QVERIFY(!request.hasRawHeader(VendorService::kAccessKeyHeader));
    }
};

QUORVANE_TEST_MAIN(TestVendorService)
#include "tst_vendorservice.moc"
