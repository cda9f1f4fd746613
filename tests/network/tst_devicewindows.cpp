// The terminal pairing window and the mobile scanner window, against a
// hub served by this test.

#include "apifixture.h"
#include "network/mobilescannerdialog.h"
#include "network/terminalpairingdialog.h"
#include "access/secretstore.h"
#include "platform/dataprotection.h"
#include "support/messageboxwatcher.h"
#include "support/scriptedhttpserver.h"
#include "support/testenv.h"

#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// Finds a widget by its object name. A renamed widget or one of another type gives null, and
// callers use the result unchecked, so the object names in the dialogs and the names here must
// change together.
template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Gives a port on which nothing listens, for tests that need a refused connection. Port 0 lets the
// system pick a free one, and the probe stops listening when the function returns.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read while the probe still listens; a closed server reports port 0.
    return probe.serverPort();
}

// One pairing dialog with what is needed to judge it. The spy connects to the dialog, so the
// dialog has to be declared first.
struct PairingWindow
{
    TerminalPairingDialog dialog;
    MessageBoxWatcher boxes{QMessageBox::Yes};
    QSignalSpy finished{&dialog, &TerminalPairingDialog::pairingAttemptFinished};

    // Puts the texts in as they are, with no trimming or checking, so that blank names and
    // malformed addresses reach the dialog's own checks.
    void fill(const QString& address, const QString& pin, const QString& name = QStringLiteral("Till 2"))
    {
        child<QLineEdit>(&dialog, "hubAddressEdit")->setText(address);
        child<QLineEdit>(&dialog, "pinEdit")->setText(pin);
        child<QLineEdit>(&dialog, "nameEdit")->setText(name);
    }
    void pair() { child<QPushButton>(&dialog, "pairButton")->click(); }
    // Waits for both the signal and a message box, so either may come first. It looks at totals,
    // not at new arrivals: before a second attempt in the same window the test must clear finished
    // and boxes.texts, or this returns at once on the old result.
    bool waitForAttempt(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return finished.count() > 0 && !boxes.texts.isEmpty(); }, timeoutMs);
    }
    QString status() { return child<QLabel>(&dialog, "statusLabel")->text(); }
};

} // namespace

// The pairing tests work the dialog through its widgets and judge it by the message, the finished
// signal and the saved TerminalConfig. The scanner tests send requests to the hub and read the
// labels that follow. ApiHub gives a real server; a ScriptedHttpServer stands in where the reply
// has to be odd, late or absent.
class TestDeviceWindows : public QObject
{
    Q_OBJECT

private slots:
    // The API's time comes from a clock the tests move by hand, so a minute of lockout passes
    // without waiting.
    void initTestCase() { useApiTestClock(); }
    void init()
    {
        // A pairing saved by one test would otherwise fill the next test's window, and the clock
        // is shared by the whole run.
        TestEnv::clearSettings();
        advanceApiClockPastWindows();
    }

