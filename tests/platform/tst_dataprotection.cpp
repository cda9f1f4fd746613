/*
 * Checks how secrets are sealed and opened with a key file kept in the user's data folder.
 * XDG_DATA_HOME is pointed at a new folder before each case, so the first protect() of a case is
 * what creates the key. The later cases then spoil that key in one way each and expect the calls
 * to fail.
 */
#include "platform/dataprotection.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Each case runs in a data folder of its own, as if it were a new user.
class TestDataProtection : public QObject
{
    Q_OBJECT

    QByteArray m_previousDataHome;

private slots:
    void init()
    {
        m_previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", TestEnv::newFolder(QStringLiteral("user")).toUtf8());
    }

    // The environment belongs to the whole process, so the redirect has to be undone after each
    // case.
    void cleanup() { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    void keyIsCreatedPrivateOnFirstUse()
    {
        const QString path = DataProtection::keyFilePath();
        // Asking for the path must not create the file; only protect() does.
        QVERIFY(!QFile::exists(path));
        QByteArray blob;
        QVERIFY(DataProtection::protect("secret", &blob));
        const QFileInfo key(path);
        QVERIFY(key.isFile());
        QCOMPARE(key.size(), 32);
        // Qt reports the current user's rights next to the owner's. Masking out the user bits
        // leaves the owner bits, so a group or other bit makes the comparison fail.
        QCOMPARE(key.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        const QFileInfo folder(key.absolutePath());
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void roundTripKeepsBytes()
    {
        // The explicit length keeps the leading zero byte and takes in the literal's terminator:
        // 11 written bytes plus 1, so the data starts and ends with zero.
        const QByteArray plain("\x00\x01 secret \xff", 12);
        QByteArray blob;
        QVERIFY(DataProtection::protect(plain, &blob));
        QVERIFY(!blob.contains("secret"));
        QByteArray back;
        QVERIFY(DataProtection::unprotect(blob, &back));
        QCOMPARE(back, plain);
    }

    // Both calls use the same key, so the difference has to come from something that changes per
    // call.
    void sameInputGivesDifferentBlobs()
    {
        QByteArray a, b;
        QVERIFY(DataProtection::protect("same", &a));
        QVERIFY(DataProtection::protect("same", &b));
        QVERIFY(a != b);
    }

    void openingWithoutAKeyFails()
    {
        QByteArray blob;
        QVERIFY(DataProtection::protect("secret", &blob));
        QFile::remove(DataProtection::keyFilePath());
        QByteArray back;
        QString error;
        QVERIFY(!DataProtection::unprotect(blob, &back, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(DataProtection::keyFilePath())); // opening never makes a key
    }

    void keyReadableByOthersIsRefused()
    {
        // The blob is made while the key is still private, so the later failure to open it is due
        // to the permissions alone.
        QByteArray blob;
        QVERIFY(DataProtection::protect("secret", &blob));
        QFile::setPermissions(DataProtection::keyFilePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QByteArray out;
        QString error;
        QVERIFY(!DataProtection::protect("more", &out, &error));
        QVERIFY(error.contains(QStringLiteral("0600")));
        QVERIFY(!DataProtection::unprotect(blob, &out));
    }

    void damagedKeyFileIsRefused()
    {
        QByteArray blob;
        QVERIFY(DataProtection::protect("secret", &blob));
        QFile key(DataProtection::keyFilePath());
        QVERIFY(key.open(QIODevice::Append));
        // The key grows from 32 to 33 bytes with its first 32 intact. Reading just those would
        // still work, so the length itself must be checked, and protect() must fail rather than
        // make a new key.
        key.write("x");
        key.close();
        QByteArray out;
        QVERIFY(!DataProtection::protect("more", &out));
        QVERIFY(!DataProtection::unprotect(blob, &out));
    }
};

QUORVANE_TEST_MAIN(TestDataProtection)
#include "tst_dataprotection.moc"
