#include "app/mainwindow.h"

#include "access/settingsmanager.h"
#include "app/statusbarpanel.h"
#include "backoffice/refundservice.h"
#include "etims/etimsqueuedialog.h"
#include "etims/etimssender.h"
#include "etims/etimsservice.h"
#include "output/receiptprinter.h"

// The filing service lives as long as the window: every checkout queues its
// sale, every refund its credit note, and the receipt asks it for the sale's
// tax invoice block.
void MainWindow::setupFiling()
{
    etimsService = new EtimsService(
        QSqlDatabase::database(), [this] { return settingsManager->settings(); }, this);
    etimsService->start();
    receiptPrinter->taxInvoiceProvider = [this](int saleId) {
        return etimsService ? etimsService->taxInvoiceInfo(saleId) : TaxInvoiceInfo{};
    };
    RefundService::setRefundedHook([](int saleId) {
        if (EtimsService* service = EtimsService::current())
            service->saleRefunded(saleId);
    });
}

void MainWindow::updateEtimsChip()
{
    if (!statusPanel || !etimsService)
        return;
    const QString text = etimsService->chipText();
    const bool attention = etimsService->keyRefused() || !etimsService->claimProblem().isEmpty()
                           || etimsService->counts().attention > 0
                           || (etimsService->sender() && etimsService->sender()->isServerSilent());
    statusPanel->showEtimsChip(text, attention);
}

void MainWindow::onEtimsChipClicked()
{
    auto* dialog = new EtimsQueueDialog(etimsService, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
