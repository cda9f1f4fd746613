#include "etims/etimssender.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

EtimsSender::EtimsSender(EtimsQueue* queue, IDigitaxTransport* transport, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_transport(transport)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(&m_timer, &QTimer::timeout, this, &EtimsSender::tick);
}

void EtimsSender::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void EtimsSender::stop()
{
    m_timer.stop();
}

void EtimsSender::setClock(std::function<QDateTime()> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

QString EtimsSender::pathFor(const EtimsQueueRow& row)
{
    if (row.status == QLatin1String("waiting"))
        return QStringLiteral("/sales/") + QString::fromLatin1(QUrl::toPercentEncoding(row.providerSaleId));
    if (row.kind == QLatin1String("credit_note")) {
        const QJsonDocument doc = QJsonDocument::fromJson(row.requestJson);
        return doc.isObject() && doc.object().contains(QStringLiteral("items"))
                   ? QStringLiteral("/credit-notes-with-barcode")
                   : QStringLiteral("/credit-notes/express");
    }
    return QStringLiteral("/sales-with-items");
}

void EtimsSender::tick()
{
    if (m_inFlight || m_blocked || !m_queue || !m_transport || (m_canSend && !m_canSend()))
        return;
    // Of the program copies on this file, the one holding the claim sends;
    // the claim ends with the request (or with this process).
    if (!m_claim)
        m_claim = std::make_unique<WorkClaim>(m_queue->databasePath(), QStringLiteral("filing-sender"));
    const WorkClaim::Outcome claimed = m_claim->take();
    // Another copy holding the claim is sending; a claim that cannot be
    // taken at all (a folder or another account's file in the lock's place)
    // stops filing here until it is mended, and is told, not taken for a
    // short outage.
    const QString claimError = claimed == WorkClaim::Outcome::Failed ? m_claim->lastError() : QString();
    if (claimError != m_claimError) {
        m_claimError = claimError;
        if (!claimError.isEmpty())
            qWarning() << "[EtimsSender] filing stopped:" << claimError;
        emit queueChanged();
    }
    if (claimed != WorkClaim::Outcome::Taken)
        return;
    sendDue();
    if (!m_inFlight)
        m_claim->release();
}

void EtimsSender::sendDue()
{
    const QDateTime now = m_clock();
    const QList<EtimsQueueRow> rows = m_queue->due(now, 1);
    if (rows.isEmpty())
        return;
    EtimsQueueRow row = rows.first();
    // Counted and guarded in the queue; due again at once when this copy
    // stops, as its claim ends with it.
    if (!m_queue->claim(row, now))
        return; // changed by another copy meanwhile

    if (row.requestJson.isEmpty() && row.kind == QLatin1String("sale") && row.status == QLatin1String("pending")) {
        QString error;
        const QByteArray body = m_buildBody ? m_buildBody(row, &error) : QByteArray();
        if (body.isEmpty()) {
            Digitax::Result refused;
            refused.kind = Digitax::ResultKind::Rejected;
            refused.message = error;
            m_queue->apply(row.id, refused, m_clock());
            report(row, refused);
            return;
        }
        if (!m_queue->setBuiltBody(row, body))
            return; // built and sent by another copy meanwhile
    }

    if (row.status == QLatin1String("waiting") && !Digitax::isUsableId(row.providerSaleId)) {
        // A document DigiTax holds but whose id we do not have cannot be
        // polled; asking again without the id could file it twice.
        Digitax::Result unreadable;
        unreadable.kind = Digitax::ResultKind::Unreadable;
        m_queue->apply(row.id, unreadable, m_clock());
        report(row, unreadable);
        return;
    }

    m_inFlight = true;
    const QPointer<EtimsSender> self(this);
    auto done = [self, row](const IDigitaxTransport::Reply& reply) {
        if (self)
            self->handle(row, reply);
    };
    if (row.status == QLatin1String("waiting")) {
        m_transport->get(pathFor(row), done);
        return;
    }
    QByteArray body = row.requestJson;
    if (row.kind == QLatin1String("credit_note")) {
        const EtimsQueueRow sale = m_queue->bySale(row.originalSaleId, QStringLiteral("sale"));
        QJsonObject json = QJsonDocument::fromJson(body).object();
        json.insert(QStringLiteral("sale_id"), sale.providerSaleId);
        body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    }
    m_transport->post(pathFor(row), body, done);
}

void EtimsSender::handle(const EtimsQueueRow& row, const IDigitaxTransport::Reply& reply)
{
    Digitax::Result result = Digitax::interpret(reply.status, reply.body);
    m_serverSilent = reply.deadlinePassed;
    if (reply.deadlinePassed)
        result.message = tr("The filing server took the request but did not answer it in time.");
    // A request that left with no HTTP status back (silence, a dropped
    // connection, the deadline) may have reached DigiTax: the send stays
    // counted as unanswered.
    const bool unanswered = reply.deadlinePassed || (reply.status == 0 && reply.requestSent);
    m_queue->apply(row.id, result, m_clock(), !unanswered);
    m_inFlight = false;
    if (m_claim)
        m_claim->release(); // only once the answer is stored
    report(row, result);
}

void EtimsSender::report(const EtimsQueueRow& row, const Digitax::Result& result)
{
    using Kind = Digitax::ResultKind;
    switch (result.kind) {
    case Kind::Accepted:
        emit receiptReady(row.saleId, row.kind);
        break;
    case Kind::Rejected:
    case Kind::Duplicate:
    case Kind::Unreadable:
    case Kind::NeedsSupport: {
        const EtimsQueueRow now = m_queue->byId(row.id);
        emit attentionNeeded(row.saleId, row.kind, now.id ? now.message : result.message);
        break;
    }
    case Kind::KeyRefused:
        m_blocked = true;
        emit blocked(result.message);
        break;
    case Kind::Waiting:
    case Kind::Transient:
        break;
    }
    emit queueChanged();
}
