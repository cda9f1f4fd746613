/*
 * Checks that a terminal's pairing record comes back from settings as it was saved, and that its
 * bearer token is kept there in protected form. QtTest calls init() before each test function, so
 * each starts from cleared settings and leans on no earlier one. The tests go through
 * TerminalConfig for the round trip and through store() for the raw keys, because load() returns
 * the token readable and so cannot show how it is kept.
 */
#include "access/secretstore.h"
#include "network/terminalconfig.h"
#include "platform/dataprotection.h"

#include <QFile>
#include <QScopeGuard>
#include "support/testenv.h"

#include <QSettings>
#include <QtTest>

namespace {

// Has to name the same organisation and application as TerminalConfig's own storage, or the raw
// checks would read other keys. QSettings cannot be copied; returning the temporary directly works
// because C++17 builds it in place.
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

    // A token that cannot be protected: nothing of the record is written,
    // so an earlier pairing stays whole and no half-paired till results.
    void saveFailsClosedWhenTheTokenCannotBeProtected()
    {
        // This save must succeed first: it gives the refused save below something to damage.
        TerminalConfig before;
        before.enabled = true;
        before.hubHost = QStringLiteral("192.0.2.10");
        before.hubPort = 8420;
        before.bearerToken = QStringLiteral("first-token-0123456789abcdef0123");
        before.terminalId = QStringLiteral("T-1");
        before.terminalName = QStringLiteral("Front");
        QVERIFY(before.save());

        {
            // Others may read the key now: the store refuses to protect with it.
            QVERIFY(QFile::setPermissions(DataProtection::keyFilePath(), QFile::ReadOwner | QFile::WriteOwner
                                                                             | QFile::ReadGroup | QFile::ReadOther));
            // A failed QVERIFY returns from the function at once, so a guard puts the owner-only
            // mode back. The inner block ends before load(), which therefore reads with the key
            // usable again.
            const auto restore = qScopeGuard(
                [] { QFile::setPermissions(DataProtection::keyFilePath(), QFile::ReadOwner | QFile::WriteOwner); });
            TerminalConfig next = before;
            next.hubHost = QStringLiteral("192.0.2.99");
            next.bearerToken = QStringLiteral("second-token-0123456789abcdef012");
            next.terminalName = QStringLiteral("Back");
            QVERIFY(!next.save());
        }

        const TerminalConfig stored = TerminalConfig::load();
        QCOMPARE(stored.hubHost, QStringLiteral("192.0.2.10"));
        QCOMPARE(stored.bearerToken, QStringLiteral("first-token-0123456789abcdef0123"));
        QCOMPARE(stored.terminalName, QStringLiteral("Front"));
        QVERIFY(stored.enabled);
        QVERIFY(!store().value(QStringLiteral("terminalMode/bearerToken")).toString().contains(QStringLiteral("second")));
    }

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
        // clear() leaves the enabled key in the store, so a disabled terminal is a written state
        // and not a missing one.
        QVERIFY(store().contains(QStringLiteral("terminalMode/enabled")));
        const TerminalConfig after = TerminalConfig::load();
        QVERIFY(!after.enabled);
        QVERIFY(after.bearerToken.isEmpty());
        QCOMPARE(after.hubPort, quint16(0));
    }

    void olderPlainTokenAndWidePortLoad()
    {
        {
            // The block destroys this QSettings, which writes out pending changes, before load()
            // reads them.
            QSettings s = store();
            s.setValue(QStringLiteral("terminalMode/bearerToken"), QStringLiteral("plain-token"));
            // 73956 does not fit a quint16; narrowing keeps it modulo 65536, which is 8420.
            s.setValue(QStringLiteral("terminalMode/hubPort"), 65536 + 8420);
        }
        const TerminalConfig c = TerminalConfig::load();
        QCOMPARE(c.bearerToken, QStringLiteral("plain-token"));
        QCOMPARE(c.hubPort, quint16(8420));
        // Saving a record loaded from a plain token replaces it with a protected one.
        c.save();
        QVERIFY(SecretStore::isEncrypted(store().value(QStringLiteral("terminalMode/bearerToken")).toString()));
    }
};

QUORVANE_TEST_MAIN(TestTerminalConfig)
#include "tst_terminalconfig.moc"
