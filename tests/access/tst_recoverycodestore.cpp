#include "access/recoverycodestore.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

namespace {

QSettings recoverySettings()
{
    return QSettings(QStringLiteral("QuorvaneSolutions"), QStringLiteral("QuorvanePOS"));
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const QString kCode = QStringLiteral("0A1B-2C3D-4E5F-6071-8293-A4B5");

} // namespace

class TestRecoveryCodeStore : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::clearSettings(); }

    void makeCodeTakesTheDigestsFirst24HexDigitsInGroups()
    {
        const QString code = RecoveryCodeStore::makeCode(QStringLiteral("dev-1"), QStringLiteral("2024-05-01T10:11:12"),
                                                         18446744073709551615ULL);
        const QString digest = sha256Hex(QByteArrayLiteral("dev-12024-05-01T10:11:1218446744073709551615"));
        QString expected = digest.left(24).toUpper();
        for (int at = 20; at > 0; at -= 4)
            expected.insert(at, QLatin1Char('-'));
        QCOMPARE(code, expected);
        QCOMPARE(code.size(), 29);
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{4}-){5}[0-9A-F]{4}$")).match(code).hasMatch());
        QVERIFY(code != RecoveryCodeStore::makeCode(QStringLiteral("dev-1"), QStringLiteral("2024-05-01T10:11:12"), 1));
    }

    void firstStartMakesAndStoresOnlyTheDigest()
    {
        RecoveryCodeStore firstRun;
        firstRun.ensureRecoveryCode();
        QVERIFY(firstRun.recoveryCodeGenerated());
        const QString code = firstRun.recoveryCode();
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{4}-){5}[0-9A-F]{4}$")).match(code).hasMatch());

        const QString stored = recoverySettings().value(QStringLiteral("License/RecoveryCodeHash")).toString();
        QCOMPARE(stored, sha256Hex(code.toUtf8()));
        QCOMPARE(firstRun.readStoredRecoveryHash(), stored);
        for (const QString& key : recoverySettings().allKeys())
            QVERIFY2(!recoverySettings().value(key).toString().contains(code), qPrintable(key));
        QVERIFY(firstRun.verifyRecoveryCode(code));
    }

    // A settings file that cannot be written: no code is handed out that
    // the next start would not know.
    void unsavedCodeIsNotHandedOut()
    {
        const QString file = recoverySettings().fileName();
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be
        RecoveryCodeStore store;
        store.ensureRecoveryCode();
        QVERIFY(store.recoveryCodeSaveFailed());
        QVERIFY(!store.recoveryCodeGenerated());
        QVERIFY(store.recoveryCode().isEmpty());
        QVERIFY(QDir(file).removeRecursively());
    }

    void laterStartsMakeNoCodeUntilTheDigestIsGone()
    {
        RecoveryCodeStore firstRun;
        firstRun.ensureRecoveryCode();
        const QString firstCode = firstRun.recoveryCode();

        RecoveryCodeStore secondRun;
        secondRun.ensureRecoveryCode();
        QVERIFY(!secondRun.recoveryCodeGenerated());
        QVERIFY(secondRun.recoveryCode().isEmpty());
        QVERIFY(secondRun.verifyRecoveryCode(firstCode));
        QVERIFY2(secondRun.verifyRecoveryCode(firstCode), "using the code does not use it up");

        recoverySettings().remove(QStringLiteral("License/RecoveryCodeHash"));
        RecoveryCodeStore thirdRun;
        thirdRun.ensureRecoveryCode();
        QVERIFY(thirdRun.recoveryCodeGenerated());
        QVERIFY(thirdRun.recoveryCode() != firstCode);
        QVERIFY(!thirdRun.verifyRecoveryCode(firstCode));
        QVERIFY(thirdRun.verifyRecoveryCode(thirdRun.recoveryCode()));
    }

    void anEmptyStoredValueCountsAsNoCode()
    {
        recoverySettings().setValue(QStringLiteral("License/RecoveryCodeHash"), QString());
        RecoveryCodeStore store;
        QVERIFY(!store.verifyRecoveryCode(QString()));
        store.ensureRecoveryCode();
        QVERIFY(store.recoveryCodeGenerated());
    }

    void verifyRecoveryCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << kCode << true;
        QTest::newRow("surrounding blanks") << QStringLiteral("  ") + kCode + QStringLiteral("\t ") << true;
        QTest::newRow("lower case") << kCode.toLower() << false;
        QTest::newRow("no hyphens") << QString(kCode).remove(QLatin1Char('-')) << false;
        QTest::newRow("blank inside") << QString(kCode).replace(QLatin1Char('-'), QLatin1Char(' ')) << false;
        QTest::newRow("one digit off") << QString(kCode).replace(0, 1, QLatin1Char('1')) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void verifyRecoveryCode()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        RecoveryCodeStore store;
        QVERIFY2(!store.verifyRecoveryCode(typed), "no stored digest rejects every code");
        store.writeRecoveryCode(kCode);
        QCOMPARE(store.verifyRecoveryCode(typed), accepted);
    }

    void writingReplacesTheEarlierCode()
    {
        RecoveryCodeStore store;
        store.writeRecoveryCode(kCode);
        const QString other = QStringLiteral("FFFF-EEEE-DDDD-CCCC-BBBB-AAAA");
        store.writeRecoveryCode(other);
        QVERIFY(!store.verifyRecoveryCode(kCode));
        QVERIFY(store.verifyRecoveryCode(other));
        QCOMPARE(store.readStoredRecoveryHash(), sha256Hex(other.toUtf8()));
    }

    void theProcessWideStoreIsOne()
    {
        QVERIFY(RecoveryCodeStore::instance() != nullptr);
        QCOMPARE(RecoveryCodeStore::instance(), RecoveryCodeStore::instance());
    }

    void supportContactIsASetting()
    {
        QVERIFY(RecoveryCodeStore::supportContact().contains(QLatin1Char('@')));
        recoverySettings().setValue(QStringLiteral("License/SupportContact"), QStringLiteral("help@vendor.example"));
        QCOMPARE(RecoveryCodeStore::supportContact(), QStringLiteral("help@vendor.example"));
    }
};

QUORVANE_TEST_MAIN(TestRecoveryCodeStore)
#include "tst_recoverycodestore.moc"
