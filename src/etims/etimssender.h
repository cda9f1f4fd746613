#pragma once

#include "etims/digitaxtransport.h"
#include "etims/etimsqueue.h"
#include "data/workclaim.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// Moves the filing queue to DigiTax in the background: each tick takes the
// sender's claim beside the database (two copies of the program on one file
// never send one row twice; the claim ends with its request or its
// process), takes the oldest due row, posts or polls it, and writes the
// interpreted reply back. At most one request is in flight; a refused key
// stops all sending until unblock().
class EtimsSender : public QObject
{
    Q_OBJECT

public:
    EtimsSender(EtimsQueue* queue, IDigitaxTransport* transport, QObject* parent = nullptr);

    void start(int intervalMs);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    void unblock() { m_blocked = false; }
    bool isBlocked() const { return m_blocked; }
    bool isInFlight() const { return m_inFlight; }
    // The last request was given up at its deadline: the filing server
    // takes requests but does not answer them. Cleared by the next answer.
    bool isServerSilent() const { return m_serverSilent; }
    // Why the sender's claim beside the database could not be taken at its
    // last tick (naming the lock file), other than another copy holding it;
    // empty while it can be taken. Nothing is sent while it is set.
    QString claimError() const { return m_claimError; }
    QString claimPath() const { return m_claim ? m_claim->lockPath() : QString(); }

    // While set and answering false, a tick sends nothing.
    void setCanSend(std::function<bool()> canSend) { m_canSend = std::move(canSend); }
    // Builds the body of a row queued without one (with the row's number);
    // an empty result refuses the row with *error.
    using BodyBuilder = std::function<QByteArray(const EtimsQueueRow& row, QString* error)>;
    void setBodyBuilder(BodyBuilder builder) { m_buildBody = std::move(builder); }

    // How long a row claimed in the queue alone stays hidden from other
    // senders (the sender itself claims beside the database, so a row it
    // claims is due again at once when it stops).
    static constexpr int kClaimSeconds = 120;
    // The present moment for due times and updates (UTC by default).
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return m_clock(); }

    // The API path of a row; a DigiTax id goes in as one encoded segment.
    static QString pathFor(const EtimsQueueRow& row);

public slots:
    void tick();

signals:
    void queueChanged();
    void blocked(const QString& message);
    void receiptReady(int saleId, const QString& kind);
    void attentionNeeded(int saleId, const QString& kind, const QString& message);

private:
    // One due row, posted or polled; m_inFlight tells whether a request
    // went out.
    void sendDue();
    void handle(const EtimsQueueRow& row, const IDigitaxTransport::Reply& reply);
    void report(const EtimsQueueRow& row, const Digitax::Result& result);

    EtimsQueue* m_queue = nullptr;
    IDigitaxTransport* m_transport = nullptr;
    QTimer m_timer;
    bool m_inFlight = false;
    bool m_blocked = false;
    bool m_serverSilent = false;
    QString m_claimError;
    std::function<bool()> m_canSend;
    BodyBuilder m_buildBody;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<WorkClaim> m_claim;
};
