/*
 * Checks how the eTIMS settings go to QSettings and back, and how tillPrefix() gives each paired
 * terminal its own invoice prefix. save() and load() share one persistent store, so it is cleared
 * before each test. stored() reads that store directly where the saved form differs from what
 * load() returns, as with the protected API key.
 */
#include "etims/etimsconfig.h"
#include "access/secretstore.h"
#include "network/terminalconfig.h"
#include "support/testenv.h"

#include <QSettings>

namespace {

// Reads the raw value without going through EtimsConfig, so the key is seen as it was written. A
// key that does not exist gives an empty string too.
QString stored(const QString& key)
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims")).value(key).toString();
}

} // namespace

class TestEtimsConfig : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void defaultsWhenNothingStored()
    {
        const EtimsConfig c = EtimsConfig::load();
        QVERIFY(!c.enabled);
        QVERIFY(c.apiKey.isEmpty());
        QVERIFY(c.businessId.isEmpty());
        QVERIFY(c.baseUrl.isEmpty());
        // These two have a default when nothing is stored; the other text fields start empty.
        QCOMPARE(c.invoicePrefix, QStringLiteral("QP"));
        QCOMPARE(c.defaultClassCode, QStringLiteral("99010000"));
    }

    void roundTripTrims()
    {
        EtimsConfig c;
        c.enabled = true;
        c.apiKey = QStringLiteral("  dt_live_abc123  ");
        c.businessId = QStringLiteral(" biz-42 ");
        c.invoicePrefix = QStringLiteral(" TILL2 ");
        c.defaultClassCode = QStringLiteral(" 50102300 ");
        c.baseUrl = QStringLiteral(" https://api.example.test/ke/v2 ");
        c.save();
        const EtimsConfig back = EtimsConfig::load();
        QVERIFY(back.enabled);
        QCOMPARE(back.apiKey, QStringLiteral("dt_live_abc123"));
        QCOMPARE(back.businessId, QStringLiteral("biz-42"));
        QCOMPARE(back.invoicePrefix, QStringLiteral("TILL2"));
        QCOMPARE(back.defaultClassCode, QStringLiteral("50102300"));
        QCOMPARE(back.baseUrl, QStringLiteral("https://api.example.test/ke/v2"));
    }

    void keyIsStoredProtected()
    {
        EtimsConfig c;
        c.apiKey = QStringLiteral(" dt_live_abc123 ");
        c.save();
        const QString key = stored(QStringLiteral("apiKey"));
        QVERIFY(SecretStore::isEncrypted(key));
        QVERIFY(!key.contains(QStringLiteral("dt_live_abc123")));
        // Decrypting gives the key without its outer spaces, so it was trimmed before it was
        // encrypted.
        QCOMPARE(SecretStore::decrypt(key), QStringLiteral("dt_live_abc123"));
    }

    void blankKeyStoredEmpty()
    {
        EtimsConfig c;
        c.apiKey = QStringLiteral("    ");
        c.save();
        // A key of spaces is trimmed to nothing and stored as plain empty text, not as an
        // encrypted empty value.
        QCOMPARE(stored(QStringLiteral("apiKey")), QString());
        QVERIFY(EtimsConfig::load().apiKey.isEmpty());
    }

    void plainStoredKeyLoadsUnchanged()
    {
        QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims")).setValue(QStringLiteral("apiKey"), QStringLiteral("plain-key"));
        // A value that was not stored in encrypted form is taken as it is, so such a key goes on
        // working.
        QCOMPARE(EtimsConfig::load().apiKey, QStringLiteral("plain-key"));
    }

    void blankFieldsStayBlank()
    {
        EtimsConfig c;
        c.invoicePrefix = QStringLiteral("   ");
        c.defaultClassCode.clear();
        c.save();
        const EtimsConfig back = EtimsConfig::load();
        // The defaults apply only where nothing was stored. A field saved blank must not come back
        // as QP or 99010000.
        QCOMPARE(back.invoicePrefix, QString());
        QCOMPARE(back.defaultClassCode, QString());
    }

    void tillPrefixes_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("terminalId");
        QTest::addColumn<QString>("expected");
        const QString id = QStringLiteral("1a2b3c4d-0000-4000-8000-000000000001");
        QTest::newRow("standalone keeps QP") << "QP" << false << "" << "" << "QP";
        QTest::newRow("standalone keeps blank") << "" << false << "" << "" << "";
        // Being enabled and having an id is not enough: without a bearer token the till counts as
        // standalone.
        QTest::newRow("not paired (no token)") << "QP" << true << "" << id << "QP";
        // The leading 1a2b3c4d of the id is upper-cased and put after "-T", which gives
        // QP-T1A2B3C4D.
        QTest::newRow("terminal on the default") << "QP" << true << "tok" << id << "QP-T1A2B3C4D";
        // A terminal treats blank as QP before adding its suffix, while a standalone till keeps
        // the blank.
        QTest::newRow("terminal, blank prefix") << " " << true << "tok" << id << "QP-T1A2B3C4D";
        // The match with the default ignores case, but the prefix keeps the case it was typed in.
        QTest::newRow("terminal, default in lower case") << "qp" << true << "tok" << id << "qp-T1A2B3C4D";
        // A prefix other than the default is already the till's own, so nothing is added.
        QTest::newRow("terminal with its own prefix") << "TILL2" << true << "tok" << id << "TILL2";
    }

    void tillPrefixes()
    {
        QFETCH(QString, configured);
        TerminalConfig terminal;
        QFETCH(bool, enabled);
        QFETCH(QString, token);
        QFETCH(QString, terminalId);
        terminal.enabled = enabled;
        terminal.bearerToken = token;
        terminal.terminalId = terminalId;
        QTEST(EtimsConfig::tillPrefix(configured, terminal), "expected");
    }

    void twoTerminalsNeverShareNumbers()
    {
        TerminalConfig a;
        a.enabled = true;
        a.bearerToken = QStringLiteral("t1");
        a.terminalId = QStringLiteral("0f0e0d0c-aaaa-4000-8000-000000000001");
        // Only the id differs between the two, so the suffix alone must keep them apart: T0F0E0D0C
        // and T9E8D7C6B.
        TerminalConfig b = a;
        b.terminalId = QStringLiteral("9e8d7c6b-aaaa-4000-8000-000000000002");
        const QString hub = EtimsConfig::tillPrefix(QStringLiteral("QP"), TerminalConfig{});
        const QString first = EtimsConfig::tillPrefix(QStringLiteral("QP"), a);
        const QString second = EtimsConfig::tillPrefix(QStringLiteral("QP"), b);
        // An invoice number is the prefix plus the sale's id. With equal prefixes, two tills that
        // each reach sale 57 would both file QP-57.
        QVERIFY(hub != first && hub != second && first != second);
    }
};

QUORVANE_TEST_MAIN(TestEtimsConfig)
#include "tst_etimsconfig.moc"
