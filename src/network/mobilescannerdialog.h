#pragma once

#include "app/dialogkit.h"

class PosApiServer;
class QLabel;
class QPushButton;

// The hub's window for pairing devices: this till's LAN address and the
// API's port, the current pairing PIN and whether any device is paired. It
// can replace the PIN, which revokes every paired device.
class MobileScannerDialog : public BaseDialog
{
    Q_OBJECT

public:
    MobileScannerDialog(PosApiServer* server, QWidget* parent = nullptr);

public slots:
    void refreshStatus();
    void onRegenerateClicked();

private:
    void setupUI();
    void showNotice(const QString& text);
    void hideNotice();

    PosApiServer* server;
    QLabel* addressLabel = nullptr;
    QLabel* pinLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* noticeLabel = nullptr;
    QPushButton* regenerateButton = nullptr;
    bool heldNoticeShown = false; // the notice tells of pairing held by wrong PINs
};
