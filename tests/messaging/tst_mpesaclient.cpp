/*
 * Runs MpesaClient against a scripted relay over HTTP and checks both sides: the requests the
 * relay receives and the signals the client emits. The usual path is to script the relay's
 * answers, call requestPayment, run the event loop until the client reports a confirmation or a
 * failure, then compare texts, codes and request counts. The client finds the relay through the
 * service address in QSettings, so that address has to be written before the request is made.
 * Settings are shared by all tests and are cleared before each one. Checks that something does not
 * happen first wait a little, so that a stray signal or request has time to show up.
 */
#include "messaging/mpesaclient.h"

#include "access/installationsettings.h"
#include "access/vendorservice.h"
#include "support/fakerelay.h"
#include "support/scriptedhttpserver.h"
#include "support/testenv.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>

namespace {

// Spelled out here instead of being taken from the client, so a change to the wording shown to the
// cashier fails these tests.
const QString kTimeout = QStringLiteral(
    "Timed out waiting for M-Pesa confirmation. If the customer was charged, enter the code manually.");

// A client over a fresh relay, polling every few milliseconds.
struct Fixture
{
    // Declaration order matters: the spies take the client's address, so they come after it, and
    // since members are destroyed in reverse, the relay outlives the client that talks to it.
    FakeRelay relay;
    MpesaClient client;
    // The spies are attached before any request is made, so signals emitted inside requestPayment
    // itself are recorded too.
    QSignalSpy sent{&client, &MpesaClient::promptSent};
    QSignalSpy status{&client, &MpesaClient::statusChanged};
    QSignalSpy confirmed{&client, &MpesaClient::paymentConfirmed};
    QSignalSpy failed{&client, &MpesaClient::paymentFailed};

    Fixture()
    {
        // The client is already constructed at this point, so the tests rely on it looking the
        // address up later than its constructor.
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        // At 5 ms a tick, the 46 ticks up to the time-out take roughly a quarter of a second plus
        // the round trips.
        client.setPollInterval(5);
    }

    // Returns false if neither outcome came within the time given. It does not tell which one
    // came, so callers check the two spies themselves.
    bool waitForOutcome(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return !confirmed.isEmpty() || !failed.isEmpty(); }, ms);
    }
    // Empty when nothing failed, so comparing it with a non-empty text also proves that a failure
    // was reported.
    QString failure() const { return failed.isEmpty() ? QString() : failed.last().at(0).toString(); }
};

} // namespace

// Lets a QList of these answers be used as a test data column, which stores its values by meta
// type. The macro has to stand outside the anonymous namespace and the class.
Q_DECLARE_METATYPE(FakeRelay::Answer)

class TestMpesaClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so a relay address
    // written by one row is gone in the next. noServiceAddressRefusesAtOnce depends on that.
    void init() { TestEnv::clearSettings(); }

    // Amounts are in cents, and the request carries whole shillings, rounded half up. The rows sit
    // on both sides of the half: 49 gives 0 and is refused, 50 gives 1, 15049 gives 150 and 15050
    // gives 151.
    void amountRounding_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("sentWhole"); // 0: refused before sending
        QTest::newRow("0.49 refused") << qint64(49) << 0;
        QTest::newRow("0.00 refused") << qint64(0) << 0;
        QTest::newRow("0.50 sends 1") << qint64(50) << 1;
        QTest::newRow("150.50 sends 151") << qint64(15050) << 151;
        QTest::newRow("150.49 sends 150") << qint64(15049) << 150;
    }
    void amountRounding()
    {
        QFETCH(qint64, amount);
        QFETCH(int, sentWhole);
        Fixture f;
        f.client.requestPayment(QStringLiteral("0712345678"), amount, QStringLiteral("POS"));
        if (sentWhole == 0) {
            // Read without running the event loop, so the refusal has to be emitted before
            // requestPayment returns.
            QCOMPARE(f.failure(), QStringLiteral("Amount must be at least KSh 1."));
            QVERIFY(!f.client.isActive());
            // Gives a request sent by mistake time to reach the relay before the count is checked.
            QTest::qWait(50);
            QCOMPARE(f.relay.requests.size(), 0);
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() > 0; }));
        const QJsonObject body = QJsonDocument::fromJson(f.relay.requests.first().body).object();
        QCOMPARE(body.value("amount").toInt(), sentWhole);
        // isDouble is Qt's check for any JSON number, whole ones included; an amount sent as a
        // quoted string would fail.
        QVERIFY(body.value("amount").isDouble());
    }

    // The prompt as the relay receives it: method, path, headers and body.
    void promptRequest()
    {
        QString error;
        // Stored before the request goes out, because the x-access-key header checked below has to
        // carry it.
        QVERIFY2(VendorService::setAccessKey(QStringLiteral("till-key-42"), &error), qPrintable(error));
        Fixture f;
        f.client.requestPayment(QStringLiteral("0712 345 678"), 15050, QStringLiteral("POS"));
        // The status shows the number as it was typed, spaces included, and is there as soon as
        // requestPayment returns. value(0) yields an empty text instead of asserting if no signal
        // came.
        QCOMPARE(f.status.value(0).value(0).toString(), QStringLiteral("Sending M-Pesa prompt to 0712 345 678…"));
        QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() > 0; }));
        const FakeRelay::Request r = f.relay.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/pos/mpesa/stkpush"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("x-device-id"), QSysInfo::machineUniqueId());
        QCOMPARE(r.headers.value("x-access-key"), QByteArray("till-key-42"));
        QFile golden(TestEnv::goldenPath(QStringLiteral("stkpush_body.json")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Compared byte for byte, so field order and spacing count as well. A deliberate change to
        // the request body needs the golden file changed with it.
        QCOMPARE(r.body, golden.readAll());
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("checkoutId");
        QTest::addColumn<QList<QByteArray>>("statusBodies");
        QTest::addColumn<QString>("confirmedCode"); // empty: a failure is expected
        QTest::addColumn<QString>("failure");

        const QByteArray longId = "ws_CO_0123456789";
        QTest::newRow("confirmed with receipt")
            << longId << QList<QByteArray>{relayJson("{'status':'pending'}"), relayJson("{'status':'success','receipt':'QF12AB34CD'}")}
            << "QF12AB34CD" << QString();
        // Without a receipt the code is made from the checkout id: "STK-" and its last eight
        // characters, so ws_CO_0123456789 gives STK-23456789.
        QTest::newRow("confirmed without receipt, long id")
            << longId << QList<QByteArray>{relayJson("{'status':'success'}")} << "STK-23456789" << QString();
        // An id shorter than eight characters is used whole. This row also shows that an empty
        // receipt counts the same as a missing one.
        QTest::newRow("confirmed without receipt, short id")
            << QByteArray("abc123") << QList<QByteArray>{relayJson("{'status':'success','receipt':''}")} << "STK-abc123"
            << QString();
        QTest::newRow("unreadable poll keeps waiting")
            << longId << QList<QByteArray>{"not json", relayJson("{'status':'success','receipt':'QX'}")} << "QX" << QString();
        QTest::newRow("failed with reason")
            << longId << QList<QByteArray>{relayJson("{'status':'failed','resultDesc':'Request cancelled by user'}")}
            << QString() << "Request cancelled by user";
        QTest::newRow("failed without reason")
            << longId << QList<QByteArray>{relayJson("{'status':'failed'}")} << QString()
            << "The customer did not complete the payment.";
        QTest::newRow("cancelled on the phone")
            << longId << QList<QByteArray>{relayJson("{'status':'failed','resultDesc':'Cancelled on the phone'}")}
            << QString() << "Cancelled on the phone";
        QTest::newRow("never decided times out") << longId << QList<QByteArray>{relayJson("{'status':'pending'}")}
                                                 << QString() << kTimeout;
        // Upper-case SUCCESS is neither success nor failure, so the client keeps polling until the
        // time-out even though a receipt came with it.
        QTest::newRow("status words compared exactly")
            << longId << QList<QByteArray>{relayJson("{'status':'SUCCESS','receipt':'QF12AB34CD'}")} << QString() << kTimeout;
    }
    void outcomes()
    {
        QFETCH(QByteArray, checkoutId);
        QFETCH(QList<QByteArray>, statusBodies);
        QFETCH(QString, confirmedCode);
        QFETCH(QString, failure);
        Fixture f;
        // The id is joined between two converted fragments, so it reaches the client exactly as
        // the row gives it.
        f.relay.promptAnswer = {200, relayJson("{'ok':true,'checkoutId':'") + checkoutId + relayJson("'}")};
        // Drops the answers the relay starts with; otherwise they would be served ahead of the
        // row's own.
        f.relay.statusAnswers.clear();
        for (const QByteArray& body : statusBodies)
            f.relay.statusAnswers.append({200, body});

        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome(20000));
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent.first().at(0).toString(), QStringLiteral("Prompt sent — ask the customer to enter their M-Pesa PIN."));
        // The waiting text stays the last status: the outcome is told only through the confirmed
        // or failed signal.
        QCOMPARE(f.status.last().at(0).toString(), QStringLiteral("Waiting for the customer to authorize on their phone…"));
        QVERIFY(!f.client.isActive());
        if (confirmedCode.isEmpty()) {
            QCOMPARE(f.confirmed.size(), 0);
            QCOMPARE(f.failed.size(), 1);
            QCOMPARE(f.failure(), failure);
        } else {
            QCOMPARE(f.failed.size(), 0);
            QCOMPARE(f.confirmed.size(), 1);
            QCOMPARE(f.confirmed.first().at(0).toString(), confirmedCode);
        }
        // Polls start only after the prompt is accepted, so the last request recorded is a status
        // poll.
        const FakeRelay::Request poll = f.relay.requests.last();
        QCOMPARE(poll.method, QByteArray("GET"));
        QCOMPARE(poll.path, QStringLiteral("/pos/mpesa/status"));
        // The poll must name the id the relay handed out in its answer to the prompt.
        QCOMPARE(poll.query.queryItemValue(QStringLiteral("checkout_id")), QString::fromLatin1(checkoutId));
        QCOMPARE(poll.headers.value("x-device-id"), QSysInfo::machineUniqueId());

        // Nothing more arrives once the prompt has ended.
        QTest::qWait(60);
        // The 60 ms wait spans twelve poll intervals, enough for a timer left running to produce a
        // second outcome.
        QCOMPARE(f.confirmed.size() + f.failed.size(), 1);
    }

    // Only a 2xx status reply is read: an error page that says "success"
    // or "failed" decides nothing, and the polls go on.
    void statusReplyCountsOnlyWhenSuccessful_data()
    {
        QTest::addColumn<QList<FakeRelay::Answer>>("answers");
        QTest::addColumn<QString>("confirmedCode"); // empty: the failure below
        QTest::addColumn<QString>("failure");
        const QByteArray paid = relayJson("{'status':'success','receipt':'QF12AB34CD'}");
        // The error page and the real reply carry different receipts, so the confirmed code shows
        // which of the two was read.
        QTest::newRow("500 saying success, then paid")
            << QList<FakeRelay::Answer>{{500, relayJson("{'status':'success','receipt':'QERR000500'}")}, {200, paid}}
            << "QF12AB34CD" << QString();
        QTest::newRow("503 saying failed, then paid")
            << QList<FakeRelay::Answer>{{503, relayJson("{'status':'failed','resultDesc':'Relay busy'}")}, {200, paid}}
            << "QF12AB34CD" << QString();
        QTest::newRow("404 saying success, then declined")
            << QList<FakeRelay::Answer>{{404, relayJson("{'status':'success','receipt':'QERR000404'}")},
                                        {200, relayJson("{'status':'failed','resultDesc':'Declined'}")}}
            << QString() << "Declined";
        // Error replies use up the poll allowance like pending ones, so a relay that only fails
        // ends in the time-out and not in an endless wait.
        QTest::newRow("only errors saying success time out")
            << QList<FakeRelay::Answer>{{500, relayJson("{'status':'success','receipt':'QERR000500'}")}} << QString()
            << kTimeout;
    }
    void statusReplyCountsOnlyWhenSuccessful()
    {
        QFETCH(QList<FakeRelay::Answer>, answers);
        QFETCH(QString, confirmedCode);
        QFETCH(QString, failure);
        Fixture f;
        f.relay.statusAnswers = answers;
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome(20000));
        if (confirmedCode.isEmpty()) {
            QCOMPARE(f.confirmed.size(), 0);
            QCOMPARE(f.failure(), failure);
        } else {
            QCOMPARE(f.failed.size(), 0);
            QCOMPARE(f.confirmed.first().at(0).toString(), confirmedCode);
        }
        // A second poll proves that the error reply did not end the wait.
        QVERIFY(f.relay.count(QStringLiteral("/pos/mpesa/status")) >= 2);
    }

    // A redirect to another origin is not followed: the access key, the
    // device id, the phone and the amount never reach that server.
    void noRedirectOffTheRelay_data()
    {
        QTest::addColumn<bool>("promptRedirected"); // else the status poll is
        QTest::newRow("prompt redirected") << true;
        QTest::newRow("status poll redirected") << false;
    }
    void noRedirectOffTheRelay()
    {
        QFETCH(bool, promptRedirected);
        QString error;
        QVERIFY2(VendorService::setAccessKey(QStringLiteral("till-key-42"), &error), qPrintable(error));
        FakeRelay elsewhere;
        // If a redirected poll were followed, this answer would confirm the payment, and the
        // confirmed count below would no longer be zero.
        elsewhere.statusAnswers = {{200, relayJson("{'status':'success','receipt':'QSTOLEN123'}")}};
        Fixture f;
        // A 307 keeps the method and body, so following it would post the phone and amount again
        // to the other server. The poll is a GET, for which a 302 is enough.
        if (promptRedirected)
            f.relay.promptAnswer = {307, QByteArray(), (elsewhere.baseUrl() + "/pos/mpesa/stkpush").toLatin1()};
        else
            f.relay.statusAnswers = {{302, QByteArray(), (elsewhere.baseUrl() + "/pos/mpesa/status").toLatin1()}};
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome(20000));
        QCOMPARE(f.confirmed.size(), 0);
        QCOMPARE(f.failed.size(), 1);
        // A redirected poll counts as undecided and runs into the time-out. For a redirected
        // prompt only the failure itself is checked, not its wording.
        if (!promptRedirected)
            QCOMPARE(f.failure(), kTimeout);
        QTest::qWait(50);
        QCOMPARE(elsewhere.requests.size(), 0);
    }

    // The time-out comes at the 46th tick: exactly 45 status requests go out.
    void timeoutAfterFortyFivePolls()
    {
        // The relay's status answers are left as they start out, and this test needs them never to
        // decide the payment.
        Fixture f;
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome(20000));
        QCOMPARE(f.failure(), kTimeout);
        // Leaves room for one poll too many to arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(f.relay.count(QStringLiteral("/pos/mpesa/status")), MpesaClient::kMaxPolls);
        // 45 polls at the normal 3 seconds each make 135. The fixture's 5 ms interval has no
        // effect on this static figure.
        QCOMPARE(MpesaClient::maxWaitSeconds(), 135);
    }

    // Each row pairs a relay answer to the prompt with the text the cashier sees. Known error
    // codes get a sentence of their own.
    void refusals_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("paystack with detail") << 200 << QByteArray(relayJson("{'ok':false,'error':'paystack_error','detail':'Invalid key'}"))
                                              << "Paystack: Invalid key";
        QTest::newRow("paystack without detail") << 200 << QByteArray(relayJson("{'ok':false,'error':'paystack_error'}"))
                                                 << "Paystack rejected the request.";
        QTest::newRow("no email") << 200 << QByteArray(relayJson("{'ok':false,'error':'no_email'}"))
                                  << "Paystack needs an email address. Set a fallback email in Settings > Preferences > Payments.";
        QTest::newRow("not configured") << 200 << QByteArray(relayJson("{'ok':false,'error':'mpesa_not_configured'}"))
                                        << "M-Pesa isn't set up for this shop yet. Open Settings > Preferences > Payments.";
        QTest::newRow("credentials unreadable") << 200 << QByteArray(relayJson("{'ok':false,'error':'credentials_unreadable'}"))
                                                << "The stored M-Pesa details couldn't be read. Re-enter them in Settings > Preferences > Payments.";
        QTest::newRow("daraja auth") << 200 << QByteArray(relayJson("{'ok':false,'error':'daraja_auth_failed'}"))
                                     << "Couldn't reach M-Pesa (Daraja authentication failed).";
        // Unlike a status poll, a prompt answered with an HTTP error still has its JSON body read
        // for the error code.
        QTest::newRow("HTTP 400 with a JSON body") << 400 << QByteArray(relayJson("{'ok':false,'error':'bad_request'}"))
                                                   << "Invalid phone number or amount.";
        // The expected text comes from refusalText itself, so this row checks that a 401 reply
        // goes through that function, not what the wording is.
        QTest::newRow("unauthorized") << 401 << QByteArray(relayJson("{'ok':false,'error':'unauthorized'}"))
                                      << MpesaClient::refusalText(QStringLiteral("unauthorized"), QString());
        // A code without a sentence of its own is shown as it came, so the cashier still has
        // something to report.
        QTest::newRow("unknown code") << 200 << QByteArray(relayJson("{'ok':false,'error':'rate_limited'}")) << "rate_limited";
        QTest::newRow("no code") << 200 << QByteArray(relayJson("{'ok':false}")) << "M-Pesa request failed.";
        // Acceptance has to be stated: without "ok" the reply is a refusal even though it carries
        // a checkout id.
        QTest::newRow("ok missing") << 200 << QByteArray(relayJson("{'checkoutId':'x'}")) << "M-Pesa request failed.";
        // Without an id there is nothing to ask the status of, so an accepted prompt still ends as
        // a failure.
        QTest::newRow("accepted without id") << 200 << QByteArray(relayJson("{'ok':true}")) << "M-Pesa did not return a request id.";
    }
    void refusals()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Fixture f;
        f.relay.promptAnswer = {httpStatus, body};
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome());
        QCOMPARE(f.failure(), text);
        QCOMPARE(f.sent.size(), 0);
        QVERIFY(!f.client.isActive());
        // Guards the row whose expected text is computed: if refusalText returned nothing, the
        // comparison above could pass without any failure.
        QVERIFY(!text.isEmpty());
    }

    void unreachableServer()
    {
        quint16 closedPort = 0;
        {
            FakeRelay gone;
            // The relay closes at the end of this block, which leaves a port number that was just
            // in use but no longer has this listener behind it.
            closedPort = gone.port();
        }
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey),
                             QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        MpesaClient client;
        QSignalSpy failed(&client, &MpesaClient::paymentFailed);
        client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(failed.wait(5000));
        // Only the start is fixed; the rest of the message is left open.
        QVERIFY2(failed.first().at(0).toString().startsWith(QStringLiteral("Couldn't reach the server: ")),
                 qPrintable(failed.first().at(0).toString()));
    }

    // A service that takes the prompt request and never answers: the
    // request's own time limit ends it, with its own message.
    void promptRequestHasATimeLimit()
    {
        Fixture f;
        f.relay.holdPrompts = true;
        f.client.setRequestTimeout(300);
        QElapsedTimer clock;
        clock.start();
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.waitForOutcome(10000));
        QCOMPARE(f.failure(), MpesaClient::promptTimedOutText());
        // Shows that the client really waited and did not fail at once. The 50 ms below the 300 ms
        // limit allow for timer inaccuracy.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(!f.client.isActive());
        // The normal limit is a constant, untouched by the 300 ms set on this client.
        QCOMPARE(MpesaClient::kRequestTimeoutMs, 15000);
        // A late answer changes nothing.
        f.relay.releaseOldestPrompt();
        QTest::qWait(100);
        QVERIFY(f.sent.isEmpty());
    }

    // A service that answers the prompt request and then sends its body a
    // byte at a time, never finishing: given up at the request's deadline
    // though the idle limit never runs out.
    void aPromptReplyThatNeverEndsIsGivenUp()
    {
        ScriptedHttpServer relay;
        relay.script(QStringLiteral("POST /pos/mpesa/stkpush"), ScriptedHttpServer::Answer::dribble(200, 100));
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), relay.baseUrl());
        MpesaClient client;
        // The deadline bounds the whole exchange, however often bytes arrive. A limit on silence
        // alone would start afresh with each byte.
        client.setDeadline(1500);
        QSignalSpy failed(&client, &MpesaClient::paymentFailed);
        QSignalSpy sent(&client, &MpesaClient::promptSent);
        client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        // Returns as soon as the failure is counted; the 30 seconds are only an upper bound for
        // slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(failed.first().at(0).toString(), MpesaClient::promptTimedOutText());
        QVERIFY(sent.isEmpty());
        QVERIFY(!client.isActive());
    }

    void noServiceAddressRefusesAtOnce()
    {
        // Built without Fixture, which would write a service address; the settings are empty here.
        MpesaClient client;
        QSignalSpy failed(&client, &MpesaClient::paymentFailed);
        client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        // No event loop runs in between, so the failure has to be emitted within requestPayment.
        QCOMPARE(failed.size(), 1);
        QVERIFY(!client.isActive());
    }

    void secondRequestWhilePendingIsIgnored()
    {
        Fixture f;
        // Holding the answer keeps the first prompt pending, so the second call is sure to meet a
        // busy client.
        f.relay.holdPrompts = true;
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        f.client.requestPayment(QStringLiteral("0799999999"), 20000, QStringLiteral("POS"));
        // One status signal for two calls: the ignored request does not even announce itself, and
        // it does not fail either.
        QCOMPARE(f.status.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() == 1; }));
        QTest::qWait(50);
        QCOMPARE(f.relay.requests.size(), 1);
        QCOMPARE(f.failed.size(), 0);

        f.client.cancel();
        QVERIFY(!f.client.isActive());
        f.client.requestPayment(QStringLiteral("0799999999"), 20000, QStringLiteral("POS"));
        // Cancelling frees the client at once, though the relay has still not answered the first
        // prompt.
        QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() == 2; }));
    }

    // A reply to a cancelled prompt changes nothing, even when a newer
    // prompt is pending by the time it arrives.
    void lateReplyOfCancelledPrompt_data()
    {
        QTest::addColumn<bool>("newerPrompt");
        QTest::newRow("nothing pending") << false;
        QTest::newRow("newer prompt pending") << true;
    }
    void lateReplyOfCancelledPrompt()
    {
        QFETCH(bool, newerPrompt);
        Fixture f;
        f.relay.holdPrompts = true;
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() == 1; }));
        f.client.cancel();
        if (newerPrompt) {
            f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
            QVERIFY(QTest::qWaitFor([&] { return f.relay.requests.size() == 2; }));
        }
        // Only the cancelled prompt is answered, and with an acceptance.
        f.relay.releaseOldestPrompt();
        QTest::qWait(150);
        QCOMPARE(f.sent.size(), 0);
        QCOMPARE(f.failed.size(), 0);
        // The old acceptance must neither end the newer prompt nor be taken for its answer, so the
        // client stays active exactly when a newer prompt was started.
        QCOMPARE(f.client.isActive(), newerPrompt);
    }

    void cancelStopsPolling()
    {
        Fixture f;
        f.client.requestPayment(QStringLiteral("0712345678"), 10000, QStringLiteral("POS"));
        QVERIFY(f.sent.wait(5000));
        QVERIFY(QTest::qWaitFor([&] { return f.relay.count(QStringLiteral("/pos/mpesa/status")) > 0; }));
        f.client.cancel();
        // A poll already on its way when cancel was called may still arrive; it has to be counted
        // before the baseline is taken.
        QTest::qWait(30);
        const int polls = f.relay.count(QStringLiteral("/pos/mpesa/status"));
        QTest::qWait(80);
        // 80 ms would hold sixteen more polls at 5 ms each, so an equal count means the timer has
        // stopped.
        QCOMPARE(f.relay.count(QStringLiteral("/pos/mpesa/status")), polls);
        // Cancelling is silent: the caller gets neither a failure nor a confirmation and must tidy
        // up its own display.
        QCOMPARE(f.failed.size() + f.confirmed.size(), 0);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QUORVANE_TEST_MAIN(TestMpesaClient)
#include "tst_mpesaclient.moc"
