/*
 * Sends one HTTP request per call and hands the outcome to the caller's callback. post() and get()
 * both go through send(), which checks the key and the address, starts the request and passes the
 * reply to watch(), where the callback runs once the reply has finished. A missing key or a
 * refused address is answered inside the call itself, before post() or get() returns, so a caller
 * must be ready for its callback to run at once as well as later.
 */
#include "etims/digitaxtransport.h"

#include "network/requestdeadline.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

const QString DigitaxHttpTransport::kDefaultBaseUrl = QStringLiteral("https://api.digitax.tech/ke/v2");

DigitaxHttpTransport::DigitaxHttpTransport(QObject* parent)
    : QObject(parent)
    , m_deadlineMs(RequestDeadline::kDefaultMs)
{
    // Redirects stay on the same scheme, host and port, so the key header
    // is never handed to another server.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

bool DigitaxHttpTransport::isAllowedRoot(const QUrl& root)
{
    if (!root.isValid() || root.host().isEmpty())
        return false;
    if (root.scheme() == QLatin1String("https"))
        return true;
    if (root.scheme() != QLatin1String("http"))
        return false;
    const QString host = root.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl DigitaxHttpTransport::urlFor(const QString& baseUrl, const QString& path)
{
    QString root = baseUrl;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QUrl url(root + path, QUrl::TolerantMode);
    return isAllowedRoot(url) ? url : QUrl();
}

QNetworkRequest DigitaxHttpTransport::makeRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-API-Key", m_apiKey.trimmed().toUtf8());
    request.setTransferTimeout(m_timeLimitMs);
    return request;
}

void DigitaxHttpTransport::post(const QString& path, const QByteArray& body, Done done)
{
    send(path, &body, std::move(done));
}

void DigitaxHttpTransport::get(const QString& path, Done done)
{
    send(path, nullptr, std::move(done));
}

void DigitaxHttpTransport::send(const QString& path, const QByteArray* body, Done done)
{
    // Without a key nothing is sent: the answer is the refusal DigiTax
    // would give, at once.
    if (m_apiKey.trimmed().isEmpty()) {
        done(Reply{401, {}});
        return;
    }
    const QUrl url = urlFor(m_baseUrl, path);
    if (!url.isValid()) {
        qWarning() << "[DigitaxHttpTransport] the API address is not an https address; nothing sent";
        done(Reply{0, {}});
        return;
    }
    const QNetworkRequest request = makeRequest(url);
    // The pointer, not the content, chooses the method: an empty body is still a POST.
    QNetworkReply* reply = body ? m_network.post(request, *body) : m_network.get(request);
    RequestDeadline::arm(reply, m_deadlineMs);
    // Shared because both handlers run after send() has returned. A GET has no body to wait for
    // and starts as true.
    auto sent = std::make_shared<bool>(body == nullptr);
    connect(reply, &QNetworkReply::uploadProgress, this, [sent](qint64 done, qint64 total) {
        // The test on total keeps a report of 0 of 0 bytes from counting as a body sent.
        if (total > 0 && done == total)
            *sent = true;
    });
    watch(reply, std::move(done), sent);
}

void DigitaxHttpTransport::watch(QNetworkReply* reply, Done done, std::shared_ptr<bool> sent)
{
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done), sent] {
        // A reply cut off (time limit, deadline, dropped connection) is no
        // reply, even when its status line had arrived.
        const int status = RequestDeadline::answered(reply)
            ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
            : 0;
        const QByteArray body = reply->readAll();
        // Deletion waits for the event loop, so the reply can still be asked about its deadline
        // below.
        reply->deleteLater();
        done(Reply{status, body, RequestDeadline::passed(reply), *sent});
    });
}
