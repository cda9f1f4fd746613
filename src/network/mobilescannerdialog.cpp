/*
 * Shows the address and PIN a phone needs to pair with this till, whether a device is paired, and
 * a notice about wrong PINs. The API server holds the state; the dialog repaints from it once when
 * built and again when a device pairs or the PIN changes. The notice is separate: server signals
 * show and hide it, and one flag remembers whether it is the kind that a successful pairing makes
 * out of date.
 */
#include "network/mobilescannerdialog.h"

#include "network/devicelabels.h"
#include "network/posapiserver.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The server is used from the constructor on and again at each button click, so it must not be
// null and must outlive the dialog. setupUI runs before the connections and the first refresh
// because the handlers write to the labels it creates.
MobileScannerDialog::MobileScannerDialog(PosApiServer* apiServer, QWidget* parent)
    : BaseDialog(tr("Mobile Scanner"), parent, QSize(-1, -1), QSize(420, 320))
    , server(apiServer)
{
    setModal(false);
    setupUI();
    connect(server, &PosApiServer::devicePaired, this, &MobileScannerDialog::refreshStatus);
    // A device paired: PINs are checked again, so the word that they are
    // held up no longer holds.
    connect(server, &PosApiServer::devicePaired, this, [this] {
        // Only the held-up notice goes away on pairing. The one about a replaced PIN stays, since
        // a device pairing does not make it untrue.
        if (heldNoticeShown)
            hideNotice();
    });
    connect(server, &PosApiServer::pinRegenerated, this, &MobileScannerDialog::refreshStatus);
    // A new PIN: what the notice told is past (a PIN replaced after wrong
    // PINs is told next, by the signal that follows).
    connect(server, &PosApiServer::pinRegenerated, this, &MobileScannerDialog::hideNotice);
    connect(server, &PosApiServer::pinReplacedAfterFailures, this, [this] {
        showNotice(tr("Too many wrong PINs were tried, so a new PIN was made. Devices already paired "
                      "keep working."));
    });
    // A device trying to pair is held up by another one's wrong PINs: the
    // owner is told here too, where the PIN is read.
    connect(server, &PosApiServer::pairingHeldByWrongPins, this, [this](const QString& address) {
        showNotice(PosApiServer::wrongPinsElsewhereText(address));
        // Set after showNotice, which clears the flag; the other way round the next pairing would
        // leave this notice standing.
        heldNoticeShown = true;
    });
    // The signals tell only of changes, so the labels get their first texts here.
    refreshStatus();
}

void MobileScannerDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabels::heading(tr("Mobile Scanner"), this));

    auto* text = new QLabel(tr("On the phone app, enter this till's address and PIN to pair it as a barcode "
                               "scanner. Both devices must be on the same WiFi network."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* group = new QGroupBox(tr("Connection"), this);
    auto* box = new QVBoxLayout(group);
    addressLabel = new QLabel(group);
    addressLabel->setObjectName(QStringLiteral("addressLabel"));
    addressLabel->setProperty("textScale", QStringLiteral("md"));
    addressLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLabel->setTextFormat(Qt::PlainText);
    pinLabel = new QLabel(group);
    pinLabel->setObjectName(QStringLiteral("pinLabel"));
    pinLabel->setProperty("role", QStringLiteral("statValueLg"));
    pinLabel->setProperty("kind", QStringLiteral("primary"));
    pinLabel->setAlignment(Qt::AlignCenter);
    pinLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel = new QLabel(group);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setProperty("role", QStringLiteral("chip"));
    statusLabel->setAlignment(Qt::AlignCenter);
    noticeLabel = new QLabel(group);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setWordWrap(true);
    noticeLabel->setTextFormat(Qt::PlainText); // may name a device's address
    noticeLabel->setProperty("kind", QStringLiteral("secondary"));
    noticeLabel->hide();
    box->addWidget(addressLabel);
    box->addWidget(pinLabel);
    box->addWidget(statusLabel);
    box->addWidget(noticeLabel);
    layout->addWidget(group);

    regenerateButton = new QPushButton(tr("Regenerate PIN"), this);
    regenerateButton->setObjectName(QStringLiteral("regenerateButton"));
    regenerateButton->setProperty("kind", QStringLiteral("warning"));
    regenerateButton->setToolTip(tr("Generate a new pairing PIN"));
    connect(regenerateButton, &QPushButton::clicked, this, &MobileScannerDialog::onRegenerateClicked);
    addFooter(layout, QString(), BaseDialog::Close, {regenerateButton});
}

// Reads everything afresh from the server and keeps nothing between calls, so it can run at any
// time and as often as needed.
void MobileScannerDialog::refreshStatus()
{
    if (server->isListening()) {
        // With several LAN addresses only the first is shown. With none, the port still follows
        // the message, as in "Address: no LAN address found:" and the port number.
        const QStringList addresses = PosApiServer::lanAddresses();
        const QString address = addresses.isEmpty() ? tr("no LAN address found") : addresses.first();
        addressLabel->setText(tr("Address: %1:%2").arg(address, QString::number(server->port())));
    } else if (server->listenFailed()) {
        addressLabel->setText(tr("Local API not available (port %1 in use)").arg(server->requestedPort()));
    } else {
        addressLabel->setText(tr("Server is starting…"));
    }
    pinLabel->setText(tr("PIN: ") + server->pin());
    if (server->hasPairedDevices()) {
        statusLabel->setText(tr("Paired"));
        // setupUI gives this chip no kind; it gets its first one here and changes only when the
        // paired state does.
        DeviceLabels::setKind(statusLabel, QStringLiteral("success"));
    } else {
        statusLabel->setText(tr("Not paired yet"));
        DeviceLabels::setKind(statusLabel, QStringLiteral("danger"));
    }
}

// Treats any text as an ordinary notice by clearing the flag, so a new notice never inherits the
// held-up mark of the one it replaces.
void MobileScannerDialog::showNotice(const QString& text)
{
    noticeLabel->setText(text);
    noticeLabel->show();
    heldNoticeShown = false;
}

void MobileScannerDialog::hideNotice()
{
    noticeLabel->hide();
    heldNoticeShown = false;
}

// Writes no label itself: the new PIN is shown, and an old notice hidden, by the handlers of
// pinRegenerated, the same path as for a PIN the server replaces.
void MobileScannerDialog::onRegenerateClicked()
{
    server->regeneratePin();
}
