// The till window's selling road: adding to the cart, the cart discount,
// the sale's customer, checkout and what follows a sale, and the window's
// answers to scans and stock alerts.

#include "app/mainwindow.h"

#include "access/moneyformat.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "app/cartpanel.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "app/productspanel.h"
#include "app/statusbarpanel.h"
#include "backoffice/customerdialog.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "data/salerepository.h"
#include "data/salesanalyticsrepository.h"
#include "messaging/schedulemanager.h"
#include "output/receiptprinter.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/discountdialog.h"
#include "selling/inventorymanager.h"
#include "selling/paymentdialog.h"
#include "selling/productgridmodel.h"
#include "selling/shiftmanager.h"

#include <QApplication>
#include <QDebug>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

void logAction(const QString& action, const QString& details)
{
    UserManager::instance()->logUserAction(action, details);
}

// The lines and discount that make up what is charged.
bool sameCharges(const Cart& a, const Cart& b)
{
    if (a.id != b.id || a.discount != b.discount || a.items.size() != b.items.size())
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const CartItem& x = a.items.at(i);
        const CartItem& y = b.items.at(i);
        if (x.productId != y.productId || x.quantity != y.quantity || x.price != y.price || x.taxRateBp != y.taxRateBp)
            return false;
    }
    return true;
}

} // namespace

void MainWindow::showStatus(const QString& text)
{
    if (statusLabel)
        statusLabel->setText(text);
}

void MainWindow::addToCart(const Product& product, int quantity)
{
    productsPanel->addToCart(product, quantity);
}

void MainWindow::onApplyDiscount()
{
    cartPanel->commitOpenEdit();
    if (!checkPermission(this, Permission::ApplyDiscounts, QStringLiteral("apply discounts"))) {
        logAction(QStringLiteral("Attempted Discount"), QStringLiteral("Access denied - insufficient permissions"));
        return;
    }
    const Cart* cart = cartService->current();
    if (!cart)
        return;
    if (cart->items.isEmpty()) {
        QMessageBox::information(this, tr("Empty Cart"), tr("Add items to cart first."));
        return;
    }

    if (settingsManager->settings().requirePinForDiscount) {
        bool entered = false;
        const QString pin = QInputDialog::getText(this, QStringLiteral("Discount PIN"),
                                                  QStringLiteral("Enter the discount authorization PIN\n(it is set in Settings > "
                                                                 "Preferences > Security):"),
                                                  QLineEdit::Password, QString(), &entered);
        if (!entered)
            return;
        if (!settingsManager->verifyDiscountPin(pin)) {
            QMessageBox::warning(this, tr("Wrong PIN"), tr("The PIN entered is incorrect."));
            logAction(QStringLiteral("Attempted Discount"), QStringLiteral("Wrong discount PIN entered"));
            return;
        }
    }

    // The dialog may run for a while; the cart is read again afterwards.
    DiscountDialog dialog(cartGross(*cart), this);
    if (dialog.exec() != QDialog::Accepted || !cartService->current())
        return;
    const Money amount = dialog.getDiscountAmount();
    const QString reason = dialog.getDiscountReason();
    cartService->setDiscount(amount, reason);
    showStatus(QStringLiteral("Discount of %1 applied").arg(formatMoney(amount)));
    logAction(QStringLiteral("Applied Discount"),
              QStringLiteral("Amount: %1, Reason: %2").arg(formatMoney(amount), reason));
}

void MainWindow::setSaleCustomer(const Customer& customer)
{
    if (customer.id <= 0)
        return;
    selectedCustomer = customer;
    saleCustomerAttached = true;
    customerButton->setText(QStringLiteral("Customer: %1").arg(customer.name));
    clearCustomerButton->setEnabled(true);
}

void MainWindow::onSelectCustomer()
{
    // The customer accounts window as the picker; Close leaves the sale's
    // customer as it was.
    CustomerDialog dialog(database, this);
    dialog.exec();
    setSaleCustomer(dialog.selectedCustomer());
}

void MainWindow::onClearCustomer()
{
    selectedCustomer = Customer{};
    saleCustomerAttached = false;
    customerButton->setText(tr("Customer: Walk-in"));
    clearCustomerButton->setEnabled(false);
}

