/*
 * Runs one M-Pesa prompt at a time as a small state machine driven by network replies and a timer.
 * requestPayment posts the prompt, onStkReply stores the checkout id and starts the timer, and
 * each tick asks for the status until onStatusReply or the poll limit ends the wait. Every reply
 * carries the number of its prompt, and handlers drop replies that are not current. The active
 * flag is cleared before an ending signal goes out, so a slot may start the next prompt at once.
 */
#include "messaging/mpesaclient.h"

#include "access/vendorservice.h"
#include "network/requestdeadline.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace {

constexpr const char* kPromptNumberProperty = "mpesaPromptNumber";

// Anything but a JSON object, such as an HTML error page, gives an empty object. The read uses up
// the reply's body, so call this once per reply.
QJsonObject replyObject(QNetworkReply* reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// A field that is missing or not a string gives the fallback.
QString textField(const QJsonObject& object, const char* key, const QString& fallback = QString())
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

MpesaClient::MpesaClient(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_pollTimer(new QTimer(this))
{
    // The requests carry the till's access key: a redirect may lead only
    // back to the relay's own scheme, host and port.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_pollTimer->setInterval(kDefaultPollIntervalMs);
    m_pollTimer->setSingleShot(false);
    connect(m_pollTimer, &QTimer::timeout, this, &MpesaClient::poll);
}

// The wait is counted in ticks, not in time, so a shorter spacing also shortens the whole wait.
// maxWaitSeconds() keeps reporting the default spacing.
void MpesaClient::setPollInterval(int milliseconds)
{
    m_pollTimer->setInterval(milliseconds);
}

void MpesaClient::applyAuth(QNetworkRequest& request)
{
    VendorService::addServiceHeaders(request);
}

// The detail is used only for "paystack_error". An unknown code is shown as it came, and an empty
// one gives the general text.
QString MpesaClient::refusalText(const QString& errorCode, const QString& detail)
{
    if (errorCode == QLatin1String("paystack_error"))
        return detail.isEmpty() ? QStringLiteral("Paystack rejected the request.") : QStringLiteral("Paystack: ") + detail;
    if (errorCode == QLatin1String("no_email"))
        return QStringLiteral(
            "Paystack needs an email address. Set a fallback email in Settings > Preferences > Payments.");
    if (errorCode == QLatin1String("unauthorized"))
        return QStringLiteral("The M-Pesa relay did not accept this till: its device or access key is not "
                              "authorised for the vendor service.");
    if (errorCode == QLatin1String("mpesa_not_configured"))
        return QStringLiteral("M-Pesa isn't set up for this shop yet. Open Settings > Preferences > Payments.");
    if (errorCode == QLatin1String("credentials_unreadable"))
        return QStringLiteral(
            "The stored M-Pesa details couldn't be read. Re-enter them in Settings > Preferences > Payments.");
    if (errorCode == QLatin1String("daraja_auth_failed"))
        return QStringLiteral("Couldn't reach M-Pesa (Daraja authentication failed).");
    if (errorCode == QLatin1String("bad_request"))
        return QStringLiteral("Invalid phone number or amount.");
    if (!errorCode.isEmpty())
        return errorCode;
    return QStringLiteral("M-Pesa request failed.");
}

// Takes the last 8 characters, so "ws_CO_12345678" gives "STK-12345678"; a shorter id is used
// whole.
QString MpesaClient::fallbackReceipt(const QString& checkoutId)
{
    return QStringLiteral("STK-") + checkoutId.right(8);
}

// The two early refusals emit paymentFailed before this method returns and leave the client
// inactive. Callers must therefore set their own waiting state before calling.
void MpesaClient::requestPayment(const QString& phone, Money amount, const QString& accountRef)
{
    if (m_active)
        return;
    // The amount is in cents and the prompt takes whole shillings: 149 gives 1, 150 gives 2, 50
    // still gives 1, and 49 gives 0 and is refused.
    const double whole = std::round(static_cast<double>(amount) / 100.0); // halves away from zero
    if (whole < 1.0) {
        emit paymentFailed(QStringLiteral("Amount must be at least KSh 1."));
        return;
    }
    const QUrl url = VendorService::endpoint(QStringLiteral("/pos/mpesa/stkpush"));
    if (!url.isValid()) {
        qWarning() << "[MpesaClient] no vendor service address is configured";
        emit paymentFailed(QStringLiteral("M-Pesa prompts are not available: this installation has no "
                                          "vendor service address."));
        return;
    }

    m_active = true;
    m_pollCount = 0;
    m_checkoutId.clear();
    // After a cancel and a new request the client is active again, so only this number tells an
    // old reply from a new one. It is raised before tag() copies it to the reply.
    ++m_promptNumber;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_requestTimeoutMs);
    applyAuth(request);
    const QJsonObject body{{QStringLiteral("phone"), phone},
                           {QStringLiteral("amount"), static_cast<qint64>(whole)},
                           {QStringLiteral("accountRef"), accountRef}};

    emit statusChanged(QStringLiteral("Sending M-Pesa prompt to %1…").arg(phone));
    QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    RequestDeadline::arm(reply, m_deadlineMs);
    tag(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStkReply(reply); });
}

