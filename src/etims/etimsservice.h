#pragma once

#include "access/settingsmanager.h"
#include "etims/etimsconfig.h"
#include "etims/etimsmapper.h"
#include "etims/etimsqueue.h"
#include "network/terminalconfig.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DigitaxHttpTransport;
class EtimsSender;
class IDigitaxTransport;

// The tax invoice block of one sale's receipt. A default record is empty
// and prints nothing.
struct TaxInvoiceInfo
{
    QStringList lines; // centred on the text receipt; the first is bold in HTML
    QString qrUrl;     // the invoice's verification address; empty: no QR code
};

// The filing queue grouped as the till shows it.
struct EtimsQueueCounts
{
    int waiting = 0;   // pending + waiting, less credit notes held by a refused sale
    int attention = 0; // rejected + needs_support + those held credit notes
    int accepted = 0;
};

// The till's one tax invoice filing service: decides whether this till
// files (Kenyan shop, filing on, API key set), queues each recorded sale and
// each refund of a queued sale, owns the background sender and (unless one
// is handed in) the DigiTax transport, and reports the filing state.
class EtimsService : public QObject
{
    Q_OBJECT

public:
    EtimsService(QSqlDatabase db, std::function<BusinessSettings()> settings, QObject* parent = nullptr,
                 IDigitaxTransport* transport = nullptr);
    ~EtimsService() override;

    static EtimsService* current();

    void start();
    void setConfig(const EtimsConfig& config);
    const EtimsConfig& config() const { return m_config; }
    // The terminal-mode setting of this till, for its invoice prefix.
    void setTerminal(const TerminalConfig& terminal) { m_terminal = terminal; }

    QString inactiveReason() const;
    bool isActive() const { return inactiveReason().isEmpty(); }
    bool wouldFile() const;

    // Run inside the sale's own transaction: while this till files, the
    // sale's queue row (its number, no body yet) is one INSERT there, so a
    // till that stops after the commit still files the sale. The body is
    // built off the sale's path, just before the first send. False with
    // *error when the row could not be written.
    bool queueWithinSale(int saleId, QString* error);
    // After the commit: queues a sale that was not queued in its transaction
    // and starts the sender.
    void saleRecorded(int saleId);
    void saleRefunded(int saleId);
    // Queues the credit note of every refunded, filed sale that has none.
    void queueCreditNotesLeftOut();
    // Sends a refused or held row again with a body built from the sale's
    // current details, under this till's current number for it. A row
    // DigiTax may already hold (sent before the till stopped) is retried
    // under a new number only with `newNumberConfirmed`, so one sale is not
    // filed twice under two numbers.
    bool retry(int rowId, bool newNumberConfirmed = false);
    // The number a retry of the row would carry.
    QString retryNumber(const EtimsQueueRow& row) const;
    // The retry would give a row DigiTax may already hold a new number.
    bool retryRenumbersHeldSale(const EtimsQueueRow& row) const;
    void clearKeyRefusal();

    EtimsQueueCounts counts() const;
    // Filing is stopped because the sender's lock file beside the database
    // cannot be used: what is wrong, naming the file, and what to do. Empty
    // while nothing stops it.
    QString claimProblem() const;
    QString chipText() const;
    bool keyRefused() const;
    EtimsQueue& queue() { return m_queue; }
    EtimsSender* sender() const { return m_sender; }

    // The sale row a credit note waits for when that sale needs the user
    // (refused or held for support) and never got a DigiTax id; 0 otherwise.
    int heldBySaleRow(const EtimsQueueRow& row) const;

    void testConnection(const EtimsConfig& config, std::function<void(bool, const QString&, const QString&)> done);
    TaxInvoiceInfo taxInvoiceInfo(int saleId) const;

    EtimsMapper mapper() const;

signals:
    void changed();

private:
    void enqueueSale(int saleId);
    QByteArray buildBody(const EtimsQueueRow& row, QString* error) const;
    void kick();
    void applyConfigToTransport();
    QDateTime now() const;

    QSqlDatabase m_db;
    std::function<BusinessSettings()> m_settings;
    EtimsConfig m_config;
    TerminalConfig m_terminal;
    EtimsQueue m_queue;
    // The sender's own connection to the same file, committing without a
    // disk flush (see the constructor); empty when it shares m_db.
    QString m_senderConnection;
    std::unique_ptr<EtimsQueue> m_senderQueue;
    DigitaxHttpTransport* m_ownedTransport = nullptr;
    IDigitaxTransport* m_transport = nullptr;
    EtimsSender* m_sender = nullptr;
    int m_queuedInSale = 0; // the last sale queued in its own transaction
};
