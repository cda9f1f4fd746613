#pragma once

#include "data/productrepository.h"
#include "data/workclaim.h"
#include "network/terminalconfig.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class Database;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The products of a pulled catalogue that differ from this till's own, as
// worked out away from the GUI thread: what to add and what to update.
struct CatalogDiff
{
    bool ok = false;
    QList<Product> added;
    QList<Product> changed;     // with this till's product id
    QList<int> oldStock;        // the local stock of each changed product
    QStringList newCategories;  // categories to create first
};

// Reads a catalogue reply against this till's products (by barcode), on a
// connection of its own to `databasePath`. Safe to run on any thread.
CatalogDiff diffCatalog(const QByteArray& replyBody, const QString& databasePath);

// The product a pulled catalogue entry stands for; an empty barcode means
// the entry is skipped. The price is the hub's selling price as sent.
Product productFromHubJson(const QJsonObject& object);

// Runs a till in terminal mode: every 8 seconds (and on File > Sync Now) it
// pulls the hub's catalogue into this till's products and then pushes each
// sale still waiting, oldest first, one request at a time. A sale stays
// waiting until the hub accepted it; its idempotency key makes every retry
// safe.
class HubSyncAgent : public QObject
{
    Q_OBJECT

public:
    explicit HubSyncAgent(Database& database, QObject* parent = nullptr);
    ~HubSyncAgent() override;

    void setConfig(const TerminalConfig& config);
    const TerminalConfig& config() const { return m_config; }
    bool isPaired() const { return m_config.enabled && !m_config.bearerToken.isEmpty(); }
    bool isBusy() const { return m_busy; }
    bool isTimerActive() const;

    // Sales the hub refused for good in this run: not pushed again by the
    // timer, only by Sync Now (they stay waiting in the database).
    QSet<int> setAsideSales() const { return m_setAside; }

    // The hub's address for a path, built from host and port with setters.
    QUrl hubUrl(const QString& path) const;

    // The status line of a cycle's outcome (syncFinished): a copy that only
    // waits for another copy's cycle reads as waiting, not as a hub fault.
    static QString statusLine(bool ok, const QString& summary);
    static QString waitingForAnotherCopy();
    // The summary of a cycle this till cannot start because its claim
    // beside the database cannot be made (not another copy holding it):
    // the reason, the lock file and what to do. Shown as it is.
    static QString claimFailed(const QString& reason, const QString& lockPath);

    static constexpr int kIntervalMs = 8000;
    static constexpr int kRequestTimeoutMs = 15000;
    // The overall deadline of each request (the time limit above is idle
    // time); settable for tests.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // The largest catalogue reply read: 50,000 products take about 11 MB.
    // A longer reply is dropped unread, as soon as it passes the cap or
    // announces more, and the cycle says so. Settable for tests.
    static constexpr qint64 kCatalogueMaxBytes = 64LL * 1024 * 1024;
    void setCatalogueCap(qint64 bytes) { m_catalogueCap = bytes; }
    static QString catalogueTooLarge(qint64 capBytes);
    static QString catalogueNotInTime();

signals:
    void syncStarted();
    void syncFinished(bool ok, const QString& summary);
    void salePushRejected(int localSaleId, const QString& reason);
    // The hub no longer knows this till's token: syncing stops until the
    // till is paired again.
    void pairingRevoked();
    // The pull wrote products (the grid should reload).
    void catalogUpdated(int productsWritten);

public slots:
    void syncNow();

private slots:
    void onTimerTick();

private:
    void startCycle(bool retrySetAside);
    void pullCatalog();
    void onCatalogPulled(QNetworkReply* reply);
    void applyDiff(const CatalogDiff& diff);
    void pushSaleAt(const QList<int>& saleIds, int index);
    void finishCycle();
    void stopForRepairing();
    // The cycle is claimed beside the database so that of several program
    // copies on one file only one pushes; the claim ends with its cycle or
    // with its process.
    void releaseCycle();
    QNetworkReply* send(const QString& path, const QByteArray* body);

    Database& m_database;
    TerminalConfig m_config;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_syncTimer = nullptr;
    QFutureWatcher<CatalogDiff>* m_diffWatcher = nullptr;
    bool m_busy = false;
    bool m_revoked = false;
    bool m_retrySetAside = false;
    bool m_cycleFailed = false;
    int m_accepted = 0;
    int m_tried = 0;
    int m_deadlineMs;
    qint64 m_catalogueCap = kCatalogueMaxBytes;
    bool m_catalogueRefused = false; // this cycle's catalogue reply passed the cap
    bool m_catalogueLate = false; // this cycle's catalogue reply did not end by the deadline
    QString m_notTheHub; // why a push this cycle had no answer of the hub's
    QSet<int> m_setAside;
    std::unique_ptr<WorkClaim> m_claim;
};