    // Two messages tell the failures apart: one for text that is not host:port, one for a port
    // that is not a usable number. The address is good in the PIN row, so that the check of the
    // PIN is reached.
    void addressChecks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");
        const QString address = QStringLiteral("Enter the hub's address as host:port, e.g. 192.168.1.10:8420.");
        const QString port = QStringLiteral("That doesn't look like a valid port.");
        QTest::newRow("no colon") << "10.0.0.5" << "123456" << address;
        QTest::newRow("leading colon") << ":8420" << "123456" << address;
        QTest::newRow("trailing colon") << "10.0.0.5:" << "123456" << address;
        QTest::newRow("port 0") << "10.0.0.5:0" << "123456" << port;
        // One above the largest 16-bit port; cut down to quint16 it would turn into 0, so the
        // range has to be checked before the conversion.
        QTest::newRow("port 65536") << "10.0.0.5:65536" << "123456" << port;
        QTest::newRow("port of letters") << "10.0.0.5:http" << "123456" << port;
        // The port is fine here; the slash and question mark alone make the host unacceptable.
        QTest::newRow("a path for a host") << "hub/evil?x:8420" << "123456" << address;
        QTest::newRow("empty pin") << "10.0.0.5:8420" << "   " << QStringLiteral("Enter the hub's pairing PIN.");
    }
    void addressChecks()
    {
        QFETCH(QString, address);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        PairingWindow w;
        w.fill(address, pin);
        w.pair();
        // Waits for the box alone, so the test does not depend on whether refused input also sends
        // the finished signal.
        QTRY_COMPARE_WITH_TIMEOUT(w.boxes.texts.size(), 1, 10000);
        QCOMPARE(w.boxes.texts.first(), message);
        QCOMPARE(w.boxes.titles.first(), QStringLiteral("Terminal Mode"));
        // Refused input must not leave the dialog waiting for a reply, and must not touch the
        // saved pairing.
        QVERIFY(!w.dialog.isWaiting());
        QVERIFY(!TerminalConfig::load().enabled);
    }

    void pairingWithARunningHubAndUnpairing()
    {
        ApiHub hub;
        PairingWindow w;
        QCOMPARE(w.status(), QStringLiteral("Standalone till (not connected to a hub)"));
        QVERIFY(!child<QPushButton>(&w.dialog, "unpairButton")->isEnabled());
        // A wrong PIN first: nothing is saved.
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()),
               hub.server.pin() == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.boxes.texts.last(), QStringLiteral("That PIN was rejected — check it against the hub's screen."));
        QVERIFY(!TerminalConfig::load().enabled);

        // waitForAttempt would take the wrong PIN's result for the new one if these were left in
        // place.
        w.finished.clear();
        w.boxes.texts.clear();
        // The name is two spaces: it counts as none, and the till is saved under the machine's
        // host name.
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()), hub.server.pin(), QStringLiteral("  "));
        w.pair();
        // The reply cannot be handled until the event loop runs again, so the waiting state can be
        // checked here without a race.
        QVERIFY(w.dialog.isWaiting());
        QVERIFY(!child<QPushButton>(&w.dialog, "pairButton")->isEnabled());
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.boxes.texts.last(),
                 QStringLiteral("Paired to 127.0.0.1:%1. This till will now sync sales up to that hub.").arg(hub.port()));
        const TerminalConfig saved = TerminalConfig::load();
        QVERIFY(saved.enabled);
        QCOMPARE(saved.bearerToken.size(), 32);
        QCOMPARE(saved.hubPort, hub.port());
        QCOMPARE(saved.terminalName, QHostInfo::localHostName());
        // Shows that the hub knows the saved token, not merely that 32 characters were stored.
        QCOMPARE(hub.get("/terminals", saved.bearerToken.toUtf8()).status, 200);
        QVERIFY(w.status().startsWith(QStringLiteral("Paired as \"%1\"").arg(QHostInfo::localHostName())));
        QVERIFY(child<QPushButton>(&w.dialog, "unpairButton")->isEnabled());
        QVERIFY(child<QPushButton>(&w.dialog, "pairButton")->isEnabled());

        child<QPushButton>(&w.dialog, "unpairButton")->click();
        QTRY_VERIFY(!TerminalConfig::load().enabled);
        // Unpairing wipes the token as well as the switch, so switching on again cannot bring the
        // old pairing back.
        QVERIFY(TerminalConfig::load().bearerToken.isEmpty());
        QCOMPARE(w.status(), QStringLiteral("Standalone till (not connected to a hub)"));
    }

    void aFailedPairingKeepsAnEarlierOne()
    {
        TerminalConfig earlier;
        earlier.enabled = true;
        earlier.hubHost = QStringLiteral("10.1.1.1");
        earlier.hubPort = 8420;
        earlier.bearerToken = QStringLiteral("abc");
        earlier.terminalName = QStringLiteral("Old");
        // Saved before the window is built, because the address field is filled from the saved
        // pairing on construction.
        earlier.save();
        PairingWindow w;
        QCOMPARE(child<QLineEdit>(&w.dialog, "hubAddressEdit")->text(), QStringLiteral("10.1.1.1:8420"));
        w.fill(QStringLiteral("127.0.0.1:%1").arg(closedPort()), QStringLiteral("123456"));
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.boxes.texts.last(), QStringLiteral("Pairing failed. Check the address and PIN and try again."));
        // The saved pairing is replaced only by a successful attempt; the earlier token must
        // outlive the refused connection.
        QCOMPARE(TerminalConfig::load().bearerToken, QStringLiteral("abc"));
    }

    void aHubReplyWithoutATokenPairsNothing()
    {
        ScriptedHttpServer hub;
        // Status 200 and ok true are not enough for a pairing: without a token later requests
        // could not identify this till.
        hub.script(QStringLiteral("POST /pair"),
                   ScriptedHttpServer::Answer::json(200, R"({"ok":true,"terminalId":"T-1"})"));
        PairingWindow w;
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()), QStringLiteral("123456"));
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.finished.last().at(0).toBool(), false);
        QCOMPARE(w.boxes.texts.last(),
                 QStringLiteral("The hub answered without a token, so this till is not paired. Try pairing again."));
        QCOMPARE(w.status(), QStringLiteral("Standalone till (not connected to a hub)"));
        QVERIFY(!TerminalConfig::load().enabled);
    }

    // The hub accepted the PIN but the secret store cannot protect the
    // token (its key file was copied with mode 0644): not "Paired".
    void aPairingThatCannotBeSavedLeavesTheTillStandalone()
    {
        ApiHub hub;
        bool ok = false;
        // Called for its side effect: the key file must exist before its permissions can be
        // changed. The encrypted text is not used.
        SecretStore::encrypt(QStringLiteral("make the key"), &ok);
        QVERIFY(ok);
        QVERIFY(QFile::setPermissions(DataProtection::keyFilePath(), QFile::ReadOwner | QFile::WriteOwner
                                                                         | QFile::ReadGroup | QFile::ReadOther));
        // A failed QVERIFY returns from the test at once, so the guard is what puts the
        // permissions back on each way out. Left readable to others, the key would make later
        // pairings in this run fail too.
        const auto restore = qScopeGuard(
            [] { QFile::setPermissions(DataProtection::keyFilePath(), QFile::ReadOwner | QFile::WriteOwner); });
        PairingWindow w;
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()), hub.server.pin());
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.finished.last().at(0).toBool(), false);
        const QString expected =
            QStringLiteral("This till could not save the pairing with 127.0.0.1:%1, so it is not paired.\n\n")
                .arg(hub.port());
        QVERIFY2(w.boxes.texts.last().startsWith(expected), qPrintable(w.boxes.texts.last()));
        // The start is fixed, but a reason has to follow the blank line; its wording is left open.
        QVERIFY(w.boxes.texts.last().size() > expected.size());
        QCOMPARE(w.status(), QStringLiteral("Standalone till (not connected to a hub)"));
        QVERIFY(!child<QPushButton>(&w.dialog, "unpairButton")->isEnabled());
        QVERIFY(!TerminalConfig::load().enabled);
        QVERIFY(TerminalConfig::load().bearerToken.isEmpty());
    }

    void aHubThatNeverAnswersIsGivenUpAfterEightSeconds()
    {
        ScriptedHttpServer silent;
        silent.script(QStringLiteral("POST /pair"), ScriptedHttpServer::Answer::stall());
        PairingWindow w;
        w.fill(QStringLiteral("127.0.0.1:%1").arg(silent.port()), QStringLiteral("123456"));
        w.pair();
        // The pair button is disabled while waiting and a click on a disabled button does nothing,
        // hence one box and one request below.
        w.pair(); // ignored while waiting
        QVERIFY(w.waitForAttempt(40000));
        QCOMPARE(w.boxes.texts.size(), 1);
        QCOMPARE(w.boxes.texts.last(), QStringLiteral("Couldn't reach that hub — check the address and that both "
                                                      "devices are on the same network."));
        QCOMPARE(silent.requests.size(), 1);
        QVERIFY(!w.dialog.isWaiting());
    }

    void theScannerWindowFollowsTheServer()
    {
        ApiHub hub;
        MobileScannerDialog window(&hub.server);
        auto* address = child<QLabel>(&window, "addressLabel");
        auto* pin = child<QLabel>(&window, "pinLabel");
        auto* status = child<QLabel>(&window, "statusLabel");
        // The machine running the tests may have no LAN address, so the expected text follows what
        // the server reports.
        const QStringList lan = PosApiServer::lanAddresses();
        const QString host = lan.isEmpty() ? QStringLiteral("no LAN address found") : lan.first();
        QCOMPARE(address->text(), QStringLiteral("Address: %1:%2").arg(host).arg(hub.port()));
        QCOMPARE(pin->text(), QStringLiteral("PIN: ") + hub.server.pin());
        QCOMPARE(status->text(), QStringLiteral("Not paired yet"));
        QCOMPARE(status->property("kind").toString(), QStringLiteral("danger"));

        // The label is compared without polling: it must have changed by the time pair() returns.
        const QByteArray token = hub.pair();
        QCOMPARE(status->text(), QStringLiteral("Paired"));
        QCOMPARE(status->property("kind").toString(), QStringLiteral("success"));

        // A new PIN also ends the pairings made with the old one, so the token from above gets
        // 401.
        child<QPushButton>(&window, "regenerateButton")->click();
        QCOMPARE(pin->text(), QStringLiteral("PIN: ") + hub.server.pin());
        QCOMPARE(status->text(), QStringLiteral("Not paired yet"));
        QCOMPARE(hub.get("/terminals", token).status, 401);
    }

    void theScannerWindowSaysWhenTheApiIsUnavailable()
    {
        // Holds a port on all addresses so that the server's own listen on it must fail.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        TestDatabase t;
        InventoryManager inventory{t.db()};
        CartService carts;
        SettingsManager settings{QSqlDatabase::database()};
        PosApiServer server{t.db(), inventory, carts, settings};
        {
            // This window is gone before the listen fails. The second one is built afterwards, so
            // it must find out about the failure on opening and not from a signal.
            MobileScannerDialog starting(&server);
            QCOMPARE(child<QLabel>(&starting, "addressLabel")->text(), QStringLiteral("Server is starting…"));
        }
        QVERIFY(!server.listen(squatter.serverPort()));
        MobileScannerDialog window(&server);
        QCOMPARE(child<QLabel>(&window, "addressLabel")->text(),
                 QStringLiteral("Local API not available (port %1 in use)").arg(squatter.serverPort()));
    }

    // Another device keeps sending wrong PINs: the terminal pairing with
    // the right PIN is told that, with the guesser's address, instead of
    // "wait a minute"; the hub's scanner window says so too. Its own
    // lockout still reads as a wait.
    void pairingHeldByAnotherDevicesWrongPinsNamesIt()
    {
        ApiHub hub;
        MobileScannerDialog scanner(&hub.server);
        auto* notice = child<QLabel>(&scanner, "noticeLabel");
        const QHostAddress guesser(QStringLiteral("127.0.0.2"));
        // Must differ from the hub's real PIN whatever that is: 000000, or 111111 should the PIN
        // be 000000.
        const QString wrong = hub.server.pin() == QLatin1String("000000") ? QStringLiteral("111111")
                                                                          : QStringLiteral("000000");
        // All five guesses still get 401. It is the next attempt that is held back, although it
        // has the right PIN and comes from 127.0.0.1.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(hub.post("/pair", compact({{QStringLiteral("pin"), wrong}}), {}, guesser).status, 401);

        PairingWindow w;
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()), hub.server.pin());
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.finished.last().at(0).toBool(), false);
        QCOMPARE(w.boxes.texts.last(),
                 QStringLiteral("The hub is not checking PINs: wrong PINs keep arriving at it from another device "
                                "(127.0.0.2). Pairing waits until they stop, so waiting alone does not help while "
                                "they go on. Stop that device (a phone app retrying an old PIN, perhaps) and pair "
                                "again a minute later."));
        QVERIFY(!TerminalConfig::load().enabled);
        // isHidden reads the label's own flag. isVisible would be false in any case, since the
        // test never shows the window.
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), PosApiServer::wrongPinsElsewhereText(QStringLiteral("127.0.0.2")));

        // A hub that names no other device: this till's own lockout.
        ScriptedHttpServer locked;
        // The status is 429 in both cases; what the body says about another device decides which
        // message is shown.
        locked.script(QStringLiteral("POST /pair"),
                      ScriptedHttpServer::Answer::json(429, R"({"ok":false,"error":"too_many_attempts"})"));
        w.finished.clear();
        w.boxes.texts.clear();
        w.fill(QStringLiteral("127.0.0.1:%1").arg(locked.port()), QStringLiteral("123456"));
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.boxes.texts.last(), QStringLiteral("Too many wrong PINs — wait a minute and try again."));

        // A minute without wrong PINs ends the hold, and the same window then pairs with the same
        // PIN.
        apiTestNow() = apiTestNow().addSecs(60);
        w.finished.clear();
        w.boxes.texts.clear();
        w.fill(QStringLiteral("127.0.0.1:%1").arg(hub.port()), hub.server.pin());
        w.pair();
        QVERIFY(w.waitForAttempt());
        QCOMPARE(w.finished.last().at(0).toBool(), true);
    }

    void theScannerWindowSaysWhenWrongPinsReplacedThePin()
    {
        ApiHub hub;
        MobileScannerDialog window(&hub.server);
        auto* notice = child<QLabel>(&window, "noticeLabel");
        QVERIFY(notice->isHidden());
        const QString wrong = hub.server.pin() == QLatin1String("000000") ? QStringLiteral("111111")
                                                                          : QStringLiteral("000000");
        // The till's share of wrong PINs each minute, from a new address each
        // minute.
        for (int i = 0; i < PosApiServer::kPairFailureBudget; ++i) {
            if (i > 0 && i % 5 == 0)
                apiTestNow() = apiTestNow().addSecs(60);
            QCOMPARE(hub.post("/pair", compact({{QStringLiteral("pin"), wrong}}), {},
                              QHostAddress(QStringLiteral("127.0.2.%1").arg(1 + i / 5)))
                         .status,
                     401);
        }
        QVERIFY(!notice->isHidden());
        // Compared with the PIN the server holds now, so a label still showing a replaced PIN
        // fails.
        QCOMPARE(child<QLabel>(&window, "pinLabel")->text(), QStringLiteral("PIN: ") + hub.server.pin());
    }

    // The scanner window's word that wrong PINs from another address hold
    // pairing up is shown as plain text and goes once it no longer holds:
    // the owner made a new PIN, or a device paired after the guessing.
    void theScannerNoticeOfHeldPairingGoesOnceItNoLongerHolds_data()
    {
        QTest::addColumn<bool>("regenerate");
        QTest::newRow("Regenerate PIN") << true;
        QTest::newRow("a device pairs") << false;
    }
    void theScannerNoticeOfHeldPairingGoesOnceItNoLongerHolds()
    {
        QFETCH(bool, regenerate);
        ApiHub hub;
        MobileScannerDialog window(&hub.server);
        auto* notice = child<QLabel>(&window, "noticeLabel");
        const QString wrong = hub.server.pin() == QLatin1String("000000") ? QStringLiteral("111111")
                                                                          : QStringLiteral("000000");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(hub.post("/pair", compact({{QStringLiteral("pin"), wrong}}), {},
                              QHostAddress(QStringLiteral("127.0.0.2")))
                         .status,
                     401);
        // Proves that pairing really is held before either way out is tried: the right PIN from
        // another address is turned away.
        QCOMPARE(hub.post("/pair", compact({{QStringLiteral("pin"), hub.server.pin()}})).status, 429);
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->textFormat(), Qt::PlainText);

        if (regenerate) {
            QTest::mouseClick(child<QPushButton>(&window, "regenerateButton"), Qt::LeftButton);
        } else {
            // The hold has to run out first, or this pairing would be refused just like the one
            // above. The regenerate branch leaves the clock alone.
            apiTestNow() = apiTestNow().addSecs(60);
            QCOMPARE(hub.post("/pair", compact({{QStringLiteral("pin"), hub.server.pin()}})).status, 200);
        }
        QVERIFY(notice->isHidden());
    }
};

QUORVANE_TEST_MAIN(TestDeviceWindows)
#include "tst_devicewindows.moc"
