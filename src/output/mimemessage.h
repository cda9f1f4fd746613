#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One e-mail as mail servers and mail readers expect it: 7-bit headers
// (non-ASCII texts as RFC 2047 encoded words), Date and Message-ID, the
// HTML body in base64 lines of 76 characters, and the pictures the HTML
// carried as data URIs moved into inline parts of a multipart/related
// message that the HTML names by "cid:".
namespace MimeMessage {

struct InlinePart
{
    QByteArray contentId; // without the angle brackets
    QByteArray mimeType;
    QByteArray data;
};

struct Html
{
    QString html;
    QList<InlinePart> parts;
};

struct Envelope
{
    QString fromName;    // display name; empty for the bare address
    QString fromAddress;
    QString to;
    QString subject;
    QDateTime date;
    QByteArray token;    // unique per message: Message-ID, boundary and content ids
};

// Every "data:<type>;base64,..." image source of the HTML becomes
// "cid:<id>" with the decoded picture as an inline part.
Html inlineDataImages(const QString& html, const QByteArray& token, const QByteArray& domain);

// The header text as it may stand in a header: itself when it is printable
// ASCII, otherwise encoded words of at most 75 characters, folded onto
// continuation lines.
QByteArray headerText(const QString& text);

// The From header's value: the display name (quoted, or encoded) and the
// address in angle brackets.
QByteArray mailbox(const QString& name, const QString& address);

// Base64 of the data in lines of at most 76 characters, each ending CRLF.
QByteArray base64Lines(const QByteArray& data);

// The domain of the sender's address, for message and content ids.
QByteArray domainOf(const QString& address);

// A fresh token for one message.
QByteArray newToken();

// The whole message, every line ending CRLF, without SMTP's dot-stuffing.
QByteArray build(const Envelope& envelope, const QString& htmlBody);

} // namespace MimeMessage
