/*
 * Checks two message providers, WhatsApp through Twilio and SMS through Africa's Talking, against
 * a scripted local HTTP server. The tests write the server's address into the application
 * settings, fill in a provider's credentials, send one message and compare both the reported
 * outcome and the request the server recorded. Sending has two stages: a refusal comes back at
 * once as a false return with an error signal, while an accepted send reports later through
 * messageSent, so the event loop must run in between. The last test loads both providers from
 * stored settings into the schedule engine and then loads them again.
 */
#include "access/installationsettings.h"
#include "access/secretstore.h"
#include "messaging/providersetup.h"
#include "messaging/schedulemanager.h"
#include "messaging/whatsappmanager.h"
#include "support/goldenfile.h"
#include "support/scriptedhttpserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QSettings>
#include <QSignalSpy>

namespace {

using Answer = ScriptedHttpServer::Answer;

// A standard application/x-www-form-urlencoded decoder: "+" is a space,
// then percent-decoding.
QList<QPair<QString, QString>> decodeForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> fields;
    // The body is split on "&" before anything is decoded, so an encoded "%26" inside a value
    // stays part of that value and does not start a new field.
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // "+" must become a space before percent-decoding. For "A%2BB+C" this gives "A%2BB C" and
        // then "A+B C"; in the other order the real plus would be lost as well.
        const auto decode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
        fields.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    return fields;
}

// Both base URLs are replaced, so one call serves either provider. QSettings objects for the same
// organisation and application share their values within a process, so code that opens its own
// sees the new addresses without a sync.
void pointProvidersAt(const ScriptedHttpServer& server)
{
    QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    store.setValue(QLatin1String(InstallationSettings::kTwilioApiUrlKey), server.baseUrl());
    store.setValue(QLatin1String(InstallationSettings::kAfricasTalkingApiUrlKey), server.baseUrl());
}

struct Outcome
{
    bool success = false;
    QString messageId;
    QString recipient;
    QString error;
};

// Runs one send and folds its signals into a value. The spies are connected before send is called,
// because a refusal emits its error during that call and a later connection would miss it.
Outcome waitForOutcome(MessageProvider& provider, const std::function<bool()>& send)
{
    QSignalSpy sent(&provider, &MessageProvider::messageSent);
    QSignalSpy errors(&provider, &MessageProvider::errorOccurred);
    if (!send())
        return {false, QString(), QString(), errors.isEmpty() ? QString() : errors.last().at(0).toString()};
    // The wait counts signals that arrive from here on, so it relies on messageSent coming from
    // the event loop and not from inside send(). Ten seconds is only an upper bound; the wait ends
    // with the first signal.
    if (!sent.wait(10000))
        return {false, QStringLiteral("no answer")};
    // The last error is taken when there are several. An empty error means errorOccurred was not
    // emitted at all or carried no text.
    return {sent.at(0).at(0).toBool(), sent.at(0).at(1).toString(), sent.at(0).at(2).toString(),
            errors.isEmpty() ? QString() : errors.last().at(0).toString()};
}

} // namespace

class TestWhatsAppManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well as each test, so an address or credential
    // stored by one row cannot reach the next.
    void init() { TestEnv::clearSettings(); }

    void numbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("international");
        QTest::newRow("leading 0 with spaces") << "0712 345 678" << "254" << "+254712345678";
        QTest::newRow("254 in front") << "254712345678" << "254" << "+254712345678";
        QTest::newRow("plus kept") << "+44 7700 900123" << "254" << "+447700900123";
        // The input already carries the channel prefix. The bare number is expected back, so
        // formatPhoneNumber must yield "whatsapp:+254712345678" with the prefix once, not twice.
        QTest::newRow("prefix removed") << "whatsapp:+254712345678" << "254" << "+254712345678";
        // Without a leading 0 the digits count as already international: only "+" is put in front
        // and the dial code 254 is not added. Guessing the country from the length would break
        // this row.
        QTest::newRow("nine digits") << "712345678" << "254" << "+712345678";
        // The same leading 0 rule with another dial code: the 0 gives way to 44, which shows that
        // 254 is not fixed in the conversion.
        QTest::newRow("UK leading 0") << "07700 900123" << "44" << "+447700900123";
    }
    void numbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, dialCode);
        QFETCH(QString, international);
        QCOMPARE(Messaging::internationalNumber(typed, dialCode), international);
        WhatsAppManager whatsapp;
        whatsapp.setDialCode(dialCode);
        QCOMPARE(whatsapp.formatPhoneNumber(typed), QStringLiteral("whatsapp:") + international);
    }

    void whatsAppRequestAndReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::newRow("sent") << 201 << QByteArray(R"({"sid":"SM123","status":"queued"})") << true << QString();
        // The HTTP status alone does not decide success. A 2xx reply whose body carries a message
        // in place of a sid must be reported as failed, with the code and the text from the body.
        QTest::newRow("error object in 2xx")
            << 200 << QByteArray(R"({"code":21608,"message":"Not in sandbox"})") << false
            << QStringLiteral("Twilio API Error 21608: Not in sandbox");
        QTest::newRow("error object without code")
            << 200 << QByteArray(R"({"message":"Odd"})") << false << QStringLiteral("Twilio API Error 0: Odd");
        QTest::newRow("unexpected") << 200 << QByteArray("[]") << false << QStringLiteral("Unexpected response from Twilio.");
        // Only the start of the error is given, since the rest is network error text that this
        // test does not pin down.
        QTest::newRow("refused with 401") << 401 << QByteArray(R"({"code":20003,"message":"Authenticate"})") << false
                                          << QStringLiteral("Network Error:");
    }
    void whatsAppRequestAndReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, error);
        ScriptedHttpServer server;
        pointProvidersAt(server);
        server.script(QStringLiteral("POST /2010-04-01/Accounts/AC123/Messages.json"), Answer::json(status, body));
        WhatsAppManager whatsapp;
        whatsapp.setTwilioAccountSid(QStringLiteral("AC123"));
        whatsapp.setTwilioAuthToken(QStringLiteral("tok"));
        whatsapp.setTwilioWhatsAppNumber(QStringLiteral("+1 415 555 0100"));
        // The text holds "+", "&", "=" and "%", which all have a meaning in a form body. Sent
        // unescaped, the "&" would cut the Body field short after "tips".
        const QString text = QStringLiteral("Sales: KSh 1,200.00 + tips & more = 100%");
        const Outcome outcome = waitForOutcome(whatsapp, [&] { return whatsapp.sendMessage(QStringLiteral("0712 345 678"), text, {}); });
        QCOMPARE(outcome.success, success);
        // The outcome names the recipient as it was typed, not as the "+254712345678" form that
        // goes out, so a caller can match it to what it passed in.
        QCOMPARE(outcome.recipient, QStringLiteral("0712 345 678"));
        QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
        if (success)
            QCOMPARE(outcome.messageId, QStringLiteral("SM123"));

        // Exactly one request also means no retry, even after a 401. A failed QCOMPARE leaves the
        // function, so first() below is not reached with an empty list.
        QCOMPARE(server.requests.size(), 1);
        const auto request = server.requests.first();
        QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("AC123:tok").toBase64());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const auto fields = decodeForm(request.body);
        // Fields are compared by position, so From, To and Body must keep this order. The sender's
        // number loses its spaces just as the recipient's does.
        QCOMPARE(fields.value(0), (QPair<QString, QString>{QStringLiteral("From"), QStringLiteral("whatsapp:+14155550100")}));
        QCOMPARE(fields.value(1), (QPair<QString, QString>{QStringLiteral("To"), QStringLiteral("whatsapp:+254712345678")}));
        QCOMPARE(fields.value(2), (QPair<QString, QString>{QStringLiteral("Body"), text}));
        // The golden file fixes the raw bytes. The decoded comparisons above would accept a space
        // written as either "+" or "%20"; this one accepts a single spelling.
        QVERIFY(matchesGolden(request.body, QStringLiteral("twilio_request.txt")));
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Each row leaves one value empty and fills the rest with placeholders, so the expected
        // message can come from only one check. The order of the checks is therefore not covered
        // here.
        QTest::newRow("no sid") << "" << "t" << "n" << "r" << "x" << "Twilio Account SID is not configured";
        QTest::newRow("no token") << "s" << "" << "n" << "r" << "x" << "Twilio Auth Token is not configured";
        QTest::newRow("no number") << "s" << "t" << "" << "r" << "x" << "Twilio WhatsApp number is not configured";
        QTest::newRow("no recipient") << "s" << "t" << "n" << "" << "x" << "Recipient phone number is empty";
        QTest::newRow("no text") << "s" << "t" << "n" << "r" << "" << "Message is empty";
    }
    void refusalsSendNothing()
    {
        QFETCH(QString, sid);
        QFETCH(QString, token);
        QFETCH(QString, number);
        QFETCH(QString, recipient);
        QFETCH(QString, text);
        QFETCH(QString, error);
        ScriptedHttpServer server;
        pointProvidersAt(server);
        WhatsAppManager whatsapp;
        whatsapp.setTwilioAccountSid(sid);
        whatsapp.setTwilioAuthToken(token);
        whatsapp.setTwilioWhatsAppNumber(number);
        QSignalSpy errors(&whatsapp, &MessageProvider::errorOccurred);
        QVERIFY(!whatsapp.sendMessage(recipient, text, {}));
        // The error is expected before sendMessage returns, since the event loop has not run yet,
        // and it must be emitted once.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        // Gives a request that was queued in spite of the refusal a chance to go out before the
        // server's list is examined.
        QCoreApplication::processEvents();
        QVERIFY(server.requests.isEmpty());
    }

    void plainHttpToAnotherHostIsRefused()
    {
        // The temporary QSettings ends with this statement, so the address is stored before the
        // manager is created. All Twilio values below are filled in, which leaves the address as
        // the reason for the refusal.
        QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"))
            .setValue(QLatin1String(InstallationSettings::kTwilioApiUrlKey), QStringLiteral("http://example.com"));
        WhatsAppManager whatsapp;
        whatsapp.setTwilioAccountSid(QStringLiteral("s"));
        whatsapp.setTwilioAuthToken(QStringLiteral("t"));
        whatsapp.setTwilioWhatsAppNumber(QStringLiteral("n"));
        QVERIFY(!whatsapp.sendMessage(QStringLiteral("0712345678"), QStringLiteral("x"), {}));
    }

    void smsRequestAndReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::newRow("sent") << 201
                              << QByteArray(R"({"SMSMessageData":{"Recipients":[{"status":"Success","messageId":"ATX1","statusCode":101,"cost":"KES 0.80"}]}})")
                              << true << QString();
        // The numeric statusCode decides, not the status word: "Sent" with 101 is a success, while
        // "success" with 403 in the next row is a failure whose error quotes both.
        QTest::newRow("code 101 whatever the status")
            << 201 << QByteArray(R"({"SMSMessageData":{"Recipients":[{"status":"Sent","messageId":"ATX2","statusCode":101}]}})")
            << true << QString();
        QTest::newRow("refused with code")
            << 201 << QByteArray(R"({"SMSMessageData":{"Recipients":[{"status":"success","statusCode":403}]}})") << false
            << QStringLiteral("SMS failed: success (Code: 403)");
        QTest::newRow("no recipients") << 201 << QByteArray(R"({"SMSMessageData":{"Recipients":[]}})") << false
                                       << QStringLiteral("No recipients in response");
        QTest::newRow("invalid") << 200 << QByteArray("oops") << false << QStringLiteral("Invalid response format");
        // The prefix is "Network error:" here but "Network Error:" for Twilio. The comparison is
        // case-sensitive, so the two spellings are not interchangeable.
        QTest::newRow("401") << 401 << QByteArray("The supplied authentication is invalid") << false
                             << QStringLiteral("Network error:");
    }
    void smsRequestAndReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, error);
        ScriptedHttpServer server;
        pointProvidersAt(server);
        server.script(QStringLiteral("POST /version1/messaging"), Answer::json(status, body));
        AfricasTalkingProvider sms;
        sms.apiKey = QStringLiteral("atkey");
        sms.username = QStringLiteral("shop");
        const Outcome outcome =
            waitForOutcome(sms, [&] { return sms.sendMessage(QStringLiteral("0712345678"), QStringLiteral("A+B & C"), {}); });
        QCOMPARE(outcome.success, success);
        QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
        // value(0) gives an empty request when nothing arrived, so the header comparisons fail
        // with a message where first() would be invalid.
        const auto request = server.requests.value(0);
        QCOMPARE(request.headers.value("apikey"), QByteArray("atkey"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        const auto fields = decodeForm(request.body);
        QCOMPARE(fields.size(), 3); // no "from" without a sender id
        // The test sets no dial code, so the +254 that replaces the leading 0 is what the provider
        // uses by itself.
        QCOMPARE(fields.value(1).second, QStringLiteral("+254712345678"));
        QCOMPARE(fields.value(2).second, QStringLiteral("A+B & C"));
        QVERIFY(matchesGolden(request.body, QStringLiteral("africastalking_request.txt")));
    }

    // A provider that never answers ends the send as failed at its time
    // limit, so the engine's attempt is counted and the slot tried again.
    void stalledProviderFailsAtTheTimeLimit()
    {
        ScriptedHttpServer server;
        pointProvidersAt(server);
        server.script(QStringLiteral("* /version1/messaging"), Answer::stall());
        server.script(QStringLiteral("* /2010-04-01/Accounts/AC1/Messages.json"), Answer::stall());
        AfricasTalkingProvider sms;
        sms.apiKey = QStringLiteral("k");
        sms.username = QStringLiteral("u");
        // 300 ms lies far below the ten seconds that waitForOutcome allows, so the provider's own
        // limit has to fire first.
        sms.timeoutMs = 300;
        Outcome outcome = waitForOutcome(sms, [&] { return sms.sendMessage(QStringLiteral("+254700000001"), QStringLiteral("x"), {}); });
        QVERIFY(!outcome.success);
        // This check is needed beside the one above: if the helper gave up waiting, success would
        // also be false, but the error would be empty and fail here.
        QVERIFY(outcome.error.startsWith(QStringLiteral("Network error:")));

        WhatsAppManager whatsapp;
        whatsapp.setTwilioAccountSid(QStringLiteral("AC1"));
        whatsapp.setTwilioAuthToken(QStringLiteral("t"));
        whatsapp.setTwilioWhatsAppNumber(QStringLiteral("+1"));
        whatsapp.setRequestTimeout(300);
        outcome = waitForOutcome(whatsapp, [&] { return whatsapp.sendMessage(QStringLiteral("+254700000001"), QStringLiteral("x"), {}); });
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error.startsWith(QStringLiteral("Network Error:")));
        server.releaseStalled();
    }

    void providersLoadFromTheTillSettings()
    {
        TestDatabase db;
        QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
        store.setValue(QStringLiteral("twilio/sid"), QStringLiteral("AC9"));
        // The token is stored encrypted and the SMS key further down as plain text, so one load
        // covers both stored forms.
        store.setValue(QStringLiteral("twilio/token"), SecretStore::encrypt(QStringLiteral("secret-token")));
        store.setValue(QStringLiteral("twilio/number"), QStringLiteral("+14155550100"));
        store.setValue(QStringLiteral("africastalking/key"), QStringLiteral("plain-key"));
        store.setValue(QStringLiteral("africastalking/username"), QStringLiteral("shop"));
        store.sync();

        ScheduleManager engine(db.db());
        // Parent of the provider objects. It is declared after the engine and so destroyed first,
        // taking the providers with it while the engine still exists.
        QObject owner;
        reloadMessagingProviders(&engine, &owner, QStringLiteral("GB"));
        QCOMPARE(engine.getAvailableProviders(),
                 (QStringList{QStringLiteral("WhatsApp (Twilio)"), QStringLiteral("Africa's Talking SMS")}));
        auto* sms = qobject_cast<AfricasTalkingProvider*>(engine.getProvider(QStringLiteral("Africa's Talking SMS")));
        QVERIFY(sms);
        QCOMPARE(sms->apiKey, QStringLiteral("plain-key"));
        // The country passed to the load supplies the dial code: "GB" gives 44 in place of the 254
        // seen in the SMS test.
        QCOMPARE(sms->dialCode, QStringLiteral("44"));
        QVERIFY(sms->senderId.isEmpty());
        auto* whatsapp = qobject_cast<WhatsAppManager*>(engine.getProvider(QStringLiteral("WhatsApp (Twilio)")));
        QVERIFY(whatsapp && whatsapp->isConfigured());

        // The token reaches the provider in the clear, and a second load
        // updates in place.
        ScriptedHttpServer server;
        // The address must point at the local server before the reload and the send, or the
        // message would go elsewhere.
        pointProvidersAt(server);
        server.script(QStringLiteral("POST /2010-04-01/Accounts/AC10/Messages.json"),
                      Answer::json(201, R"({"sid":"SM9","status":"queued"})"));
        store.setValue(QStringLiteral("twilio/sid"), QStringLiteral("AC10"));
        store.sync();
        reloadMessagingProviders(&engine, &owner);
        QCOMPARE(engine.getAvailableProviders().size(), 2);
        // Two children after two loads means that no second pair was created. The whatsapp pointer
        // fetched before the reload is used again below, so a load that replaced the objects would
        // leave it dangling.
        QCOMPARE(owner.children().size(), 2);
        const Outcome outcome =
            waitForOutcome(*whatsapp, [&] { return whatsapp->sendMessage(QStringLiteral("0712345678"), QStringLiteral("x"), {}); });
        QVERIFY(outcome.success);
        // Both halves of the header matter: AC10 shows that the reload replaced AC9, and
        // secret-token shows that the stored token was decrypted.
        QCOMPARE(server.last().headers.value("authorization"), "Basic " + QByteArray("AC10:secret-token").toBase64());
    }
};

// Q_OBJECT is used in a .cpp file, so the .moc file has to be included after the class.
QUORVANE_TEST_MAIN(TestWhatsAppManager)
#include "tst_whatsappmanager.moc"
