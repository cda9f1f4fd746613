#include "output/smtpclient.h"

#include "output/mimemessage.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QStringList>

namespace {

constexpr int kWaitMs = 15000;

// True when a header or envelope value would break out of its line.
bool hasLineBreak(const QString& value)
{
    return value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))
        || value.contains(QChar(0));
}

// A reply is complete when its last complete line is a final line: a space
// after the three-digit code, or the code alone.
bool replyComplete(const QByteArray& reply)
{
    const qsizetype end = reply.lastIndexOf('\n');
    if (end < 0)
        return false;
    const qsizetype start = reply.lastIndexOf('\n', end - 1) + 1;
    QByteArray line = reply.mid(start, end - start);
    if (line.endsWith('\r'))
        line.chop(1);
    return (line.size() >= 4 && line.at(3) == ' ') || line.size() == 3;
}

// The result of reading a reply that did not bring a code.
constexpr int kNoReply = -1; // time ran out, or the connection ended first
constexpr int kNotAReply = -2; // a complete reply without a code

class Dialogue
{
public:
    // Why the last reply or write did not come through, when it did not.
    enum class Silence { None, TimedOut, Closed };

    Dialogue(QSslSocket& socket, const QDeadlineTimer& deadline) : socket_(socket), deadline_(deadline) {}

    Silence silence() const { return silence_; }

    // Reads one (possibly multi-line) reply: its code, kNoReply when a wait
    // runs out, the send's deadline passes or the server hangs up first,
    // kNotAReply when the reply has no code.
    int readReply()
    {
        silence_ = Silence::None;
        QByteArray reply;
        while (!replyComplete(reply)) {
            if (deadline_.hasExpired() || (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(waitMs())))
                return quiet();
            reply += socket_.readAll();
        }
        bool ok = false;
        const int code = reply.left(3).toInt(&ok);
        return ok ? code : kNotAReply;
    }

    bool writeAll(const QByteArray& bytes)
    {
        silence_ = Silence::None;
        bool written = socket_.write(bytes) == bytes.size();
        while (written && socket_.bytesToWrite() > 0)
            written = !deadline_.hasExpired() && socket_.waitForBytesWritten(waitMs());
        if (!written)
            quiet();
        return written;
    }

    bool command(const QByteArray& line, int expected)
    {
        return writeAll(line + "\r\n") && readReply() == expected;
    }

    // One wait: at most 15 s, and never past the send's deadline.
    int waitMs() const { return int(qBound<qint64>(0, deadline_.remainingTime(), qint64(kWaitMs))); }

private:
    // Notes whether the server hung up or only went quiet; kNoReply.
    int quiet()
    {
        silence_ = socket_.state() == QAbstractSocket::ConnectedState ? Silence::TimedOut : Silence::Closed;
        return kNoReply;
    }

    QSslSocket& socket_;
    QDeadlineTimer deadline_;
    Silence silence_ = Silence::None;
};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A step that failed: the server's refusal `text`, unless the server went
// quiet or hung up at `step` instead of answering.
bool failStep(QString* error, const Dialogue& smtp, const char* step, const QString& text)
{
    switch (smtp.silence()) {
    case Dialogue::Silence::TimedOut:
        return fail(error, QStringLiteral("The mail server did not answer %1 in time; the message was not sent.")
                               .arg(QLatin1String(step)));
    case Dialogue::Silence::Closed:
        return fail(error, QStringLiteral("The mail server closed the connection at %1; the message was not sent.")
                               .arg(QLatin1String(step)));
    case Dialogue::Silence::None:
        break;
    }
    return fail(error, text);
}

} // namespace

SmtpClient::SmtpClient(const SmtpConfig& config) : config_(config) {}

QByteArray SmtpClient::buildMessage(const SmtpConfig& config, const QString& to, const QString& subject,
                                    const QString& htmlBody)
{
    MimeMessage::Envelope envelope;
    envelope.fromName = config.fromName;
    envelope.fromAddress = config.fromAddress;
    envelope.to = to;
    envelope.subject = subject;
    envelope.date = QDateTime::currentDateTime();
    envelope.token = MimeMessage::newToken();
    const QByteArray message = MimeMessage::build(envelope, htmlBody);

    // Every line already ends CRLF; a line that starts with "." is stuffed.
    QByteArray out;
    out.reserve(message.size() + 8);
    for (qsizetype at = 0; at < message.size();) {
        qsizetype end = message.indexOf("\r\n", at);
        end = end < 0 ? message.size() : end + 2;
        if (message.at(at) == '.')
            out += '.';
        out.append(message.constData() + at, end - at);
        at = end;
    }
    out += ".\r\n";
    return out;
}

