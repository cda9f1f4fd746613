/*
 * Checks that SecretStore turns text into a prefixed base64 value and back, that empty and plain
 * values pass through, and that damaged, altered or foreign values open as empty text with the ok
 * flag false. Before every test, init points the per-user data folder at one obtained for that
 * test, so it does not start with another test's key. The tests preset ok to the opposite of the
 * result they first expect, so a call that leaves the flag alone is noticed.
 */
#include "access/secretstore.h"
#include "platform/dataprotection.h"
#include "support/testenv.h"

#include <QFile>
#include <QtTest>

namespace {
// Switches the per-user data folder, as another operating-system user would have.
void becomeUser(const QString& folder)
{
    // The variable belongs to the whole process and stays set until the next call, so a test that
    // switches users must switch back before it opens the first user's values again.
    qputenv("XDG_DATA_HOME", folder.toUtf8());
}
}

class TestSecretStore : public QObject
{
    Q_OBJECT

    QString m_user;

private slots:
    void init()
    {
        m_user = TestEnv::newFolder(QStringLiteral("user"));
        becomeUser(m_user);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << "hunter2";
        QTest::newRow("non-ascii") << QStringLiteral("pässwörd € 密码");
        QTest::newRow("one char") << "x";
        // Text that already looks protected must be encrypted like any other; if encrypt passed it
        // through, decrypt could not give it back.
        QTest::newRow("looks protected") << "dpapi:v1:AAAA";
        QTest::newRow("long") << QString(5000, QLatin1Char('k'));
    }

    void roundTrip()
    {
        QFETCH(QString, secret);
        bool ok = false;
        const QString stored = SecretStore::encrypt(secret, &ok);
        QVERIFY(ok);
        QVERIFY(SecretStore::isEncrypted(stored));
        // The prefix dpapi:v1: is 9 characters long, so mid(9) leaves the base64 body.
        const QString body = stored.mid(9);
        if (secret.size() >= 6) // shorter texts may turn up in random bytes by chance
            QVERIFY(!QByteArray::fromBase64(body.toLatin1()).contains(secret.toUtf8()));
        QVERIFY(!body.contains(QLatin1Char('\n')));
        // fromBase64 skips characters outside its alphabet by default, so only a fully padded body
        // without stray characters comes back unchanged.
        QCOMPARE(QByteArray::fromBase64(body.toLatin1()).toBase64(), body.toLatin1()); // standard base64
        QCOMPARE(SecretStore::decrypt(stored, &ok), secret);
        QVERIFY(ok);
    }

    void emptyStaysEmpty()
    {
        bool ok = false;
        QCOMPARE(SecretStore::encrypt(QString(), &ok), QString());
        QVERIFY(ok);
        QVERIFY(!SecretStore::isEncrypted(QString()));
        QCOMPARE(SecretStore::decrypt(QString()), QString());
    }

    void plainValuesReadAsThemselves_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("older plain value") << "my-old-password";
        QTest::newRow("prefix in another case") << "DPAPI:v1:abcd";
        QTest::newRow("prefix not at start") << " dpapi:v1:abcd";
    }

    void plainValuesReadAsThemselves()
    {
        QFETCH(QString, stored);
        QVERIFY(!SecretStore::isEncrypted(stored));
        bool ok = false;
        QCOMPARE(SecretStore::decrypt(stored, &ok), stored);
        QVERIFY(ok);
    }

    void brokenValuesReadAsEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("prefix alone") << "dpapi:v1:";
        QTest::newRow("damaged base64") << "dpapi:v1:!!!!####";
        // AAAAAAAA decodes to 6 bytes, fewer than the 24 the nonce takes up.
        QTest::newRow("short blob") << "dpapi:v1:AAAAAAAA";
    }

    void brokenValuesReadAsEmpty()
    {
        QFETCH(QString, stored);
        SecretStore::encrypt(QStringLiteral("make a key")); // the user has a key
        bool ok = true;
        QCOMPARE(SecretStore::decrypt(stored, &ok), QString());
        QVERIFY(!ok);
        QVERIFY(!SecretStore::getLastError().isEmpty());
    }

    // Positions index the decoded blob: bytes 0 to 23 are the nonce, the ciphertext starts at 24
    // and the tag comes last, so -1 stands for the final byte.
    void flippedByteFails_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("nonce") << 0;
        QTest::newRow("nonce end") << 23;
        QTest::newRow("ciphertext") << 24;
        QTest::newRow("tag") << -1;
    }

    void flippedByteFails()
    {
        QFETCH(int, position);
        const QString stored = SecretStore::encrypt(QStringLiteral("hunter2"));
        QByteArray blob = QByteArray::fromBase64(stored.mid(9).toLatin1());
        const int at = position < 0 ? int(blob.size()) - 1 : position;
        blob[at] = char(blob[at] ^ 0x01);
        const QString tampered = SecretStore::prefix() + QString::fromLatin1(blob.toBase64());
        bool ok = true;
        QCOMPARE(SecretStore::decrypt(tampered, &ok), QString());
        QVERIFY(!ok);
    }

    void anotherUserCannotOpen()
    {
        const QString stored = SecretStore::encrypt(QStringLiteral("hunter2"));
        QVERIFY(SecretStore::isEncrypted(stored));

        becomeUser(TestEnv::newFolder(QStringLiteral("other-user")));
        bool ok = true;
        QCOMPARE(SecretStore::decrypt(stored, &ok), QString()); // no key at all yet
        QVERIFY(!ok);
        // With a key of their own the other user is past the missing-key case, so the second
        // refusal comes from a key that does not match.
        QVERIFY(SecretStore::isEncrypted(SecretStore::encrypt(QStringLiteral("theirs")))); // now with a key
        QCOMPARE(SecretStore::decrypt(stored, &ok), QString());
        QVERIFY(!ok);

        becomeUser(m_user);
        QCOMPARE(SecretStore::decrypt(stored, &ok), QStringLiteral("hunter2"));
        QVERIFY(ok);
    }

    void protectingTwiceNeedsTwoOpenings()
    {
        const QString once = SecretStore::encrypt(QStringLiteral("hunter2"));
        const QString twice = SecretStore::encrypt(once);
        QCOMPARE(SecretStore::decrypt(twice), once);
    }

    void failedProtectionNeverGivesThePlainText()
    {
        // This call creates the key file whose permissions are changed next; letting others read
        // that file is what makes the following encrypt refuse.
        SecretStore::encrypt(QStringLiteral("make a key"));
        QFile::setPermissions(DataProtection::keyFilePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        bool ok = true;
        const QString stored = SecretStore::encrypt(QStringLiteral("hunter2"), &ok);
        QVERIFY(!ok);
        QVERIFY(stored.isEmpty());
        QVERIFY(SecretStore::getLastError().contains(QStringLiteral("could not be protected")));
    }
};

QUORVANE_TEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
