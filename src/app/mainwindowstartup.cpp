// What the till window starts once it is on screen and the event loop
// turns: the stock refresh, the barcode reader and the product-grid refresh.

#include "app/mainwindow.h"

#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/productspanel.h"
#include "app/startup.h"
#include "messaging/providersetup.h"
#include "messaging/schedulemanager.h"
#include "network/posapiserver.h"
#include "network/updatechecker.h"
#include "preferences/onboardingvalues.h"
#include "preferences/onboardingwizard.h"
#include "selling/barcodereader.h"
#include "selling/inventorymanager.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>

namespace {

constexpr int StockRefreshMs = 60000;
constexpr int GridRefreshMs = 10000;
constexpr quint16 kLocalApiPort = 8420;

} // namespace

void MainWindow::runDeferredStartup()
{
    startMessaging();
    // A new shop is asked its name and tax settings before anything else
    // starts; the modal wizard holds the rest back until it closes.
    if (Onboarding::startupWizardAllowed() && Onboarding::isUnnamed(settingsManager->settings())
        && UserManager::instance()->hasPermission(Permission::AccessSettings)) {
        QPointer<MainWindow> self(this);
        QPointer<OnboardingWizard> wizard = new OnboardingWizard(settingsManager, this);
        // The till's reader starts after the wizard; until then a scan
        // into the wizard fills no answer and turns no page.
        BarcodeReader scans;
        Startup::ignoreEveryScan(scans);
        wizard->exec();
        delete wizard.data();
        if (!self)
            return;
    }
    inventoryManager->startAutoRefresh(StockRefreshMs);
    initBarcodeReader();
    // A second till on this machine finds the port taken and works on
    // without the local API.
    if (!apiServer->listen(kLocalApiPort))
        qWarning() << "[PosApiServer] Failed to listen on port" << kLocalApiPort;
    auto* updates = new UpdateChecker(this);
    connect(updates, &UpdateChecker::updateAvailable, this,
            [this](const QString& latest, const QString& url, const QString& notes) {
                showToast(tr("Version %1 is available%2")
                              .arg(latest, notes.isEmpty() ? QString() : QStringLiteral(" — ") + notes),
                          QStringLiteral("info"));
                if (statusLabel)
                    statusLabel->setText(tr("Update available: v%1 (%2)").arg(latest, url));
            });
    updates->checkNow();
    productsPanel->startAutoRefresh(GridRefreshMs);
    // Last, so the start's own status texts do not cover it.
    showBackupFailure();
}

void MainWindow::startMessaging()
{
    reloadMessagingProviders(scheduleManager, this, settingsManager->settings().country);
    connect(scheduleManager, &ScheduleManager::messageError, this, [this](int, const QString& error) {
        showToast(QStringLiteral("Scheduled message failed: ") + error, QStringLiteral("error"));
    });
    connect(scheduleManager, &ScheduleManager::messageDelivered, this,
            [this] { showStatus(QStringLiteral("Scheduled report sent")); });
    scheduleManager->start();
}

void MainWindow::initBarcodeReader()
{
    barcodeReader = new BarcodeReader(this);
    QSettings store(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    const bool serial = Startup::scannerOnSerialPort();
    if (serial) {
        barcodeReader->setInputMode(BarcodeReader::SerialPort);
        barcodeReader->setPortName(store.value(QStringLiteral("barcode/portName"), QStringLiteral("COM3")).toString());
        barcodeReader->setBaudRate(store.value(QStringLiteral("barcode/baudRate"), 9600).toInt());
    } else {
        barcodeReader->setInputMode(BarcodeReader::KeyboardWedge);
    }
    barcodeReader->setSuffix(QStringLiteral("\r"));
    // Codes are scanned into the till window only; a code typed anywhere
    // else (the payment window, an inventory cell) acts on nothing there,
    // while a person's typing stays where it is typed.
    barcodeReader->setScanScope([this](QObject* target) {
        return BarcodeReader::isTillScanTarget(target, this, searchEdit);
    });

    // Connected before open() so that its own error reaches the window too.
    connect(barcodeReader, &BarcodeReader::barcodeScanned, this, &MainWindow::onBarcodeScanned);
    connect(barcodeReader, &BarcodeReader::errorOccurred, this, &MainWindow::onBarcodeError);
    connect(barcodeReader, &BarcodeReader::scanIgnored, this, &MainWindow::onBarcodeIgnored);

    if (!barcodeReader->open()) {
        showStatus(tr("Barcode scanner failed to open — check settings."));
        return;
    }
    // A keyboard-wedge scanner types into whichever window has the focus.
    if (!serial)
        qApp->installEventFilter(barcodeReader);
    showStatus(tr("Barcode scanner ready."));
    qDebug() << "[BarcodeReader] Initialised in" << (serial ? "serial" : "keyboard") << "mode.";
}
