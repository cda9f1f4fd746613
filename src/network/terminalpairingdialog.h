#pragma once

#include "network/terminalconfig.h"

#include <QDialog>
#include <QNetworkReply>
#include <QPointer>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;

// Turns this till into a terminal of a hub (pairing with the PIN the hub's
// mobile scanner window shows) or back into a standalone till. The pairing
// request runs in the background: the window stays usable, Pair is disabled
// while it waits, and an answer that does not come within 8 s ends it.
class TerminalPairingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TerminalPairingDialog(QWidget* parent = nullptr);
    ~TerminalPairingDialog() override;

    const TerminalConfig& currentConfig() const { return config; }
    bool isWaiting() const { return pendingReply != nullptr; }

    static constexpr int kWaitMs = 8000;

signals:
    // A pairing attempt ended (paired or not), after its message.
    void pairingAttemptFinished(bool paired);

public slots:
    void onPairClicked();
    void onUnpairClicked();

private:
    void setupUI();
    void refreshStatus();
    void onReplyFinished();
    void onTimedOut();
    void endAttempt(bool paired);

    TerminalConfig config;
    QLabel* statusLabel = nullptr;
    QLineEdit* hubAddressEdit = nullptr;
    QLineEdit* pinEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QPushButton* pairButton = nullptr;
    QPushButton* unpairButton = nullptr;
    QPushButton* closeButton = nullptr;

    QNetworkAccessManager* network = nullptr;
    QTimer* waitTimer = nullptr;
    QPointer<QNetworkReply> pendingReply;
    QString pendingHost;
    quint16 pendingPort = 0;
    QString pendingName;
};
