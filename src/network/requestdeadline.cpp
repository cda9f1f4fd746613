#include "network/requestdeadline.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {
constexpr char kPassedProperty[] = "quorvaneDeadlinePassed";
}

namespace RequestDeadline {

void arm(QNetworkReply* reply, int milliseconds)
{
    if (!reply)
        return;
    // The reply is the timer's context: a reply deleted first takes the
    // timer with it.
    QTimer::singleShot(milliseconds, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kPassedProperty, true);
        reply->abort();
    });
}

void armAfterUpload(QNetworkReply* reply, int milliseconds)
{
    if (!reply)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                                   [reply, milliseconds, connection](qint64 sent, qint64 total) {
                                       if (total <= 0 || sent < total)
                                           return;
                                       QObject::disconnect(*connection);
                                       arm(reply, milliseconds);
                                   });
}

bool passed(const QNetworkReply* reply)
{
    return reply && reply->property(kPassedProperty).toBool();
}

bool answered(const QNetworkReply* reply)
{
    if (!reply || passed(reply))
        return false;
    // Codes below the content range are failures of the connection itself
    // (refused, closed, timed out, cancelled, TLS, proxy); the others are
    // HTTP error statuses, which came with their body.
    const auto error = int(reply->error());
    if (error == QNetworkReply::NoError)
        return true;
    return error >= QNetworkReply::ContentAccessDenied
           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace RequestDeadline