bool SmtpClient::send(const QString& to, const QString& subject, const QString& htmlBody, QString* error)
{
    if (config_.host.isEmpty() || config_.fromAddress.isEmpty())
        return fail(error, QStringLiteral("SMTP is not configured. Set the mail server in Settings."));
    if (to.trimmed().isEmpty())
        return fail(error, QStringLiteral("No recipient email address."));
    // A line break in any of these would let the text write its own
    // commands or headers.
    if (hasLineBreak(to) || hasLineBreak(subject) || hasLineBreak(config_.fromAddress)
        || hasLineBreak(config_.fromName))
        return fail(error, QStringLiteral("The e-mail address, sender name or subject contains a line break."));

    // AUTH LOGIN only encodes the password; on a plain connection anyone on
    // the network could read it.
    if (!config_.username.isEmpty() && config_.security != 1 && config_.security != 2)
        return fail(error, QStringLiteral("The mail server login is only sent over a secured connection. Choose "
                                          "STARTTLS or SSL/TLS in Settings."));

    // One deadline for the whole send, however the server spreads its replies.
    const QDeadlineTimer deadline(sendDeadlineMs_);
    QSslSocket socket;
    Dialogue smtp(socket, deadline);
    const quint16 port = static_cast<quint16>(config_.port);
    if (config_.security == 2) {
        socket.connectToHostEncrypted(config_.host, port);
        if (!socket.waitForEncrypted(smtp.waitMs()))
            return fail(error, QStringLiteral("TLS connection failed: ") + socket.errorString());
    } else {
        socket.connectToHost(config_.host, port);
        if (!socket.waitForConnected(smtp.waitMs()))
            return fail(error, QStringLiteral("Could not connect to %1: %2").arg(config_.host, socket.errorString()));
    }

    if (smtp.readReply() != 220)
        return fail(error, QStringLiteral("SMTP server did not greet the connection."));
    if (!smtp.command("EHLO quorvanepos", 250))
        return failStep(error, smtp, "EHLO", QStringLiteral("EHLO was rejected by the server."));

    if (config_.security == 1) {
        if (!smtp.command("STARTTLS", 220))
            return failStep(error, smtp, "STARTTLS", QStringLiteral("Server did not accept STARTTLS."));
        // Anything the server sent before the handshake came in the clear
        // and must not be taken for a reply on the secured connection.
        socket.readAll();
        socket.startClientEncryption();
        if (!socket.waitForEncrypted(smtp.waitMs()))
            return fail(error, QStringLiteral("STARTTLS handshake failed: ") + socket.errorString());
        if (!smtp.command("EHLO quorvanepos", 250))
            return failStep(error, smtp, "EHLO", QStringLiteral("EHLO after STARTTLS was rejected."));
    }

    if (!config_.username.isEmpty()) {
        if (!socket.isEncrypted())
            return fail(error, QStringLiteral("The mail server login is only sent over a secured connection."));
        if (!smtp.command("AUTH LOGIN", 334))
            return failStep(error, smtp, "AUTH LOGIN", QStringLiteral("Server did not accept AUTH LOGIN."));
        if (!smtp.command(config_.username.toUtf8().toBase64(), 334))
            return failStep(error, smtp, "the username", QStringLiteral("SMTP username was rejected."));
        if (!smtp.command(config_.password.toUtf8().toBase64(), 235))
            return failStep(error, smtp, "the password", QStringLiteral("Authentication failed — check the username/password "
                                              "(many providers require an app password)."));
    }

    if (!smtp.command("MAIL FROM:<" + config_.fromAddress.toUtf8() + ">", 250))
        return failStep(error, smtp, "MAIL FROM", QStringLiteral("Server rejected the sender address."));
    if (!smtp.command("RCPT TO:<" + to.trimmed().toUtf8() + ">", 250))
        return failStep(error, smtp, "RCPT TO", QStringLiteral("Server rejected the recipient address."));
    if (!smtp.command("DATA", 354))
        return failStep(error, smtp, "DATA", QStringLiteral("Server did not accept the DATA command."));
    // Without its end marker the server drops what it got of the message.
    if (!smtp.writeAll(buildMessage(config_, to, subject, htmlBody)))
        return failStep(error, smtp, "the message", QStringLiteral("The server rejected the message body."));
    const int accepted = smtp.readReply();
    // The server has the whole message; without its answer nobody knows
    // whether it will deliver it.
    if (accepted == kNoReply)
        return fail(error, QStringLiteral("The mail server did not confirm the message in time; it may still be "
                                          "delivered."));
    if (accepted != 250)
        return fail(error, QStringLiteral("The server rejected the message body."));

    smtp.command("QUIT", 221); // the outcome does not matter any more
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(smtp.waitMs());
    return true;
}
