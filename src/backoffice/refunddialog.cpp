#include "backoffice/refunddialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/plainmessage.h"
#include "backoffice/refundservice.h"
#include "backoffice/saleshistory.h"
#include "data/database.h"
#include "data/salerepository.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kDash = QStringLiteral("\u2014");

// Written as every other window writes money.
QString moneyText(Money amount)
{
    return formatMoney(amount);
}

// Room for the column heads and the given number of lines (and a scroll
// bar), so the groups around the table never squeeze a sale to one line.
int tableHeightFor(QTableWidget* table, int lines)
{
    table->ensurePolished();
    table->horizontalHeader()->ensurePolished();
    table->verticalHeader()->ensurePolished();
    const int row = table->verticalHeader()->defaultSectionSize();
    const int heads = table->horizontalHeader()->sizeHint().height();
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    return heads + lines * row + scrollBar + 2 * table->frameWidth();
}

// The size within the room a window manager leaves on the window's screen
// (a panel, the title bar).
QSize withinScreen(const QWidget* window, QSize size)
{
    if (const QScreen* display = window->screen())
        return size.boundedTo(display->availableGeometry().size() - QSize(16, 48));
    return size;
}

} // namespace

RefundDialog::RefundDialog(Database& db, QWidget* parent)
    : BaseDialog(tr("Process Refund"), parent, QSize(650, 520))
    , database(db)
{
    if (!UserManager::instance()->hasPermission(Permission::AdjustStock)) {
        QMessageBox::warning(nullptr, tr("Access Denied"), tr("You do not have permission to process refunds."));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    setupUI();
    // Opens tall enough for the table's lines, within the screen's room.
    resize(withinScreen(this, size().expandedTo(minimumSizeHint())));
}

void RefundDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Process Refund"));
    heading->setProperty("role", "sectionTitle");
    layout->addWidget(heading);

    auto* loadGroup = new QGroupBox(tr("Load Sale"));
    auto* loadRow = new QHBoxLayout(loadGroup);
    saleIdSpin = new QSpinBox;
    saleIdSpin->setRange(1, 9999999);
    saleIdSpin->setValue(1);
    saleIdSpin->setFixedWidth(100);
    loadButton = new QPushButton(tr("Load Sale"));
    loadButton->setProperty("kind", "info");
    loadRow->addWidget(new QLabel(tr("Sale ID:")));
    loadRow->addWidget(saleIdSpin);
    loadRow->addWidget(loadButton);
    loadRow->addStretch();
    layout->addWidget(loadGroup);

    detailsGroup = new QGroupBox(tr("Sale Details"));
    detailsGroup->setEnabled(false);
    auto* facts = new QFormLayout(detailsGroup);
    dateLabel = new QLabel(kDash);
    totalLabel = new QLabel(kDash);
    methodLabel = new QLabel(kDash);
    methodLabel->setTextFormat(Qt::PlainText);
    splitLabel = new QLabel(kDash);
    splitLabel->setTextFormat(Qt::PlainText);
    refundedLabel = new QLabel(tr("\u26a0 This sale has already been refunded."));
    refundedLabel->setProperty("kind", "danger");
    refundedLabel->setProperty("bold", "true");
    refundedLabel->hide();
    terminalLabel = new QLabel;
    terminalLabel->setTextFormat(Qt::PlainText);
    terminalLabel->setWordWrap(true);
    // The terminal's name is its own choice, maybe one long word: the
    // notice wraps within the window instead of widening it off the screen.
    terminalLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    terminalLabel->setProperty("kind", "warning");
    terminalLabel->hide();
    facts->addRow(tr("Date:"), dateLabel);
    facts->addRow(tr("Total:"), totalLabel);
    facts->addRow(tr("Payment Method:"), methodLabel);
    facts->addRow(tr("Refund goes to:"), splitLabel);
    facts->addRow(QString(), refundedLabel);
    facts->addRow(QString(), terminalLabel);
    layout->addWidget(detailsGroup);

    itemsTable = new QTableWidget(0, 4);
    itemsTable->setHorizontalHeaderLabels({tr("Product"), tr("Qty"), tr("Unit Price"), tr("Subtotal")});
    itemsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemsTable->setAlternatingRowColors(true);
    itemsTable->setEnabled(false);
    BalancedColumns::attach(itemsTable, 60);
    // The product column takes the room the figures leave: a long name is
    // shortened (whole in its tip), never the quantity or the amounts.
    itemsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    itemsTable->setWordWrap(false);
    itemsTable->setMinimumHeight(tableHeightFor(itemsTable, 4));
    layout->addWidget(itemsTable, 1);

    reasonGroup = new QGroupBox(tr("Refund Details"));
    reasonGroup->setEnabled(false);
    auto* reasonForm = new QFormLayout(reasonGroup);
    reasonEdit = new QLineEdit;
    reasonEdit->setPlaceholderText(tr("Required \u2014 e.g. Customer returned item, damaged goods\u2026"));
    reasonForm->addRow(tr("Reason:"), reasonEdit);
    layout->addWidget(reasonGroup);

    processButton = addFooter(layout, tr("Process Refund"), Close);
    processButton->setToolTip(tr("Process the refund for the loaded sale"));
    processButton->setProperty("kind", "danger");
    processButton->setEnabled(false);

    connect(loadButton, &QPushButton::clicked, this, &RefundDialog::onLoadSale);
    connect(processButton, &QPushButton::clicked, this, &RefundDialog::onProcessRefund);
}

