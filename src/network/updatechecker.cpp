/*
 * Asks the vendor's server for the latest version and emits updateAvailable() when it is newer
 * than this one. checkNow() sends the request and handles the answer in a lambda, using isNewer()
 * to compare and safeLink() to filter the link. Failures end silently, without a signal.
 */
#include "network/updatechecker.h"

#include "access/vendorservice.h"
#include "network/requestdeadline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#include <appmodel.h>
#endif

namespace {

constexpr int kMaxNotes = 500;

bool platformPackageIdentity()
{
#ifdef Q_OS_WIN
    // With no buffer the call only tells whether a package exists: a packaged process gets a
    // "buffer too small" error, which also counts as packaged.
    UINT32 length = 0;
    const LONG rc = GetCurrentPackageFullName(&length, nullptr);
    // Only "no package" lets the check go on; any other answer is packaged
    // or unknown, and the check stays silent.
    return rc != APPMODEL_ERROR_NO_PACKAGE;
#else
    return false;
#endif
}

// Missing, non-numeric and out-of-range parts count as 0, so "1.2" equals "1.2.0".
qint64 partValue(const QStringList& parts, qsizetype i)
{
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const qint64 v = parts.at(i).toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return 0;
    return v;
}

} // namespace

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent)
    , hasPackageIdentity(platformPackageIdentity)
    , m_network(new QNetworkAccessManager(this))
{
}

// Parts compare as numbers from the left, and the first difference decides: "1.10" is newer than
// "1.9". "1.3-beta" is not newer than "1.2", since "3-beta" counts as 0.
bool UpdateChecker::isNewer(const QString& candidate, const QString& current)
{
    const QStringList a = candidate.split(QLatin1Char('.'));
    const QStringList b = current.split(QLatin1Char('.'));
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = partValue(a, i);
        const qint64 y = partValue(b, i);
        if (x != y)
            return x > y;
    }
    return false;
}

// Gives the link back only for https on the vendor's own host and without user info; otherwise the
// result is empty, and the update is still announced.
QString UpdateChecker::safeLink(const QString& url)
{
    const QUrl link(url, QUrl::StrictMode);
    const QUrl vendor(VendorService::serverBaseUrl());
    if (!link.isValid() || link.scheme() != QLatin1String("https") || vendor.host().isEmpty()
        || link.host().compare(vendor.host(), Qt::CaseInsensitive) != 0 || !link.userInfo().isEmpty())
        return {};
    return link.toString();
}

void UpdateChecker::checkNow()
{
    if (hasPackageIdentity && hasPackageIdentity())
        return;
    const QUrl url = VendorService::endpoint(QStringLiteral("/version"));
    if (!url.isValid())
        return;
    QNetworkRequest request(url);
    // This limit counts time without any bytes moving, so it does not cap the total duration by
    // itself.
    request.setTransferTimeout(kTimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    RequestDeadline::arm(reply);
    // `this` as context drops the connection if the checker is destroyed first.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        const QString latest = o.value(QStringLiteral("latest")).toString().left(64);
        if (latest.isEmpty() || !isNewer(latest, QString::fromLatin1(kCurrentVersion)))
            return;
        emit updateAvailable(latest, safeLink(o.value(QStringLiteral("url")).toString()),
                             o.value(QStringLiteral("notes")).toString().left(kMaxNotes));
    });
}
