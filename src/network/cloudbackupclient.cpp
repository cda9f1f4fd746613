/*
 * Sends one file to the vendor service in a single POST and reports the result through
 * uploadFinished. The key, the address and the file are checked first, and a failure there is
 * signalled before any request exists. After that the work belongs to the reply: it owns the open
 * file, and its finished handler turns the transport error, the HTTP status and the JSON body, in
 * that order, into one result.
 */
#include "network/cloudbackupclient.h"

#include "access/vendorservice.h"
#include "network/requestdeadline.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int kMaxPeerText = 500;

} // namespace

CloudBackupClient::CloudBackupClient(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

// Each call has its own file and reply, so two uploads can overlap; uploadFinished does not say
// which of them ended.
void CloudBackupClient::uploadNow(const QString& path)
{
    if (VendorService::accessKey().isEmpty()) {
        emit uploadFinished(false, QStringLiteral("no access key for the vendor service on this till"));
        return;
    }
    // Only an https vendor address (or a loopback test server) is used.
    const QUrl url = VendorService::endpoint(QStringLiteral("/backup/upload"));
    if (!url.isValid()) {
        emit uploadFinished(false, QStringLiteral("no usable vendor service address"));
        return;
    }
    auto* file = new QFile(path, this);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        emit uploadFinished(false, QStringLiteral("local backup file not readable"));
        return;
    }
    if (file->size() == 0) {
        delete file;
        emit uploadFinished(false, QStringLiteral("local backup file is empty"));
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    VendorService::addServiceHeaders(request);
    request.setTransferTimeout(kTimeoutMs);
    // The access key goes to the vendor's address and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->post(request, file);
    // A large file may take long to send; the deadline is for the answer.
    RequestDeadline::armAfterUpload(reply);
    file->setParent(reply); // lives as long as the upload reads it
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports HTTP 4xx and 5xx as errors too, so they end here. The range check below is
        // left with answers such as a 302, which is no error under the manual redirect policy.
        if (reply->error() != QNetworkReply::NoError) {
            emit uploadFinished(false, reply->errorString().left(kMaxPeerText));
            return;
        }
        if (status < 200 || status > 299) {
            emit uploadFinished(false, QStringLiteral("vendor service answered HTTP %1").arg(status));
            return;
        }
        // A 2xx status alone is not success. A body that is not JSON, such as a login page, parses
        // to an empty object, so "ok" reads as false.
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        if (o.value(QStringLiteral("ok")).toBool()) {
            emit uploadFinished(true, QString());
            return;
        }
        emit uploadFinished(false, o.value(QStringLiteral("error")).toString().left(kMaxPeerText));
    });
}
