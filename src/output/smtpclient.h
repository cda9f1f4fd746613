#pragma once

#include <QString>

// The shop's outgoing mail server.
struct SmtpConfig
{
    QString host;
    int port = 587;
    int security = 1; // 0 none, 1 STARTTLS, 2 SSL/TLS from the first byte
    QString username; // empty: no login
    QString password;
    QString fromAddress;
    QString fromName;
};

// One-shot blocking SMTP sender: one HTML message (a MIME message, see
// MimeMessage) per object and connection, AUTH LOGIN only. Every socket
// wait is bounded by 15 s and the whole send by one deadline (60 s), so a
// server that answers slowly, or sends a byte now and then, never holds it
// longer. Certificates are checked as the platform checks them; no error
// is ever ignored.
class SmtpClient
{
public:
    explicit SmtpClient(const SmtpConfig& config);

    // True when the server accepted the message; otherwise error (when not
    // null) receives the sentence of the step that failed.
    bool send(const QString& to, const QString& subject, const QString& htmlBody, QString* error);

    static constexpr int kSendDeadlineMs = 60000;
    // How long one send may take in all, from the connection to QUIT.
    void setSendDeadline(int milliseconds) { sendDeadlineMs_ = milliseconds; }

    // The message as it goes after DATA, end marker included.
    static QByteArray buildMessage(const SmtpConfig& config, const QString& to, const QString& subject,
                                   const QString& htmlBody);

private:
    SmtpConfig config_;
    int sendDeadlineMs_ = kSendDeadlineMs;
};
