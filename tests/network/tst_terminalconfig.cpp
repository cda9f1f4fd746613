#include "access/secretstore.h"
#include "network/terminalconfig.h"
#include "support/testenv.h"

#include <QSettings>
#include <QtTest>

namespace {

QSettings store()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
}

} // namespace

class TestTerminalConfig : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void nothingStoredIsStandalone()
    {
        const TerminalConfig c = TerminalConfig::load();
        QVERIFY(!c.enabled);
        QCOMPARE(c.hubPort, quint16(0));
        QVERIFY(c.hubHost.isEmpty() && c.bearerToken.isEmpty() && c.terminalId.isEmpty() && c.terminalName.isEmpty());
    }

    void savedRecordLoadsAgainWithTheTokenProtected()
    {
        TerminalConfig c;
        c.enabled = true;
        c.hubHost = QStringLiteral("hub.local");
        c.hubPort = 8420;
        c.bearerToken = QStringLiteral("0123456789abcdef0123456789abcdef");
        c.terminalId = QStringLiteral("T-2");
        c.terminalName = QStringLiteral("Front till");
        c.save();
        const QString stored = store().value(QStringLiteral("terminalMode/bearerToken")).toString();
        QVERIFY(SecretStore::isEncrypted(stored));
        QVERIFY(!stored.contains(c.bearerToken));

        const TerminalConfig back = TerminalConfig::load();
        QVERIFY(back.enabled);
        QCOMPARE(back.hubHost, c.hubHost);
        QCOMPARE(back.hubPort, quint16(8420));
        QCOMPARE(back.bearerToken, c.bearerToken);
        QCOMPARE(back.terminalId, c.terminalId);
        QCOMPARE(back.terminalName, c.terminalName);

        TerminalConfig cleared = back;
        cleared.clear();
        QVERIFY(store().contains(QStringLiteral("terminalMode/enabled")));
        const TerminalConfig after = TerminalConfig::load();
        QVERIFY(!after.enabled);
        QVERIFY(after.bearerToken.isEmpty());
        QCOMPARE(after.hubPort, quint16(0));
    }

    void olderPlainTokenAndWidePortLoad()
    {
        {
            QSettings s = store();
            s.setValue(QStringLiteral("terminalMode/bearerToken"), QStringLiteral("plain-token"));
            s.setValue(QStringLiteral("terminalMode/hubPort"), 65536 + 8420);
        }
        const TerminalConfig c = TerminalConfig::load();
        QCOMPARE(c.bearerToken, QStringLiteral("plain-token"));
        QCOMPARE(c.hubPort, quint16(8420));
        c.save();
        QVERIFY(SecretStore::isEncrypted(store().value(QStringLiteral("terminalMode/bearerToken")).toString()));
    }
};

QUORVANE_TEST_MAIN(TestTerminalConfig)
#include "tst_terminalconfig.moc"
