/*
 * Turns an envelope and an HTML body into the complete bytes of one mail message. build() drives
 * the rest: it derives the sender's domain first, because the Message-ID and the picture ids both
 * end in it, then moves embedded pictures out of the HTML and writes headers and body in order.
 * The envelope's token must be filled before build(), since it ties the ids and the boundary to
 * this one message. Nothing but the compiled patterns is kept between calls.
 */
#include "output/mimemessage.h"

#include <QRegularExpression>
#include <QUuid>

namespace MimeMessage {

namespace {

constexpr qsizetype kBase64LineLength = 76;
// 39 bytes give 52 base64 characters: with "=?UTF-8?B?" and "?=" an
// encoded word is 64 characters, so even after "Subject: " the line stays
// within the 78 a mail line should keep to.
constexpr qsizetype kEncodedWordBytes = 39;

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QByteArray encodedWord(const QByteArray& utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

} // namespace

QByteArray headerText(const QString& text)
{
    // An empty text passes this test and comes back empty, so no encoded word without content is
    // written.
    if (isPlainAscii(text))
        return text.toLatin1();
    // Words are cut between characters, never inside one.
    QByteArray out;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, because half a pair has no UTF-8 form of its
        // own. The loop's own increment covers the first unit, so only the extra one is added to i
        // below.
        qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, units).toUtf8();
        i += units - 1;
        // The word is closed before the character that would overflow it. With two-byte letters,
        // 19 fill 38 bytes and the twentieth would make 40, so it opens the next word.
        if (chunk.size() + character.size() > kEncodedWordBytes) {
            // Mail readers drop the white space between neighbouring encoded words, so the fold
            // adds no blank to the shown text.
            out += (out.isEmpty() ? "" : "\r\n ") + encodedWord(chunk);
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty())
        out += (out.isEmpty() ? "" : "\r\n ") + encodedWord(chunk);
    return out;
}

QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray angle = "<" + address.toUtf8() + ">";
    if (name.trimmed().isEmpty())
        return angle;
    // An encoded word is not decoded inside quotes, so this form stands bare before the address.
    if (!isPlainAscii(name))
        return headerText(name) + " " + angle;
    QString quoted = name;
    // Backslashes are doubled first; in the other order the ones added before quotes would be
    // doubled too. The name a"b becomes a\"b.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return "\"" + quoted.toLatin1() + "\" " + angle;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    // 76 is a multiple of 4, so no line splits a base64 group. 100 bytes give 136 characters,
    // written as lines of 76 and 60; empty data gives no line.
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
        out += encoded.mid(at, kBase64LineLength) + "\r\n";
    return out;
}

QByteArray domainOf(const QString& address)
{
    static const QRegularExpression plainDomain(QStringLiteral("^[A-Za-z0-9.-]+$"));
    // Without an "@" the index is -1 and the whole text would pass as a domain, hence the separate
    // check for the sign below.
    const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).trimmed();
    if (address.contains(QLatin1Char('@')) && plainDomain.match(domain).hasMatch())
        return domain.toLatin1();
    return "quorvanepos.local";
}

QByteArray newToken()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLatin1();
}

Html inlineDataImages(const QString& html, const QByteArray& token, const QByteArray& domain)
{
    // Matches double-quoted sources only; an image written any other way stays in the HTML as it
    // is.
    static const QRegularExpression dataImage(
        QStringLiteral("src=\"data:(image/[A-Za-z0-9.+-]+);base64,([A-Za-z0-9+/=]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    Html result;
    qsizetype copied = 0;
    auto matches = dataImage.globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        InlinePart part;
        // Numbered from the parts gathered so far, so ids run img1, img2 and so on, and a picture
        // used twice becomes two parts.
        part.contentId = "img" + QByteArray::number(result.parts.size() + 1) + "." + token + "@" + domain;
        part.mimeType = m.captured(1).toLatin1().toLower();
        part.data = QByteArray::fromBase64(m.captured(2).toLatin1());
        // Copies the HTML between the previous match and this one; copied then moves past the
        // replaced attribute, and the tail follows after the loop.
        result.html += QStringView(html).mid(copied, m.capturedStart() - copied);
        result.html += QStringLiteral("src=\"cid:") + QString::fromLatin1(part.contentId) + QLatin1Char('"');
        copied = m.capturedEnd();
        result.parts.append(part);
    }
    result.html += QStringView(html).mid(copied);
    return result;
}

QByteArray build(const Envelope& envelope, const QString& htmlBody)
{
    const QByteArray domain = domainOf(envelope.fromAddress);
    const Html body = inlineDataImages(htmlBody, envelope.token, domain);

    QByteArray out;
    out += "From: " + mailbox(envelope.fromName, envelope.fromAddress) + "\r\n";
    out += "To: <" + envelope.to.trimmed().toUtf8() + ">\r\n";
    out += "Subject: " + headerText(envelope.subject) + "\r\n";
    out += "Date: " + envelope.date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + envelope.token + "@" + domain + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    // Ends with the blank line that closes a header block. It serves as the end of the message
    // headers for a plain HTML mail and as the header of the first part otherwise.
    const QByteArray htmlHeaders = "Content-Type: text/html; charset=UTF-8\r\n"
                                   "Content-Transfer-Encoding: base64\r\n\r\n";
    if (body.parts.isEmpty()) {
        out += htmlHeaders + base64Lines(body.html.toUtf8());
        return out;
    }
    // Base64 has no "_" or "-", so this boundary cannot turn up inside an encoded body.
    const QByteArray boundary = "=_quorvane_" + envelope.token;
    out += "Content-Type: multipart/related; type=\"text/html\";\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + htmlHeaders + base64Lines(body.html.toUtf8());
    for (const InlinePart& part : body.parts) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + part.mimeType + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-ID: <" + part.contentId + ">\r\n";
        out += "Content-Disposition: inline\r\n\r\n";
        out += base64Lines(part.data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace MimeMessage