QString MpesaClient::promptTimedOutText()
{
    return QStringLiteral("The M-Pesa service did not answer the prompt request in time. Try again, or type the "
                          "code from the customer's M-Pesa SMS.");
}

void MpesaClient::cancel()
{
    m_pollTimer->stop();
    m_active = false;
    m_checkoutId.clear();
}

void MpesaClient::tag(QNetworkReply* reply) const
{
    reply->setProperty(kPromptNumberProperty, QVariant::fromValue(m_promptNumber));
}

// An untagged reply reads as 0, which never matches, because the number is at least 1 once a
// request has gone out.
bool MpesaClient::isCurrent(QNetworkReply* reply) const
{
    return m_active && reply->property(kPromptNumberProperty).toULongLong() == m_promptNumber;
}

void MpesaClient::finish()
{
    m_pollTimer->stop();
    m_active = false;
}

// The state is reset first, since a slot on paymentFailed may call requestPayment, which does
// nothing while the client is active.
void MpesaClient::fail(const QString& reason)
{
    finish();
    emit paymentFailed(reason);
}

void MpesaClient::onStkReply(QNetworkReply* reply)
{
    // Scheduled before the checks so that ignored replies are freed too; the object stays valid
    // until control returns to the event loop.
    reply->deleteLater();
    if (!isCurrent(reply))
        return;
    // The request's time limit or deadline ran out (nothing else cancels
    // it).
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        fail(promptTimedOutText());
        return;
    }
    const QJsonObject object = replyObject(reply);
    // An HTTP refusal also sets error(), but its JSON body names the cause. Only an error without
    // such a body counts as not reaching the server.
    if (reply->error() != QNetworkReply::NoError && object.isEmpty()) {
        fail(QStringLiteral("Couldn't reach the server: ") + reply->errorString());
        return;
    }
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool successful = http >= 200 && http <= 299;
    // Both are needed: a 200 with "ok" false is still a refusal and goes on to refusalText.
    if (successful && object.value(QLatin1String("ok")).toBool(false)) {
        const QString checkoutId = textField(object, "checkoutId");
        if (checkoutId.isEmpty()) {
            fail(QStringLiteral("M-Pesa did not return a request id."));
            return;
        }
        m_checkoutId = checkoutId;
        emit promptSent(textField(object, "customerMessage",
                                  QStringLiteral("Prompt sent — ask the customer to enter their M-Pesa PIN.")));
        emit statusChanged(QStringLiteral("Waiting for the customer to authorize on their phone…"));
        m_pollTimer->start();
        return;
    }
    fail(refusalText(textField(object, "error"), textField(object, "detail")));
}

void MpesaClient::poll()
{
    // Covers a slot that cancels during promptSent or statusChanged: onStkReply still starts the
    // timer afterwards, and the first tick stops it here.
    if (!m_active || m_checkoutId.isEmpty()) {
        m_pollTimer->stop();
        return;
    }
    // Ticks 1 to 45 each send a poll and the 46th fails, about 138 s after the start at 3 s
    // spacing. The last poll thus has one interval to be answered.
    if (++m_pollCount > kMaxPolls) {
        fail(QStringLiteral(
            "Timed out waiting for M-Pesa confirmation. If the customer was charged, enter the code manually."));
        return;
    }
    QUrl url = VendorService::endpoint(QStringLiteral("/pos/mpesa/status"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("checkout_id"), m_checkoutId);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_requestTimeoutMs);
    applyAuth(request);
    // A tick does not wait for the previous answer, so several polls can be in flight. The first
    // deciding answer ends the prompt and isCurrent drops the rest.
    QNetworkReply* reply = m_network->get(request);
    RequestDeadline::arm(reply, m_deadlineMs);
    tag(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStatusReply(reply); });
}

void MpesaClient::onStatusReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (!isCurrent(reply))
        return;
    // Only a successful reply is an outcome; an error page that happens to
    // say "success" decides nothing and the next tick asks again.
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || http < 200 || http > 299)
        return;
    const QJsonObject object = replyObject(reply);
    const QString status = textField(object, "status");
    if (status == QLatin1String("success")) {
        QString code = textField(object, "receipt");
        if (code.isEmpty())
            code = fallbackReceipt(m_checkoutId);
        finish();
        emit paymentConfirmed(code);
    } else if (status == QLatin1String("failed")) {
        fail(textField(object, "resultDesc", QStringLiteral("The customer did not complete the payment.")));
    }
    // Anything else, a failed poll included, waits for the next tick.
}
