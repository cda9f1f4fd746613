/*
 * Shows past sales in a table with filters, a summary and buttons for details, refund and export.
 * A date or method change goes through loadSales(), which reads the database again, while a search
 * refilters what is already loaded. Both end in updateSalesTable(), which passes the filtered
 * positions to the model, restores the selection and recomputes the summary. The chosen sale is
 * remembered by its id, because rows shift with each filter or sort. The refund path checks the
 * right, the selection and the refund state before it asks the user, and marks the row once the
 * refund has succeeded.
 */
#include "backoffice/saleshistorydialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "app/balancedcolumns.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "backoffice/refundservice.h"
#include "backoffice/saleshistorymodel.h"
#include "data/database.h"
#include "data/salerepository.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Quiet time after the last edit before a reload or search runs.
constexpr int kDebounceMs = 250;

QLabel* statValue(const QString& kind, const QString& text)
{
    // These are dynamic properties that style sheet selectors can match; nothing in this class
    // reads them back.
    auto* label = new QLabel(text);
    label->setProperty("role", "statValue");
    label->setProperty("kind", kind);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QGroupBox* statBox(const QString& title, QLabel* value)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(value);
    return box;
}

} // namespace

SalesHistoryDialog::SalesHistoryDialog(Database& db, QWidget* parent)
    : QDialog(parent)
    , database(db)
    , history(db)
{
    setWindowTitle(tr("Sales History"));
    // The widgets must exist before loadSales(), which takes its range and filters from them.
    setupUI();
    // Without a screen an invalid size is passed, and initialSize() then returns its full default.
    resize(initialSize(screen() ? screen()->availableGeometry().size() : QSize()));
    loadSales();
}

void SalesHistoryDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(tr("Sales History & Transactions"));
    title->setProperty("role", "dialogTitle");
    layout->addWidget(title);

    // "&&": a single ampersand in a title would be taken as a shortcut mark.
    auto* filters = new QGroupBox(tr("Search && Filter"));
    auto* filterLayout = new QVBoxLayout(filters);
    auto* row1 = new QHBoxLayout;
    quickFilterCombo = new QComboBox;
    quickFilterCombo->addItems({tr("Today"), tr("Yesterday"), tr("Last 7 Days"), tr("Last 30 Days"),
                                tr("This Month"), tr("Last Month"), tr("Custom Range")});
    // No signal is connected yet, so this choice loads nothing by itself. The two date edits below
    // are therefore set to the same range that quickRange() gives for this entry.
    quickFilterCombo->setCurrentText(tr("Last 7 Days"));
    const QDate today = QDate::currentDate();
    fromDateEdit = new QDateEdit(today.addDays(-7));
    fromDateEdit->setCalendarPopup(true);
    toDateEdit = new QDateEdit(today);
    toDateEdit->setCalendarPopup(true);
    row1->addWidget(new QLabel(tr("Quick Filter:")));
    row1->addWidget(quickFilterCombo);
    row1->addWidget(new QLabel(tr("From:")));
    row1->addWidget(fromDateEdit);
    row1->addWidget(new QLabel(tr("To:")));
    row1->addWidget(toDateEdit);
    row1->addStretch();
    auto* row2 = new QHBoxLayout;
    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(tr("Search by sale ID or payment code (e.g. M-Pesa)..."));
    paymentFilterCombo = new QComboBox;
    // These texts are left untranslated because filter() compares them with the stored payment
    // method. The first and last entries must stay equal to the special names in saleshistory.cpp,
    // or they would be looked up as ordinary methods.
    paymentFilterCombo->addItems({QStringLiteral("All Payment Methods"), QStringLiteral("Cash"),
                                  QStringLiteral("Card"), QStringLiteral("Mobile Money"),
                                  QStringLiteral("Airtel Money"), QStringLiteral("Pochi la Biashara"),
                                  QStringLiteral("Bank Transfer"), QStringLiteral("Cheque"),
                                  QStringLiteral("Multiple")});
    searchButton = new QPushButton(tr("Search"));
    searchButton->setProperty("kind", "info");
    row2->addWidget(searchEdit, 1);
    row2->addWidget(paymentFilterCombo);
    row2->addWidget(searchButton);
    filterLayout->addLayout(row1);
    filterLayout->addLayout(row2);
    layout->addWidget(filters);

    auto* summary = new QGroupBox(tr("Summary"));
    auto* summaryLayout = new QHBoxLayout(summary);
    totalSalesLabel = statValue(QStringLiteral("success"), formatMoney(0));
    transactionsLabel = statValue(QStringLiteral("info"), QStringLiteral("0"));
    averageSaleLabel = statValue(QStringLiteral("tertiary"), formatMoney(0));
    totalTaxLabel = statValue(QStringLiteral("danger"), formatMoney(0));
    // Refunded sales still count here: the titles say so.
    summaryLayout->addWidget(statBox(tr("Sales before refunds"), totalSalesLabel));
    summaryLayout->addWidget(statBox(tr("Transactions"), transactionsLabel));
    summaryLayout->addWidget(statBox(tr("Average Sale"), averageSaleLabel));
    summaryLayout->addWidget(statBox(tr("Tax before refunds"), totalTaxLabel));
    layout->addWidget(summary);

    salesTable = new QTableView;
    // The model reads the sales straight from history, so every history.load() must be followed by
    // setRows().
    model = new SalesHistoryModel(history, this);
    salesTable->setModel(model);
    // The view's own sorting stays off because switching it on sorts at once by the header's
    // current column. The header signal is connected to the model by hand below, so the load order
    // stands until a header is clicked.
    salesTable->setSortingEnabled(false);
    salesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    salesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    salesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    salesTable->verticalHeader()->hide();
    salesTable->setAlternatingRowColors(true);
    // No arrow until the user sorts by a header.
    salesTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    salesTable->horizontalHeader()->setSortIndicatorShown(true);
    salesTable->horizontalHeader()->setSectionsClickable(true);
    connect(salesTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, model, &SalesHistoryModel::sort);
    BalancedColumns::attach(salesTable, 60);
    layout->addWidget(salesTable, 1);

    auto* buttons = new QHBoxLayout;
    viewDetailsButton = new QPushButton(tr("View Details"));
    viewDetailsButton->setProperty("kind", "info");
    viewDetailsButton->setEnabled(false);
    refundButton = new QPushButton(tr("Process Refund"));
    refundButton->setProperty("kind", "danger");
    refundButton->setEnabled(false);
    exportButton = new QPushButton(tr("Export CSV"));
    exportButton->setProperty("kind", "primary");
    auto* closeButton = new QPushButton(tr("Close"));
    closeButton->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 20px; }"));
    buttons->addWidget(viewDetailsButton);
    buttons->addWidget(refundButton);
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // Date edits and typing are debounced; Search applies at once.
    reloadTimer = new QTimer(this);
    // Single shot plus a restart on each change means a burst of edits leads to one run: typing
    // "123" quickly filters once, 250 ms after the last digit.
    reloadTimer->setSingleShot(true);
    reloadTimer->setInterval(kDebounceMs);
    connect(reloadTimer, &QTimer::timeout, this, &SalesHistoryDialog::loadSales);
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kDebounceMs);
    connect(searchTimer, &QTimer::timeout, this, &SalesHistoryDialog::onSearchClicked);

    // Connected last, so that setting the initial values above did not trigger loads.
    connect(fromDateEdit, &QDateEdit::dateChanged, this, &SalesHistoryDialog::onDateRangeChanged);
    connect(toDateEdit, &QDateEdit::dateChanged, this, &SalesHistoryDialog::onDateRangeChanged);
    // A method change also reads the sales again, so sales made since the last load appear.
    connect(paymentFilterCombo, &QComboBox::currentTextChanged, this, [this] { loadSales(); });
    connect(quickFilterCombo, &QComboBox::currentTextChanged, this, &SalesHistoryDialog::onQuickFilterChanged);
    connect(searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchEdit, &QLineEdit::returnPressed, this, &SalesHistoryDialog::onSearchClicked);
    connect(searchButton, &QPushButton::clicked, this, &SalesHistoryDialog::onSearchClicked);
    // The selection model is created by setModel(), so this connection has to come after it. An
    // invalid current index is ignored, which keeps the remembered sale id for reselect().
    connect(salesTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    onSaleSelected(current.row());
            });
    connect(salesTable, &QTableView::doubleClicked, this, &SalesHistoryDialog::onViewDetailsClicked);
    connect(viewDetailsButton, &QPushButton::clicked, this, &SalesHistoryDialog::onViewDetailsClicked);
    connect(refundButton, &QPushButton::clicked, this, &SalesHistoryDialog::onRefundClicked);
    connect(exportButton, &QPushButton::clicked, this, &SalesHistoryDialog::onExportClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

void SalesHistoryDialog::onDateRangeChanged()
{
    reloadTimer->start();
}

// An entry without a fixed range, such as "Custom Range", leaves the dates and the list as they
// are.
void SalesHistoryDialog::onQuickFilterChanged(const QString& item)
{
    QDate from, to;
    if (!SalesHistory::quickRange(item, QDate::currentDate(), &from, &to))
        return;
    {
        // With signals blocked, the two setDate() calls do not start the reload timer. One load
        // follows with both dates in place, never one with a new start and an old end.
        const QSignalBlocker a(fromDateEdit), b(toDateEdit);
        fromDateEdit->setDate(from);
        toDateEdit->setDate(to);
    }
    reloadTimer->stop();
    loadSales();
}

void SalesHistoryDialog::loadSales()
{
    // Drops a pending debounced reload, since this load already uses the current dates.
    reloadTimer->stop();
    // Until updateSalesTable() has run, the model's rows hold positions into the list just
    // replaced. Nothing may paint or query the table between these two calls.
    history.load(fromDateEdit->date(), toDateEdit->date());
    updateSalesTable();
}

// Runs for the button, the Enter key and the search timer. Stopping the timer keeps a quick Enter
// from filtering a second time. The database is not read.
void SalesHistoryDialog::onSearchClicked()
{
    searchTimer->stop();
    updateSalesTable();
}

QSize SalesHistoryDialog::initialSize(const QSize& screenRoom)
{
    const QSize wanted(1200, 700);
    // An unknown or empty screen area gives no usable limit. Otherwise a free area of 1366 x 728
    // leaves 1350 x 680, and the window becomes 1200 x 680.
    if (!screenRoom.isValid() || screenRoom.isEmpty())
        return wanted;
    // Room for the title bar and borders the window manager adds.
    return wanted.boundedTo(screenRoom - QSize(16, 48));
}

// The order matters: the summary reads shown, and reselect() searches the rows that setRows() has
// just put in place.
void SalesHistoryDialog::updateSalesTable()
{
    shown = history.filter(searchEdit->text(), paymentFilterCombo->currentText());
    model->setRows(shown);
    reselect();
    updateSummary();
}

void SalesHistoryDialog::reselect()
{
    // The model reset dropped the view's selection, so the sale is looked up by id in the new
    // rows. Ids of 0 and below mean that no sale is chosen.
    const int row = selectedSaleId > 0 ? model->rowOfSale(selectedSaleId) : -1;
    if (row < 0) {
        // The chosen sale is no longer listed: nothing is acted on unseen.
        selectedSaleId = -1;
        viewDetailsButton->setEnabled(false);
        refundButton->setEnabled(false);
        return;
    }
    salesTable->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Called directly as well, so the buttons are right even if the view reports no change of row.
    onSaleSelected(row);
}

void SalesHistoryDialog::updateSummary()
{
    const SalesHistorySummary s = history.summary(shown);
    totalSalesLabel->setText(formatMoney(s.total));
    transactionsLabel->setText(QString::number(s.count));
    averageSaleLabel->setText(formatMoney(s.average));
    totalTaxLabel->setText(formatMoney(s.tax));
}

// Takes a row of the table as currently sorted and turns it into a sale id at once, since the row
// number does not outlast a sort or filter.
void SalesHistoryDialog::onSaleSelected(int row)
{
    const int id = model->saleIdAt(row);
    selectedSaleId = id < 0 ? 0 : id;
    viewDetailsButton->setEnabled(true);
    // Asks the database rather than the loaded ids, so a refund made elsewhere since the last load
    // also disables the button.
    const bool refunded = database.refunds()->isRefunded(selectedSaleId);
    refundButton->setEnabled(!refunded);
    refundButton->setToolTip(refunded ? tr("This sale has already been refunded") : tr("Process refund"));
}

void SalesHistoryDialog::onViewDetailsClicked()
{
    if (selectedSaleId <= 0) {
        QMessageBox::warning(this, tr("No Selection"), tr("Please select a sale first."));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, tr("Sale Details"), history.detailsText(selectedSaleId),
                    QMessageBox::Ok, this);
    // Plain text keeps Qt from reading a product name with angle brackets as markup, and the
    // fixed-width font keeps the text's columns and rules aligned.
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(QStringLiteral("QLabel { font-family: 'Courier New', monospace; }"));
    box.exec();
}

// The refund runs in stages, and leaving at any question changes nothing: checks, confirmation
// with the planned split, reason, then the refund itself.
void SalesHistoryDialog::onRefundClicked()
{
    if (!UserManager::instance()->hasPermission(Permission::AdjustStock)) {
        QMessageBox::warning(this, tr("Access Denied"), tr("You do not have permission to process refunds."));
        return;
    }
    if (selectedSaleId < 1) {
        QMessageBox::warning(this, tr("No Selection"), tr("Please select a sale first."));
        return;
    }
    // The message boxes below run their own event loops, in which a pending reload can change
    // selectedSaleId. The copy keeps every step on the sale that was confirmed.
    const int saleId = selectedSaleId;
    // Asked again because the sale may have been refunded since its row was selected.
    if (database.refunds()->isRefunded(saleId)) {
        QMessageBox::information(this, tr("Already Refunded"),
                                 tr("Sale #%1 has already been refunded.").arg(saleId));
        return;
    }

    const Sale sale = database.sales()->getSaleById(saleId);
    const QList<SaleItem> items = database.sales()->getSaleItems(saleId);
    QString lines;
    for (const SaleItem& item : items) {
        // The name and the amount are filled in by one arg() call, so a product name containing
        // "%3" is not taken for a placeholder.
        lines += QStringLiteral("  \u2022 %1 \u00d7 %2  (%3)\n")
                     .arg(item.quantity)
                     .arg(item.productName, formatMoney(item.subtotal));
    }
    // This split is for the question only; the closing message shows the one the refund returned.
    const RefundSplit plan = database.refunds()->planRefund(saleId);
    // A terminal's sale: where its credit note belongs comes first.
    const QString notice = RefundService::terminalNotice(sale);
    // The arg() calls apply to the translated text alone, so a percent sign in the notice stays
    // untouched.
    const QString question = (notice.isEmpty() ? QString() : notice + QStringLiteral("\n\n")) +
        tr("Process full refund for Sale #%1?\n\nItems to return to inventory:\n%2\nRefund amount: %3\n%4\n\n"
           "This action cannot be undone.")
            .arg(sale.id)
            .arg(lines, formatMoney(sale.total), RefundService::splitText(plan));
    // No is the default button, so pressing Enter by reflex does not refund.
    if (plainMessage(this, QMessageBox::Question, tr("Process Refund"), question,
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    bool ok = false;
    // The field starts with a usable reason, so accepting it unchanged is enough. Cancelling or
    // entering just spaces ends the refund with the warning below.
    const QString reason = QInputDialog::getText(this, tr("Refund Reason"), tr("Enter reason for refund (required):"),
                                                 QLineEdit::Normal, tr("Customer return"), &ok);
    if (!ok || reason.trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("Reason Required"), tr("A reason is required to process a refund."));
        return;
    }

    RefundService service(database);
    // The last argument is true exactly when a notice existed, and by this point the user has read
    // it in the question and answered Yes.
    const RefundOutcome outcome = service.refund(saleId, reason, !notice.isEmpty());
    if (!outcome.ok) {
        plainMessage(this, QMessageBox::Critical, tr("Refund Failed"),
                     tr("Failed to process refund for Sale #%1.\nPlease try again or contact support.").arg(saleId)
                         + QStringLiteral("\n\n") + outcome.error);
        return;
    }
    // The refund itself stands here, so the warning does not end the method and the row is still
    // marked.
    if (!outcome.ledgerWarning.isEmpty())
        plainMessage(this, QMessageBox::Warning, tr("Ledger not updated"), outcome.ledgerWarning);

    // The mark has to be set first: saleChanged() makes the view ask for the row again, and the
    // model takes the refunded state from history.
    history.markRefunded(saleId);
    model->saleChanged(saleId);
    refundButton->setEnabled(false);
    refundButton->setToolTip(tr("This sale has already been refunded"));

    plainMessage(this, QMessageBox::Information, tr("Refund Processed"),
                 tr("Refund for Sale #%1 processed successfully.\n\nAmount refunded: %2\nItems returned to "
                    "inventory: %3\nReason: %4")
                         .arg(QString::number(sale.id), formatMoney(sale.total), QString::number(items.size()),
                              reason)
                     + QStringLiteral("\n\n") + RefundService::splitText(outcome.split));
}

void SalesHistoryDialog::onExportClicked()
{
    // A refusal ends here, before a file name is asked for.
    if (!checkPermission(this, Permission::ExportReports, tr("export reports")))
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export Sales"),
        QStringLiteral("Sales_%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
        tr("CSV Files (*.csv)"));
    // An empty path means that the file dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!history.exportCsv(path, &error)) {
        plainMessage(this, QMessageBox::Critical, tr("Export Error"),
                     tr("Could not create export file.") + QStringLiteral("\n") + error);
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("Export Complete"), tr("Sales exported to:\n%1").arg(path));
}
