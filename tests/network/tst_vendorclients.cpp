// The update check and the off-site backup upload against a local vendor
// service.

#include "access/installationsettings.h"
#include "access/vendorservice.h"
#include "network/cloudbackupclient.h"
#include "network/updatechecker.h"
#include "support/goldenfile.h"
#include "support/scriptedhttpserver.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Answer = ScriptedHttpServer::Answer;

void useVendor(const QString& baseUrl)
{
    QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), baseUrl);
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? sha256(f.readAll()) : QByteArray();
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestVendorClients : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnv::clearSettings();
        QSettings().clear();
    }

    void versionsCompareByNumber_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch") << "2.3.1" << "2.3.0" << true;
        QTest::newRow("shorter minor") << "2.4" << "2.3.0" << true;
        QTest::newRow("numeric not text") << "2.10.0" << "2.3.0" << true;
        QTest::newRow("missing part is 0") << "2.3" << "2.3.0" << false;
        QTest::newRow("same") << "2.3.0" << "2.3.0" << false;
        QTest::newRow("fourth part") << "2.3.0.1" << "2.3.0" << true;
        QTest::newRow("older") << "2.2.9" << "2.3.0" << false;
        QTest::newRow("leading v") << "v3.0.0" << "2.3.0" << false;
        QTest::newRow("empty part") << "2..5" << "2.0.4" << true;
        QTest::newRow("past 32 bits") << "2.4294967296" << "2.3.0" << false;
        QTest::newRow("major") << "10.0" << "9.99.99" << true;
        QTest::newRow("empty") << "" << "2.3.0" << false;
    }
    void versionsCompareByNumber()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(UpdateChecker::isNewer(candidate, current), newer);
    }

    void aNewerVersionIsAnnouncedWithASafeLink_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("notes");
        QTest::newRow("newer") << QByteArray("{\"latest\":\"2.4.0\",\"url\":\"https://127.0.0.1/get\",\"notes\":\"Faster\"}")
                               << 1 << "https://127.0.0.1/get" << "Faster";
        QTest::newRow("other host link dropped")
            << QByteArray("{\"latest\":\"2.4.0\",\"url\":\"https://evil.example/get.exe\"}") << 1 << "" << "";
        QTest::newRow("plain http link dropped")
            << QByteArray("{\"latest\":\"2.4.0\",\"url\":\"http://127.0.0.1/get\"}") << 1 << "" << "";
        QTest::newRow("same version") << QByteArray("{\"latest\":\"2.3.0\"}") << 0 << "" << "";
        QTest::newRow("no latest") << QByteArray("{\"url\":\"https://127.0.0.1/\"}") << 0 << "" << "";
        QTest::newRow("not json") << QByteArray("<html>") << 0 << "" << "";
    }
    void aNewerVersionIsAnnouncedWithASafeLink()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, notices);
        QFETCH(QString, url);
        QFETCH(QString, notes);
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("GET /version"), Answer::json(200, reply));
        useVendor(vendor.baseUrl());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("key-1")));
        UpdateChecker checker;
        checker.hasPackageIdentity = [] { return false; };
        QSignalSpy spy(&checker, &UpdateChecker::updateAvailable);
        checker.checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(vendor.requests.size(), 1, 20000);
        QTest::qWait(50);
        QTRY_COMPARE_WITH_TIMEOUT(int(spy.count()), notices, 20000);
        // The version check carries neither the device id nor the key.
        QVERIFY(!vendor.requests.first().headers.contains("x-device-id"));
        QVERIFY(!vendor.requests.first().headers.contains(QByteArray(VendorService::kAccessKeyHeader).toLower()));
        if (notices) {
            QCOMPARE(spy.first().at(1).toString(), url);
            QCOMPARE(spy.first().at(2).toString(), notes);
        }
    }

    void aPackagedInstallOrAFailureStaysSilent()
    {
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("GET /version"), Answer::json(500, "{\"latest\":\"9.0\"}"));
        useVendor(vendor.baseUrl());
        UpdateChecker packaged;
        packaged.hasPackageIdentity = [] { return true; };
        packaged.checkNow();
        UpdateChecker failing;
        failing.hasPackageIdentity = [] { return false; };
        QSignalSpy spy(&failing, &UpdateChecker::updateAvailable);
        failing.checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(vendor.requests.size(), 1, 20000);
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(vendor.requests.size(), 1);
    }

    void theUploadedBytesAreTheBackupFile()
    {
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("POST /backup/upload"), Answer::json(200, "{\"ok\":true}"));
        useVendor(vendor.baseUrl());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("till-key-42")));
        const QString folder = TestEnv::newFolder(QStringLiteral("backups"));
        QByteArray bytes;
        for (int i = 0; i < 300000; ++i)
            bytes.append(char((i * 31) % 251));
        const QString path = writeFile(folder, QStringLiteral("pos_database_20260302_080000.db"), bytes);
        CloudBackupClient client;
        QSignalSpy done(&client, &CloudBackupClient::uploadFinished);
        client.uploadNow(path);
        QVERIFY(done.wait(20000) || done.count() == 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
        QCOMPARE(done.first().at(1).toString(), QString());
        const ScriptedHttpServer::Request& r = vendor.requests.first();
        QCOMPARE(sha256(r.body), fileHash(path));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(r.headers.value("x-device-id"), VendorService::deviceId());
        QCOMPARE(r.headers.value(QByteArray(VendorService::kAccessKeyHeader).toLower()), QByteArray("till-key-42"));
    }

    void uploadFailuresAreReportedAndLeaveTheBackupsAlone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused with a reason") << 200 << QByteArray("{\"ok\":false,\"error\":\"quota exceeded\"}")
                                               << "quota exceeded";
        QTest::newRow("refused without one") << 200 << QByteArray("{\"ok\":false}") << "";
        QTest::newRow("server error") << 500 << QByteArray("{\"ok\":false}") << "*";
    }
    void uploadFailuresAreReportedAndLeaveTheBackupsAlone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("POST /backup/upload"), Answer::json(status, reply));
        useVendor(vendor.baseUrl());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("k")));
        const QString folder = TestEnv::newFolder(QStringLiteral("backups"));
        const QString a = writeFile(folder, QStringLiteral("pos_database_20260301_080000.db"), "older copy");
        const QString b = writeFile(folder, QStringLiteral("pos_database_20260302_080000.db"), "newest copy");
        const QByteArray ha = fileHash(a), hb = fileHash(b);
        CloudBackupClient client;
        QSignalSpy done(&client, &CloudBackupClient::uploadFinished);
        client.uploadNow(b);
        QTRY_COMPARE_WITH_TIMEOUT(int(done.count()), 1, 20000);
        QCOMPARE(done.first().at(0).toBool(), false);
        if (error == QLatin1String("*"))
            QVERIFY(!done.first().at(1).toString().isEmpty());
        else
            QCOMPARE(done.first().at(1).toString(), error);
        QCOMPARE(fileHash(a), ha);
        QCOMPARE(fileHash(b), hb);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void failuresBeforeSendingAreSignalledAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << "missing" << true << "local backup file not readable";
        QTest::newRow("empty file") << "empty" << true << "local backup file is empty";
        QTest::newRow("no key") << "full" << false << "no access key for the vendor service on this till";
    }
    void failuresBeforeSendingAreSignalledAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(bool, withKey);
        QFETCH(QString, error);
        ScriptedHttpServer vendor;
        useVendor(vendor.baseUrl());
        if (withKey)
            QVERIFY(VendorService::setAccessKey(QStringLiteral("k")));
        const QString folder = TestEnv::newFolder(QStringLiteral("backups"));
        const QString path = file == QLatin1String("missing") ? folder + QStringLiteral("/none.db")
                                                              : writeFile(folder, QStringLiteral("b.db"),
                                                                          file == QLatin1String("empty") ? "" : "x");
        CloudBackupClient client;
        QSignalSpy done(&client, &CloudBackupClient::uploadFinished);
        client.uploadNow(path);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(done.first().at(1).toString(), error);
        QTest::qWait(50);
        QCOMPARE(vendor.requests.size(), 0);
    }

    void onlyAnHttpsVendorAddressIsUsed()
    {
        useVendor(QStringLiteral("http://backup.example.com"));
        QVERIFY(VendorService::setAccessKey(QStringLiteral("k")));
        const QString folder = TestEnv::newFolder(QStringLiteral("backups"));
        CloudBackupClient client;
        QSignalSpy done(&client, &CloudBackupClient::uploadFinished);
        client.uploadNow(writeFile(folder, QStringLiteral("b.db"), "data"));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(done.first().at(1).toString(), QStringLiteral("no usable vendor service address"));
    }

    void aVendorThatNeverAnswersEndsTheUpload()
    {
        ScriptedHttpServer vendor;
        vendor.script(QStringLiteral("POST /backup/upload"), Answer::stall());
        useVendor(vendor.baseUrl());
        QVERIFY(VendorService::setAccessKey(QStringLiteral("k")));
        const QString folder = TestEnv::newFolder(QStringLiteral("backups"));
        CloudBackupClient client;
        QSignalSpy done(&client, &CloudBackupClient::uploadFinished);
        client.uploadNow(writeFile(folder, QStringLiteral("b.db"), "data"));
        QTRY_COMPARE_WITH_TIMEOUT(int(done.count()), 1, 60000);
        QCOMPARE(done.first().at(0).toBool(), false);
    }
};

QUORVANE_TEST_MAIN(TestVendorClients)
#include "tst_vendorclients.moc"