void RefundDialog::onLoadSale()
{
    const int number = saleIdSpin->value();
    const Sale sale = database.sales()->getSaleById(number);
    if (sale.id < 1) {
        QMessageBox::warning(this, tr("Sale Not Found"), tr("No sale found with ID %1.").arg(number));
        setSaleLoaded(false);
        return;
    }
    loadedSaleId = number;
    populateSaleInfo(sale);
    populateSaleItems(database.sales()->getSaleItems(number));
    fitNotice();
    growForLines();
    const bool refunded = database.refunds()->isRefunded(number);
    refundedLabel->setVisible(refunded);
    processButton->setEnabled(!refunded);
    setSaleLoaded(true);
}

void RefundDialog::populateSaleInfo(const Sale& sale)
{
    dateLabel->setText(SalesHistory::localText(sale.saleDate));
    totalLabel->setText(moneyText(sale.total));
    methodLabel->setText(sale.paymentMethod);
    splitLabel->setText(RefundService::splitText(database.refunds()->planRefund(sale.id)));
    terminalNotice = RefundService::terminalNotice(sale);
    terminalLabel->setText(terminalNotice);
    terminalLabel->setVisible(!terminalNotice.isEmpty());
}

void RefundDialog::populateSaleItems(const QList<SaleItem>& items)
{
    itemsTable->setRowCount(0);
    for (const SaleItem& item : items) {
        const int row = itemsTable->rowCount();
        itemsTable->insertRow(row);
        auto* name = new QTableWidgetItem(item.productName);
        name->setToolTip(Qt::convertFromPlainText(item.productName, Qt::WhiteSpaceNormal));
        itemsTable->setItem(row, 0, name);
        itemsTable->setItem(row, 1, new QTableWidgetItem(QString::number(item.quantity)));
        itemsTable->setItem(row, 2, new QTableWidgetItem(moneyText(item.price)));
        itemsTable->setItem(row, 3, new QTableWidgetItem(moneyText(item.subtotal)));
    }
    itemsTable->resizeColumnsToContents();
}

// A sale of more lines than the table shows makes the window taller, as
// far as the screen allows, and keeps it on the screen.
void RefundDialog::growForLines()
{
    const int missing = tableHeightFor(itemsTable, itemsTable->rowCount()) - itemsTable->height();
    if (missing <= 0)
        return;
    const QSize wanted = withinScreen(this, size() + QSize(0, missing));
    if (wanted.height() <= height())
        return;
    resize(wanted);
    if (const QScreen* display = screen()) {
        const QRect room = display->availableGeometry();
        const QRect frame = frameGeometry();
        if (frame.bottom() > room.bottom())
            move(x(), qMax(room.top(), y() - (frame.bottom() - room.bottom())));
    }
}

// The terminal's notice runs over several lines: the details keep room
// for every one of them at the notice's width, and the window grows for
// them as far as the screen allows.
void RefundDialog::fitNotice()
{
    terminalLabel->setMinimumHeight(0);
    if (terminalNotice.isEmpty())
        return;
    layout()->activate();
    terminalLabel->setMinimumHeight(terminalLabel->heightForWidth(terminalLabel->width()));
    resize(withinScreen(this, size().expandedTo(minimumSizeHint())));
}

void RefundDialog::setSaleLoaded(bool loaded)
{
    detailsGroup->setEnabled(loaded);
    itemsTable->setEnabled(loaded);
    reasonGroup->setEnabled(loaded);
    if (loaded)
        return;
    processButton->setEnabled(false);
    dateLabel->setText(kDash);
    totalLabel->setText(kDash);
    methodLabel->setText(kDash);
    splitLabel->setText(kDash);
    refundedLabel->hide();
    terminalNotice.clear();
    terminalLabel->clear();
    terminalLabel->hide();
    itemsTable->setRowCount(0);
    reasonEdit->clear();
    loadedSaleId = -1;
}

void RefundDialog::onProcessRefund()
{
    if (loadedSaleId <= 0)
        return;
    const QString reason = reasonEdit->text().trimmed();
    if (reason.isEmpty()) {
        QMessageBox::warning(this, tr("Reason Required"), tr("Please enter a reason for the refund."));
        reasonEdit->setFocus();
        return;
    }
    // A terminal's sale: the user is told where its credit note belongs
    // before anything is refunded here.
    if (!terminalNotice.isEmpty()
        && plainMessage(this, QMessageBox::Question, tr("Invoiced by a Terminal"),
                        terminalNotice + QStringLiteral("\n\n") + tr("Refund it on this till anyway?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    RefundService service(database);
    const RefundOutcome outcome = service.refund(loadedSaleId, reason, !terminalNotice.isEmpty());
    if (!outcome.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Refund Failed"),
                     tr("Could not process refund: ") + outcome.error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Refund Processed"),
                 tr("Sale #%1 has been successfully refunded.").arg(loadedSaleId) + QStringLiteral("\n\n")
                     + RefundService::splitText(outcome.split));
    if (!outcome.ledgerWarning.isEmpty())
        plainMessage(this, QMessageBox::Warning, tr("Ledger not updated"), outcome.ledgerWarning);
    accept();
}
