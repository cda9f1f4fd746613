#include "bytesink.h"
#include "support/goldenfile.h"
#include "output/mimemessage.h"
#include "output/qrcode.h"
#include "output/smtpclient.h"
#include "scriptedsmtpserver.h"
#include "support/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>

using Step = ScriptedSmtpServer::Step;
using Script = QList<Step>;
Q_DECLARE_METATYPE(Script)

namespace {

// Gathers the awkward cases for a mail body: a line starting with one dot, a line starting with
// two, bare LFs among the CRLFs, and a euro sign, which takes three bytes in UTF-8.
const QString kBody = QStringLiteral("<html><body>\r\n.hidden dot line\r\nPrice: 5€\n..two\n</body></html>");

// A program that cannot be started also counts as failed, since waitForFinished() then returns
// false. One still running after 60 seconds counts as failed too, and QProcess's destructor kills
// it.
bool run(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// A certificate authority and a server certificate for 127.0.0.1 signed by it.
bool makeAuthority(const QString& folder, const QString& name, ScriptedSmtpServer::Tls* tls, QString* caPath)
{
    // The file names below are fixed and relative to the folder, so each authority needs a folder
    // of its own; a second call with the same one would overwrite the first authority's files.
    const QString openssl = QStringLiteral("openssl");
    QFile ext(folder + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The certificate names the same IP address that config() uses as host, so the host check can
    // pass and the issuer is what separates the trusted set from the untrusted one.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // The order matters: the third command signs server.csr with ca.key, so the first two must
    // have written their files, and && stops at the first failure. With -nodes the keys carry no
    // passphrase, so openssl does not prompt and QSslKey needs none. The server certificate lasts
    // 2 days, within the authority's 3.
    const bool ok
        = run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                        "-days", "3", "-subj", "/CN=" + name,
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
              folder)
        && run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                         "-subj", "/CN=127.0.0.1"},
               folder)
        && run(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
               folder);
    if (!ok)
        return false;
    QFile cert(folder + QStringLiteral("/server.crt"));
    QFile key(folder + QStringLiteral("/server.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    // openssl writes PEM by default, which is also the format these constructors assume. The key's
    // algorithm has to be named and must agree with the rsa:2048 request above. Content that does
    // not parse leaves a null object, which the final check turns into a failure.
    tls->certificate = QSslCertificate(cert.readAll());
    tls->key = QSslKey(key.readAll(), QSsl::Rsa);
    *caPath = folder + QStringLiteral("/ca.crt");
    return !tls->certificate.isNull() && !tls->key.isNull();
}

// The security argument is 0 for clear text, 1 for STARTTLS and 2 for TLS from the first byte.
// Without a user the password stays empty as well. The domain of the sender address, shop.test,
// comes back in the Message-ID that other tests check.
SmtpConfig config(quint16 port, int security, const QString& user = QString())
{
    SmtpConfig c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.security = security;
    c.username = user;
    c.password = user.isEmpty() ? QString() : QStringLiteral("s3cret pass");
    c.fromAddress = QStringLiteral("till@shop.test");
    c.fromName = QStringLiteral("Duka Bora");
    return c;
}

// The replies of a dialogue that succeeds, for the given set-up.
Script happyScript(int security, bool login)
{
    // Steps 0 and 1 are the greeting and the answer to EHLO, whatever the set-up. Tests that
    // replace a reply by its index depend on this order.
    Script s{{"220 mail.test ESMTP\r\n"}, {"250-mail.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n"}};
    // STARTTLS adds two steps, because EHLO is sent again once the connection is secured. The true
    // flag marks the reply after which the server starts its side of the handshake.
    if (security == 1)
        s << Step{"220 go ahead\r\n", true} << Step{"250-mail.test\r\n250 AUTH LOGIN\r\n"};
    // A login adds three steps: the answers to AUTH LOGIN, to the username and to the password.
    if (login)
        s << Step{"334 VXNlcm5hbWU6\r\n"} << Step{"334 UGFzc3dvcmQ6\r\n"} << Step{"235 ok\r\n"};
    // With neither STARTTLS nor login, these are steps 2 to 6: MAIL FROM, RCPT TO, DATA, the
    // message itself and QUIT. STARTTLS moves them up by two and a login by three, so with
    // security 2 and a login the password is step 4 and MAIL FROM step 5.
    s << Step{"250 sender ok\r\n"} << Step{"250 recipient ok\r\n"} << Step{"354 go on\r\n"}
      << Step{"250 queued as 7\r\n"} << Step{"221 bye\r\n"};
    return s;
}

// The message as the server stored it: what came after DATA, up to the end
// marker, with SMTP's dot-stuffing undone.
QByteArray storedMessage(const QByteArray& transcript)
{
    // The 6 skips the command "DATA\r\n" itself. Callers must pass text that holds both this
    // command and the end marker.
    const qsizetype start = transcript.indexOf("DATA\r\n") + 6;
    const qsizetype end = transcript.indexOf("\r\n.\r\n", start);
    QByteArray out;
    // Taking two bytes past the start of the marker keeps the CRLF that closes the last message
    // line, while the lone dot stays out.
    for (QByteArray line : transcript.mid(start, end + 2 - start).split('\n')) {
        // Just one dot goes, as the sender added just one: a line sent as "..two" is stored as
        // ".two".
        if (line.startsWith('.'))
            line.remove(0, 1);
        out += line + '\n';
    }
    out.chop(2); // the split left one empty piece after the last CRLF
    return out;
}

// What Python's standard e-mail package reads from a stored message.
QJsonObject readInMailReader(const QByteArray& message)
{
    const QString path = TestEnv::newFolder(QStringLiteral("mail")) + QStringLiteral("/message.eml");
    QFile file(path);
    // An empty object stands for every failure here: a file that cannot be written, a script that
    // fails or output that is not a JSON object. A caller can therefore test isEmpty() before it
    // looks at single values.
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        return {};
    // Closing flushes QFile's buffer; otherwise Python could open a file that is still incomplete.
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {TestEnv::goldenPath(QStringLiteral("parse_mail.py")), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Date and Message-ID differ for every message; the golden files hold them fixed.
QByteArray withFixedStamps(QByteArray transcript)
{
    // The pattern takes in the CRLF on both sides, so it matches a whole header line and not the
    // word "Date: " inside other text; the replacement puts both line ends back.
    static const QRegularExpression date(QStringLiteral("\r\nDate: [^\r]*\r\n"));
    // Any run of 32 lower-case hex digits is replaced wherever it stands, so a Message-ID ends up
    // as <(token)@shop.test>.
    static const QRegularExpression token(QStringLiteral("[0-9a-f]{32}"));
    QString text = QString::fromUtf8(transcript);
    text.replace(date, QStringLiteral("\r\nDate: (date)\r\n")).replace(token, QStringLiteral("(token)"));
    return text.toUtf8();
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase() and the slots ending in
// _data. A _data slot fills the table for the test of the same name, which then runs once per row
// and reads its columns with QFETCH or QTEST.
class TestSmtpClient : public QObject
{
    Q_OBJECT

    ScriptedSmtpServer::Tls trusted_;
    // Correctly formed like trusted_, but signed by an authority that is not added to the trust
    // list.
    ScriptedSmtpServer::Tls untrusted_;

private slots:
    void initTestCase()
    {
        // Checked first so that a Qt without TLS fails here with a clear reason and not later
        // inside a handshake.
        QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
        QString trustedCa;
        QString otherCa;
        QVERIFY(makeAuthority(TestEnv::newFolder(QStringLiteral("ca")), QStringLiteral("Quorvane Test CA"),
                              &trusted_, &trustedCa));
        QVERIFY(makeAuthority(TestEnv::newFolder(QStringLiteral("rogue")), QStringLiteral("Unknown CA"),
                              &untrusted_, &otherCa));
        // The platform checks stay on; the process merely trusts the test CA.
        QSslConfiguration defaults = QSslConfiguration::defaultConfiguration();
        // Only trustedCa is added. Adding otherCa as well would let
        // untrustedCertificateIsRefused() connect, and that test would fail.
        QVERIFY(defaults.addCaCertificates(trustedCa));
        // A socket takes the default configuration when it is constructed, so this must happen
        // before a test creates its client.
        QSslConfiguration::setDefaultConfiguration(defaults);
    }

    // The name of three spaces and the padded recipient check trimming: the golden file holds the
    // dialogue that results from both.
    void plainDialogueWithoutLogin()
    {
        ScriptedSmtpServer server(happyScript(0, false));
        SmtpConfig c = config(server.port(), 0);
        c.fromName = QStringLiteral("   ");
        // A marker text shows that a successful send leaves the caller's string alone; starting
        // from an empty string would not reveal that it had been cleared.
        QString error = QStringLiteral("untouched");
        QVERIFY(SmtpClient(c).send(QStringLiteral("  anna@example.test  "), QStringLiteral("Your receipt #12"),
                                   kBody, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(matchesGolden(withFixedStamps(server.transcript()), QStringLiteral("smtp_plain.txt")));
    }

    void starttlsWithLogin()
    {
        // The certificate set is needed although the connection opens in clear text, because step
        // 2 of this script starts TLS.
        ScriptedSmtpServer server(happyScript(1, true), &trusted_);
        QString error;
        QVERIFY2(SmtpClient(config(server.port(), 1, QStringLiteral("till@shop.test")))
                     .send(QStringLiteral("anna@example.test"), QStringLiteral("Risiti — Duka Bora"), kBody, &error),
                 qPrintable(error));
        QVERIFY(matchesGolden(withFixedStamps(server.transcript()), QStringLiteral("smtp_starttls_login.txt")));
    }

    void implicitTls()
    {
        // The last argument makes the server speak TLS from the first byte, so even the greeting
        // is encrypted. The script's EHLO reply does not list AUTH, and the login is still
        // expected to work.
        ScriptedSmtpServer server(happyScript(2, true), &trusted_, true);
        QString error;
        QVERIFY2(SmtpClient(config(server.port(), 2, QStringLiteral("till")))
                     .send(QStringLiteral("anna@example.test"), QStringLiteral("Receipt"), kBody, &error),
                 qPrintable(error));
        QVERIFY(server.transcript().contains("DATA\r\n"));
    }

    void untrustedCertificateIsRefused_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("prefix");
        // The two ways into TLS report a failed handshake with different openings, so each has its
        // own row.
        QTest::newRow("SSL/TLS") << 2 << QStringLiteral("TLS connection failed: ");
        QTest::newRow("STARTTLS") << 1 << QStringLiteral("STARTTLS handshake failed: ");
    }

    void untrustedCertificateIsRefused()
    {
        QFETCH(int, security);
        QFETCH(QString, prefix);
        ScriptedSmtpServer server(happyScript(security, false), &untrusted_, security == 2);
        QString error;
        QVERIFY(!SmtpClient(config(server.port(), security)).send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        // Only the opening is compared, which leaves the reason after the colon free to vary.
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
        // The refusal must come before any mail command: no sender address may reach a server
        // whose certificate was not accepted.
        QVERIFY(!server.transcript().contains("MAIL FROM"));
    }

    void eachStepFailsOnItsOwnSentence_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        // failingStep indexes the happy script of that set-up.
        QTest::newRow("greeting") << 0 << false << 0 << QByteArray("554 go away\r\n")
                                  << "SMTP server did not greet the connection.";
        QTest::newRow("closed before greeting") << 0 << false << 0 << QByteArray("<close>")
                                                << "SMTP server did not greet the connection.";
        QTest::newRow("ehlo") << 0 << false << 1 << QByteArray("502 no\r\n") << "EHLO was rejected by the server.";
        QTest::newRow("starttls") << 1 << false << 2 << QByteArray("454 not now\r\n") << "Server did not accept STARTTLS.";
        QTest::newRow("ehlo after starttls") << 1 << false << 3 << QByteArray("550 no\r\n")
                                             << "EHLO after STARTTLS was rejected.";
        // 235 is a success code, but at this point the client needs the 334 that asks for the
        // username. The row shows that one particular code is expected and not just any positive
        // reply.
        QTest::newRow("auth answered 235") << 2 << true << 2 << QByteArray("235 fine\r\n")
                                           << "Server did not accept AUTH LOGIN.";
        QTest::newRow("username") << 2 << true << 3 << QByteArray("535 who\r\n") << "SMTP username was rejected.";
        QTest::newRow("password") << 2 << true << 4 << QByteArray("535 bad\r\n")
                                  << "Authentication failed — check the username/password (many providers require an app password).";
        QTest::newRow("sender") << 0 << false << 2 << QByteArray("550 no\r\n") << "Server rejected the sender address.";
        QTest::newRow("recipient") << 0 << false << 3 << QByteArray("550 no\r\n") << "Server rejected the recipient address.";
        QTest::newRow("data") << 0 << false << 4 << QByteArray("503 no\r\n") << "Server did not accept the DATA command.";
        QTest::newRow("body") << 0 << false << 5 << QByteArray("554 spam\r\n") << "The server rejected the message body.";
    }

    void eachStepFailsOnItsOwnSentence()
    {
        QFETCH(int, security);
        QFETCH(bool, login);
        QFETCH(int, failingStep);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // The script is cut just after the failing step, so the replaced reply is its last. For
        // "sender", failingStep 2 keeps the greeting, the EHLO answer and the refusal.
        Script script = happyScript(security, login).mid(0, failingStep + 1);
        script.last().reply = reply;
        // In the "starttls" row the last step is the one that would start the handshake; a server
        // that has just answered 454 must not go on to do so.
        script.last().startTls = false;
        ScriptedSmtpServer server(script, &trusted_, security == 2);
        QString error;
        QVERIFY(!SmtpClient(config(server.port(), security, login ? QStringLiteral("u") : QString()))
                     .send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QCOMPARE(error, expected);
        // A failure drops the connection without QUIT.
        QVERIFY(!server.transcript().contains("QUIT"));
    }

    void loginIsNeverSentInTheClear()
    {
        // The script would accept a login, so what stops it has to be the client itself: a
        // username is set while security is 0.
        ScriptedSmtpServer server(happyScript(0, true));
        QString error;
        QVERIFY(!SmtpClient(config(server.port(), 0, QStringLiteral("till@shop.test")))
                     .send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QCOMPARE(error, QStringLiteral("The mail server login is only sent over a secured connection. Choose "
                                       "STARTTLS or SSL/TLS in Settings."));
        QVERIFY(!server.transcript().contains("AUTH"));
    }

    // The body goes in base64, so nothing it holds (a lone CR, a "." line,
    // command text) can end the message or pass for a command.
    void bodyTextNeverReachesTheWire()
    {
        // buildMessage() returns all that follows DATA, the closing dot line included, so the end
        // marker can be counted without a server.
        const QByteArray message = SmtpClient::buildMessage(config(25, 0), QStringLiteral("a@b.test"),
                                                            QStringLiteral("s"),
                                                            QStringLiteral("<p>Widget\r.\r\nMAIL FROM:<x@y></p>"));
        QVERIFY(!message.contains("MAIL FROM"));
        QVERIFY(message.endsWith("\r\n.\r\n"));
        QCOMPARE(message.count("\r\n.\r\n"), 1);
        // storedMessage() looks for the DATA command, so it is put in front of the bare message.
        // Reading the text back shows that the encoding also kept the lone CR.
        const QJsonObject read = readInMailReader(storedMessage("DATA\r\n" + message));
        QCOMPARE(read.value("body").toObject().value("text").toString(),
                 QStringLiteral("<p>Widget\r.\r\nMAIL FROM:<x@y></p>"));
    }

    void multiLineRepliesAreReadToTheirLastLine_data()
    {
        QTest::addColumn<QByteArray>("ehloReply");
        QTest::newRow("one packet") << QByteArray("250-a\r\n250-b\r\n250 c\r\n");
        // Each bar splits the reply into separate packets with a pause between them. Here a read
        // can end exactly after a complete "250-" line, which must not be taken for the end of the
        // reply.
        QTest::newRow("hyphen line ends a packet") << QByteArray("250-a\r\n|250-b\r\n|250 c\r\n");
        // The first packet ends in "25", so the client has to keep the partial line and join it to
        // the "0 c" that arrives later.
        QTest::newRow("line split inside") << QByteArray("250-a\r\n25|0 c\r\n");
        // A last line may be the bare code with no space or text after it; waiting for "250 "
        // would hang until the deadline.
        QTest::newRow("code alone is final") << QByteArray("250-a\r\n250\r\n");
    }

    void multiLineRepliesAreReadToTheirLastLine()
    {
        QFETCH(QByteArray, ehloReply);
        Script script = happyScript(0, false);
        // Step 1 is the answer to EHLO, the one reply that this test varies.
        script[1].reply = ehloReply;
        ScriptedSmtpServer server(script);
        QString error;
        QVERIFY2(SmtpClient(config(server.port(), 0)).send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error),
                 qPrintable(error));
        // Each command waited for the full reply before the next went out.
        QVERIFY(server.transcript().startsWith("EHLO quorvanepos\r\nMAIL FROM:<till@shop.test>\r\n"));
    }

    // A server that keeps sending a byte now and then but never finishes
    // its reply is given up at the send's deadline, though no single wait
    // runs out.
    void aReplyThatNeverEndsIsGivenUp()
    {
        Script script = happyScript(0, false);
        QByteArray greeting = "220-";
        // Forty bars at 150 ms each make about 6 s of trickling bytes, far beyond the 1.5 s
        // deadline set below, while each single gap stays short.
        for (int i = 0; i < 40; ++i)
            greeting += "x|";
        script[0].reply = greeting + "\r\n220 ok\r\n";
        ScriptedSmtpServer server(script);
        SmtpClient client(config(server.port(), 0));
        client.setSendDeadline(1500);
        QString error;
        QVERIFY(!client.send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QCOMPARE(error, QStringLiteral("SMTP server did not greet the connection."));
    }

    // A server whose every reply comes well inside the deadline, but whose
    // replies together take longer, is given up at the send's deadline: the
    // deadline holds the whole send, not each reply.
    void aSlowServerIsGivenUpAtTheSendsDeadline()
    {
        Script script = happyScript(0, false);
        for (Step& step : script)
            step.reply = QByteArray("|").repeated(4) + step.reply; // 600 ms before each reply
        ScriptedSmtpServer server(script);
        SmtpClient client(config(server.port(), 0));
        // The replies add up to 600, 1200 and 1800 ms, so time runs out at about the answer to
        // MAIL FROM. The message could go only after the fifth reply, at 3000 ms, which is why the
        // end marker must be missing from the transcript.
        client.setSendDeadline(1800);
        QString error;
        QVERIFY(!client.send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QVERIFY(!error.isEmpty());
        const QByteArray sent = server.transcript();
        QVERIFY2(!sent.contains("\r\n.\r\n"), sent.constData()); // the message never went
    }

    // A message the server took whole but never answered may still be
    // delivered, and is not called rejected.
    void anUnconfirmedMessageSaysItMayStillBeDelivered_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Twenty bars hold the answer back for 3 s, against a deadline of 2 s. The answer is a
        // 250, so the server has in fact accepted the message, and calling it rejected would be
        // wrong.
        QTest::newRow("answer after the deadline") << QByteArray("|").repeated(20) + "250 queued\r\n";
        QTest::newRow("server hangs up") << QByteArray("<close>");
    }
    void anUnconfirmedMessageSaysItMayStillBeDelivered()
    {
        QFETCH(QByteArray, answer);
        Script script = happyScript(0, false);
        script[5].reply = answer; // the answer to the message
        ScriptedSmtpServer server(script);
        SmtpClient client(config(server.port(), 0));
        client.setSendDeadline(2000);
        QString error;
        // Success is not claimed either: without the final 250 the result is false, and only the
        // wording tells the caller that sending again might deliver twice.
        QVERIFY(!client.send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QCOMPARE(error, QStringLiteral("The mail server did not confirm the message in time; it may still be "
                                       "delivered."));
        const QByteArray sent = server.transcript();
        QVERIFY(sent.contains("\r\n.\r\n"));
        QVERIFY(!sent.contains("QUIT"));
    }

    // A server that goes quiet or hangs up after greeting is not said to
    // have refused anything: the sentence says what happened, and that the
    // message was not sent.
    void aSilentServerIsNotCalledARefusal_data()
    {
        QTest::addColumn<int>("step"); // in the plain script without login
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        const QByteArray late = QByteArray("|").repeated(20); // 3 s, past the deadline
        QTest::newRow("EHLO never finished") << 1 << late + "250 ok\r\n"
                                             << "The mail server did not answer EHLO in time; the message was not sent.";
        // Complete lines keep arriving, one about every 150 ms, but each has the hyphen that
        // announces another. Progress of this kind must not extend the deadline.
        QTest::newRow("EHLO, endless continuation lines")
            << 1 << QByteArray("250-x\r\n|").repeated(20) + "250 ok\r\n"
            << "The mail server did not answer EHLO in time; the message was not sent.";
        QTest::newRow("sender late") << 2 << late + "250 ok\r\n"
                                     << "The mail server did not answer MAIL FROM in time; the message was not sent.";
        // A closed connection is known at once, without waiting for the deadline, and gets a
        // sentence of its own that names the command it happened at.
        QTest::newRow("recipient, hang-up") << 3 << QByteArray("<close>")
                                            << "The mail server closed the connection at RCPT TO; the message was not "
                                               "sent.";
        QTest::newRow("DATA late") << 4 << late + "354 go\r\n"
                                   << "The mail server did not answer DATA in time; the message was not sent.";
    }
    void aSilentServerIsNotCalledARefusal()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, reply);
        // The script ends with the step under test, so no later reply can be mistaken for the
        // missing one.
        Script script = happyScript(0, false).mid(0, step + 1);
        script.last().reply = reply;
        ScriptedSmtpServer server(script);
        SmtpClient client(config(server.port(), 0));
        client.setSendDeadline(1500);
        QString error;
        QVERIFY(!client.send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QTEST(error, "expected");
        // The sentences promise that the message was not sent; the absent end marker is the proof.
        QVERIFY(!server.transcript().contains("\r\n.\r\n"));
    }

    void refusedBeforeAnyConnection_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        const QString notConfigured = QStringLiteral("SMTP is not configured. Set the mail server in Settings.");
        const QString lineBreak = QStringLiteral("The e-mail address, sender name or subject contains a line break.");
        // Host and sender address are both required, and either one missing gives the same
        // sentence.
        QTest::newRow("no host") << "" << "a@b.test" << "" << "c@d.test" << "s" << notConfigured;
        QTest::newRow("no sender") << "127.0.0.1" << "" << "" << "c@d.test" << "s" << notConfigured;
        QTest::newRow("blank recipient") << "127.0.0.1" << "a@b.test" << "" << "   " << "s"
                                         << "No recipient email address.";
        // Written out unchanged, this text would close the angle bracket and add a second RCPT TO
        // command to the dialogue.
        QTest::newRow("recipient with CRLF") << "127.0.0.1" << "a@b.test" << "" << "c@d.test>\r\nRCPT TO:<e@f.test"
                                             << "s" << lineBreak;
        // A bare LF is enough to be refused: in the header block it could begin a Bcc line.
        QTest::newRow("subject with LF") << "127.0.0.1" << "a@b.test" << "" << "c@d.test" << "Hi\nBcc: x@y.test"
                                         << lineBreak;
        QTest::newRow("name with CR") << "127.0.0.1" << "a@b.test" << "Shop\rX" << "c@d.test" << "s" << lineBreak;
        // NUL is refused with the same sentence as a line break, although the text mentions only
        // the latter.
        QTest::newRow("sender with NUL") << "127.0.0.1" << QStringLiteral("a@b.test") + QChar(0) << "" << "c@d.test"
                                         << "s" << lineBreak;
    }

    void refusedBeforeAnyConnection()
    {
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(QString, fromName);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        // The port is closed: any connection attempt would give another text.
        SmtpConfig c = config(ByteSink::closedPort(), 0);
        c.host = host;
        c.fromAddress = from;
        c.fromName = fromName;
        QString error;
        QVERIFY(!SmtpClient(c).send(to, subject, kBody, &error));
        // QTEST compares with the "expected" column directly, which is why that column is not
        // fetched above.
        QTEST(error, "expected");
        // The error pointer is optional: a refusal must also work when the caller passes null.
        QVERIFY(!SmtpClient(c).send(to, subject, kBody, nullptr));
    }

    void refusedConnection()
    {
        // Here the configuration is complete, so send() gets as far as the socket, and the
        // sentence carries both the host and the reason.
        QString error;
        QVERIFY(!SmtpClient(config(ByteSink::closedPort(), 0)).send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        QCOMPARE(error, QStringLiteral("Could not connect to 127.0.0.1: Connection refused"));
    }

    void clearTextAfterStarttlsIsNotAReply_data()
    {
        QTest::addColumn<QByteArray>("starttlsReply");
        QTest::addColumn<QString>("expected");
        // The server slips a fake EHLO reply in behind its 220; the real
        // reply on the secured connection is a refusal, which must win.
        QTest::newRow("same packet") << QByteArray("220 go ahead\r\n250 injected\r\n")
                                     << QStringLiteral("EHLO after STARTTLS was rejected.");
        // Arriving later it lands inside the handshake, which then fails.
        QTest::newRow("later packet") << QByteArray("220 go ahead\r\n|250 injected\r\n")
                                      << QStringLiteral("STARTTLS handshake failed: ");
    }

    void clearTextAfterStarttlsIsNotAReply()
    {
        QFETCH(QByteArray, starttlsReply);
        QFETCH(QString, expected);
        Script script = happyScript(1, false);
        // Step 2 is the answer to STARTTLS and step 3 the answer to the EHLO that follows the
        // handshake. If the client kept the early 250 in its buffer, it would read that in place
        // of the 550 and go on to MAIL FROM.
        script[2].reply = starttlsReply;
        script[3].reply = "550 not you\r\n";
        ScriptedSmtpServer server(script, &trusted_);
        QString error;
        QVERIFY(!SmtpClient(config(server.port(), 1)).send(QStringLiteral("a@b.test"), QStringLiteral("s"), kBody, &error));
        // One row expects a whole sentence and the other only its opening, so a prefix comparison
        // serves both.
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QVERIFY(!server.transcript().contains("MAIL FROM"));
    }

    // A receipt as a mail server and a mail reader take it: short 7-bit
    // lines, encoded non-ASCII headers, Date and Message-ID, and the
    // invoice's QR as an inline picture the HTML names by cid.
    void sentMessageReadsBackInAMailReader()
    {
        ScriptedSmtpServer server(happyScript(0, false));
        SmtpConfig c = config(server.port(), 0);
        c.fromName = QStringLiteral("Duka la Wanjikũ");
        const QString qr = QrCode::encode(QStringLiteral("https://etims.example/receipt?Data=P42")).toPngDataUri(3, 2);
        QVERIFY(!qr.isEmpty());
        // The 200 cells form a single run of 4800 characters without a line break, so the limit of
        // 78 checked below holds only if the encoding wraps its output.
        const QString html = QStringLiteral("<html><body>") + QStringLiteral("<td>Sukari 2kg × 12</td>").repeated(200)
            + QStringLiteral("<div><img src=\"") + qr + QStringLiteral("\"></div><p>Asante — karibu tena</p></body></html>");
        // Long and partly non-ASCII, so the header has to be encoded and folded, and the reader
        // must get the exact text back.
        const QString subject = QStringLiteral("Receipt #12 from Duka la Wanjikũ — Nairobi’s own corner shop, open late");
        QString error;
        QVERIFY2(SmtpClient(c).send(QStringLiteral("anna@example.test"), subject, html, &error), qPrintable(error));

        const QJsonObject read = readInMailReader(storedMessage(server.transcript()));
        // Without this check an unreadable message would show up only as a puzzling mismatch of
        // empty values further down.
        QVERIFY2(!read.isEmpty(), "the mail reader could not read the message");
        QCOMPARE(read.value("subject").toString(), subject);
        QCOMPARE(read.value("fromName").toString(), c.fromName);
        QCOMPARE(read.value("fromAddress").toString(), c.fromAddress);
        QVERIFY(!read.value("date").toString().isEmpty());
        QVERIFY(read.value("messageId").toString().endsWith(QStringLiteral("@shop.test>")));
        QVERIFY2(read.value("longestLine").toInt() <= 78, qPrintable(QString::number(read.value("longestLine").toInt())));
        QVERIFY(!read.value("eightBit").toBool());
        QCOMPARE(read.value("defects").toArray().size(), 0);

        const QJsonObject body = read.value("body").toObject();
        QCOMPARE(body.value("type").toString(), QStringLiteral("multipart/related"));
        const QJsonArray parts = body.value("parts").toArray();
        QCOMPARE(parts.size(), 2);
        const QJsonObject text = parts.at(0).toObject();
        const QJsonObject picture = parts.at(1).toObject();
        QCOMPARE(text.value("type").toString(), QStringLiteral("text/html"));
        QCOMPARE(picture.value("type").toString(), QStringLiteral("image/png"));
        QVERIFY(picture.value("png").toBool());
        // Decoding what follows the comma of the data URI gives the original picture, whose size
        // the attached part must match.
        QCOMPARE(picture.value("bytes").toInt(), QByteArray::fromBase64(qr.mid(qr.indexOf(u',') + 1).toLatin1()).size());
        QString cid = picture.value("cid").toString();
        QVERIFY(cid.startsWith(u'<') && cid.endsWith(u'>'));
        // The Content-ID header wraps its value in angle brackets, while a cid: address in HTML
        // leaves them out, so they are removed before the two are compared.
        cid = cid.mid(1, cid.size() - 2);
        const QString shown = text.value("text").toString();
        QVERIFY2(shown.contains(QStringLiteral("<img src=\"cid:") + cid + QStringLiteral("\">")), qPrintable(cid));
        QVERIFY(!shown.contains(QStringLiteral("data:image")));
        QVERIFY(shown.contains(QStringLiteral("Asante — karibu tena")));
    }

    void messageLayout()
    {
        SmtpConfig c = config(25, 0);
        // The padded recipient must come out trimmed inside the angle brackets of the To header.
        const QByteArray msg = SmtpClient::buildMessage(c, QStringLiteral(" x@y.test "), QStringLiteral("Sub"),
                                                        QStringLiteral("<p>one line, however long</p>"));
        // The body line can be checked by hand: 29 bytes are nine groups of three plus two bytes,
        // which gives ten groups of four characters, 40 in all, with one "=" at the end.
        QCOMPARE(withFixedStamps(msg),
                 QByteArray("From: \"Duka Bora\" <till@shop.test>\r\nTo: <x@y.test>\r\nSubject: Sub\r\n"
                            "Date: (date)\r\nMessage-ID: <(token)@shop.test>\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/html; charset=UTF-8\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n"
                            "PHA+b25lIGxpbmUsIGhvd2V2ZXIgbG9uZzwvcD4=\r\n.\r\n"));
        // Two messages never share a Message-ID.
        QVERIFY(SmtpClient::buildMessage(c, "a", "s", "b") != SmtpClient::buildMessage(c, "a", "s", "b"));
    }

    void headerTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("plain name") << "Duka Bora" << "a@b.test" << QByteArray("\"Duka Bora\" <a@b.test>");
        // Inside a quoted name each quote and each backslash gets a backslash in front; otherwise
        // the quote before Njeri would end the name early.
        QTest::newRow("quote in name") << "Mama \"Njeri\" \\ Sons" << "a@b.test"
                                       << QByteArray("\"Mama \\\"Njeri\\\" \\\\ Sons\" <a@b.test>");
        // A name of spaces only counts as no name, so the quotes are dropped along with it.
        QTest::newRow("blank name") << "  " << "a@b.test" << QByteArray("<a@b.test>");
        // A non-ASCII name becomes an encoded word and stands without quotes, since mail readers
        // do not decode encoded words inside a quoted string. Its 8 UTF-8 bytes give 12 base64
        // characters.
        QTest::newRow("non-ASCII name") << "Wanjikũ" << "a@b.test" << QByteArray("=?UTF-8?B?V2Fuamlrxak=?= <a@b.test>");
    }

    void headerTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QTEST(MimeMessage::mailbox(name, address), "header");
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code that moc generates for it has to be
// included below, after the class definition.
QUORVANE_TEST_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