void MainWindow::onCheckout()
{
    cartPanel->commitOpenEdit();
    const Cart* current = cartService->current();
    if (!current)
        return;
    if (current->items.isEmpty()) {
        QMessageBox::information(this, tr("Empty Cart"), tr("Add items to cart first."));
        return;
    }
    if (!checkPermission(this, Permission::MakeSales, QStringLiteral("make a sale")))
        return;

    // Scans wait until this checkout has cleared its cart or given up.
    checkoutRunning = true;
    const auto scansBack = qScopeGuard([this] { checkoutRunning = false; });

    const BusinessSettings settings = settingsManager->settings();
    const Cart cart = *current;
    const CartTotals totals = computeCartTotals(cart.taxInputs(), cart.discount, settings);

    PaymentDialog payment(totals.total, this);
    payment.setLoyaltyCentsPerPoint(settings.loyaltyCentsPerPoint);
    payment.setReferenceUsedCheck([this](const QString& reference) {
        bool lookupOk = true;
        const bool used = database.sales()->paymentReferenceUsed(reference, &lookupOk);
        if (!lookupOk)
            return PaymentDialog::ReferenceLookup::Unavailable;
        return used ? PaymentDialog::ReferenceLookup::Used : PaymentDialog::ReferenceLookup::Unused;
    });
    if (saleCustomerAttached)
        payment.setCustomer(selectedCustomer);
    if (payment.exec() != QDialog::Accepted)
        return;
    // The bill was worked out from this copy; a cart changed meanwhile would
    // be recorded or cleared unlike what was paid.
    const Cart* now = cartService->current();
    if (!now || !sameCharges(*now, cart)) {
        plainMessage(this, QMessageBox::Warning, tr("Cart Changed"),
                     tr("The cart changed while payment was being taken, so the sale was NOT recorded.\n\n"
                        "Check the cart and take payment again."));
        return;
    }

    const Money amountPaid = payment.getAmountPaid();
    const Money change = payment.getChange();
    const QList<SalePayment> tenders = payment.getTenders();
    const QString method = payment.getPaymentMethod();
    const bool inShift = shiftManager->currentShift().isOpen;
    if (inShift)
        shiftSaleOfCheckout = shiftSaleOf(totals.total, totals.discount, amountPaid, change, tenders, method);
    const auto shiftSaleDone = qScopeGuard([this] { shiftSaleOfCheckout.reset(); });
    const SaleResult sale = checkoutService->finalizeSale(
        cart, totals, method, payment.getReferenceNumber(), amountPaid, change, payment.getCustomerId(),
        payment.getStoreCreditUsed(), tenders, QString(), QString(), payment.getLoyaltyPointsRedeemed());

    if (!sale.ok) {
        // Nothing was stored, redeemed points and store credit included.
        qWarning() << "[MainWindow] Sale not recorded:" << sale.error;
        logAction(QStringLiteral("Checkout Failed"), QStringLiteral("Sale not recorded: %1").arg(sale.error));
        plainMessage(this, QMessageBox::Critical, tr("Checkout Failed"),
                     tr("The sale was NOT recorded:\n") + sale.error
                         + QStringLiteral("\n\nThe cart has been kept so you can retry."));
        return;
    }

    if (inShift)
        statusPanel->updateShiftLabel();
    const QString receiptError = receiptPrinter->getLastError();

    cartService->clearCurrent();
    // The checkout refreshed the monitor's record of each sold product; the
    // cards take the stock from there instead of reading it again.
    ProductGridModel* grid = productsPanel->gridModel();
    for (const CartItem& line : cart.items)
        grid->updateStock(line.productId, inventoryManager->getInventoryInfo(line.productId).currentStock);

    onClearCustomer();
    scheduleManager->notifySalesThreshold(double(database.salesAnalytics()->getTotalSalesToday()) / 100.0);

    // "receipt saved" only when it was: a failed receipt must not read as kept.
    const QString done = change > 0
        ? QStringLiteral("Sale #%1 complete — Change due: %2").arg(QString::number(sale.saleId), formatMoney(change))
        : receiptError.isEmpty() ? QStringLiteral("Sale #%1 complete — receipt saved").arg(sale.saleId)
                                 : QStringLiteral("Sale #%1 complete — receipt not saved").arg(sale.saleId);
    showStatus(done);
    showToast(done, QStringLiteral("success"));
    // One toast at a time: the warning comes last so the success toast
    // cannot hide it; the success text stays in the status bar.
    if (!receiptError.isEmpty())
        showToast(QStringLiteral("Receipt didn't print: ") + receiptError, QStringLiteral("warning"));

    searchEdit->clear();
    searchEdit->setFocus();
}

void MainWindow::onBarcodeScanned(const QString& barcode)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return;
    // While payment (or any other window) is open, and from the start of a
    // checkout until its cart is cleared (printing the receipt turns the
    // event loop), the cart must not change: checkout would clear a unit
    // nobody paid for. The ignored text is not shown: it may have been a
    // card reference typed fast, not a code.
    if (QApplication::activeModalWidget() || checkoutRunning) {
        onBarcodeIgnored();
        qDebug() << "[Barcode] Ignored while a window or a checkout is open";
        return;
    }
    const BarcodeAddResult result = addBarcodeToCart(barcode, database, *inventoryManager, *cartService);
    switch (result.status) {
    case BarcodeAddResult::Added:
        showToast(QStringLiteral("%1  —  %2").arg(result.product.name, formatMoney(result.product.price)),
                  QStringLiteral("success"));
        qDebug() << "[Barcode] Added:" << result.product.name;
        break;
    case BarcodeAddResult::UnknownBarcode: {
        const QString text = QStringLiteral("Unknown barcode: %1").arg(code);
        showStatus(text);
        showToast(text, QStringLiteral("warning"));
        qDebug() << "[Barcode] Not found:" << code;
        break;
    }
    default: {
        const QString text = QStringLiteral("Out of stock: %1").arg(result.product.name);
        showStatus(text);
        showToast(text, QStringLiteral("error"));
        qDebug() << "[Barcode] Out of stock:" << result.product.name;
        break;
    }
    }
}

void MainWindow::onBarcodeIgnored()
{
    const QString text = QStringLiteral("Scan ignored while payment or another window is open");
    showStatus(text);
    showToast(text, QStringLiteral("warning"));
}

void MainWindow::onBarcodeError(const QString& error)
{
    const QString text = QStringLiteral("Scanner error: %1").arg(error);
    showStatus(text);
    showToast(text, QStringLiteral("error"));
    qWarning() << "[BarcodeReader]" << error;
}

void MainWindow::onInventoryLow(int, const QString& productName, int quantity)
{
    showStatus(QStringLiteral("Low stock: %1 (%2 units)").arg(productName, QString::number(quantity)));
}

void MainWindow::onInventoryCritical(int, const QString& productName, int quantity)
{
    showStatus(QStringLiteral("CRITICAL: %1 (%2 units)").arg(productName, QString::number(quantity)));
}

void MainWindow::onInventoryOutOfStock(int, const QString& productName)
{
    showStatus(QStringLiteral("OUT OF STOCK: %1").arg(productName));
}
