#pragma once

#include "data/money.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// Sends an M-Pesa STK prompt through the vendor service's relay and polls
// the relay until the customer has paid, refused, or the wait ran out.
// Exactly one of paymentConfirmed / paymentFailed ends each accepted
// request unless cancel() comes first.
class MpesaClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultPollIntervalMs = 3000;
    static constexpr int kMaxPolls = 45;

    explicit MpesaClient(QObject* parent = nullptr);

    // Does nothing while a prompt is pending.
    void requestPayment(const QString& phone, Money amount, const QString& accountRef);
    // Forgets the pending prompt; replies still in flight are then ignored.
    void cancel();
    bool isActive() const { return m_active; }

    // The longest wait for a confirmation: 45 polls of 3 s.
    static int maxWaitSeconds() { return kMaxPolls * kDefaultPollIntervalMs / 1000; }

    // "X-Device-Id" and the till's access key for the vendor service.
    static void applyAuth(QNetworkRequest& request);

    // The spacing of the status polls (3000 ms unless changed).
    void setPollInterval(int milliseconds);
    // The time limit of each request to the service (15 s unless changed).
    static constexpr int kRequestTimeoutMs = 15000;
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    // The overall deadline of each request, besides the time limit above
    // (which only counts time without data); 60 s unless changed.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // The cashier's text when the prompt request ran out of time.
    static QString promptTimedOutText();

    // The cashier's text for a refused prompt's "error" code.
    static QString refusalText(const QString& errorCode, const QString& detail);
    // The code recorded when the relay confirms without an M-Pesa receipt.
    static QString fallbackReceipt(const QString& checkoutId);

signals:
    void promptSent(QString customerMessage);
    void statusChanged(QString message);
    void paymentConfirmed(QString mpesaReceipt);
    void paymentFailed(QString reason);

private slots:
    void onStkReply(QNetworkReply* reply);
    void poll();
    void onStatusReply(QNetworkReply* reply);

private:
    // A reply belongs to the current prompt only when it carries its number,
    // so a late answer to a cancelled prompt never ends a newer one.
    bool isCurrent(QNetworkReply* reply) const;
    void tag(QNetworkReply* reply) const;
    void finish();
    void fail(const QString& reason);

    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_pollTimer = nullptr;
    QString m_checkoutId;
    int m_pollCount = 0;
    bool m_active = false;
    quint64 m_promptNumber = 0;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    int m_deadlineMs = 60000;
};
