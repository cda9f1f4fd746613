#include "access/passwordhasher.h"
#include "support/testenv.h"

#include <QtTest>

namespace {
// PBKDF2-HMAC-SHA256 of "password" with salt "salt" (hex 73616c74); published
// test vectors, computed outside this program.
const char kVectorOneIteration[] = "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
const char kVectorTwoIterations[] = "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43";
const char kVector4096Iterations[] = "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a";
// SHA-256 of "password".
const char kLegacyPassword[] = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
}

class TestPasswordHasher : public QObject
{
    Q_OBJECT

private slots:
    void hashHasTheStoredForm()
    {
        const QString h = PasswordHasher::hash(QStringLiteral("s3cret"));
        QCOMPARE(h.size(), 118);
        const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$100000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
        QVERIFY2(form.match(h).hasMatch(), qPrintable(h));
    }

    void freshSaltEachTime()
    {
        const QString a = PasswordHasher::hash(QStringLiteral("s3cret"));
        const QString b = PasswordHasher::hash(QStringLiteral("s3cret"));
        QVERIFY(a != b);
        QVERIFY(PasswordHasher::verify(QStringLiteral("s3cret"), a));
        QVERIFY(PasswordHasher::verify(QStringLiteral("s3cret"), b));
        QVERIFY(!PasswordHasher::verify(QStringLiteral("s3creT"), a));
        QVERIFY(!PasswordHasher::verify(QStringLiteral(" s3cret"), a));
        QVERIFY(!PasswordHasher::verify(QStringLiteral("s3cret "), a));
        QVERIFY(!PasswordHasher::verify(QString(), a));
    }

    void nonAsciiPasswordRoundTrips()
    {
        const QString pw = QStringLiteral("pässwörd €");
        const QString h = PasswordHasher::hash(pw);
        QVERIFY(PasswordHasher::verify(pw, h));
        QVERIFY(!PasswordHasher::verify(QStringLiteral("passwörd €"), h));
    }

    void verify_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");

        const QString salt = QStringLiteral("73616c74");
        auto pbkdf2 = [&](const QString& iterations, const QString& key) {
            return QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(iterations, salt, key);
        };
        const QString one = QLatin1String(kVectorOneIteration);

        QTest::newRow("vector c=1") << "password" << pbkdf2("1", one) << true;
        QTest::newRow("vector c=2") << "password" << pbkdf2("2", kVectorTwoIterations) << true;
        QTest::newRow("vector c=4096") << "password" << pbkdf2("4096", kVector4096Iterations) << true;
        QTest::newRow("vector wrong password") << "Password" << pbkdf2("1", one) << false;
        QTest::newRow("vector wrong count") << "password" << pbkdf2("2", one) << false;
        QTest::newRow("upper-case hex fields") << "password" << pbkdf2("1", one.toUpper()) << true;
        QTest::newRow("16-byte key follows the text") << "password" << pbkdf2("1", one.left(32)) << true;
        QTest::newRow("non-hex characters skipped") << "password"
                                                    << pbkdf2("1", one.left(10) + "zz" + one.mid(10)) << true;
        QTest::newRow("empty salt") << "password"
                                    << QStringLiteral("pbkdf2-sha256$1$$%1").arg(one) << false;
        QTest::newRow("empty key") << "password" << pbkdf2("1", QString()) << false;
        QTest::newRow("salt only non-hex") << "password"
                                           << QStringLiteral("pbkdf2-sha256$1$zz$%1").arg(one) << false;
        QTest::newRow("five pieces") << "password" << pbkdf2("1", one) + "$" << false;
        QTest::newRow("three pieces") << "password" << QStringLiteral("pbkdf2-sha256$1$%1").arg(one) << false;
        QTest::newRow("iterations 0") << "password" << pbkdf2("0", one) << false;
        QTest::newRow("iterations -5") << "password" << pbkdf2("-5", one) << false;
        QTest::newRow("iterations abc") << "password" << pbkdf2("abc", one) << false;
        QTest::newRow("iterations beyond 32 bits") << "password" << pbkdf2("4294967297", one) << false;
        // Would run for many minutes before giving its answer.
        QTest::newRow("iterations beyond the cap") << "password" << pbkdf2("2147483647", one) << false;
        QTest::newRow("tag in upper case is legacy") << "password"
                                                     << pbkdf2("1", one).replace("pbkdf2-sha256", "PBKDF2-SHA256")
                                                     << false;
        QTest::newRow("legacy lower case") << "password" << QString::fromLatin1(kLegacyPassword) << true;
        QTest::newRow("legacy upper case") << "password" << QString::fromLatin1(kLegacyPassword).toUpper() << true;
        QTest::newRow("legacy wrong password") << "passwore" << QString::fromLatin1(kLegacyPassword) << false;
        QTest::newRow("legacy truncated") << "password" << QString::fromLatin1(kLegacyPassword).left(63) << false;
        QTest::newRow("empty stored") << "password" << QString() << false;
        QTest::newRow("empty stored, empty password") << "" << QString() << false;
    }

    void verify()
    {
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        QCOMPARE(PasswordHasher::verify(password, stored), expected);
    }
};

QUORVANE_TEST_MAIN(TestPasswordHasher)
#include "tst_passwordhasher.moc"
