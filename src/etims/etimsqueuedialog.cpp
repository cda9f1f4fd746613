/*
 * Shows the newest queue rows in a table with a summary line, and lets a permitted user send
 * refused or held ones again. The table is rebuilt from the queue at opening, on each change
 * signalled by the service, when the filter is toggled and after a retry. Each cell carries the
 * row id and an effective status, and the retry of selected rows works from these and not from the
 * translated text. A credit note blocked by its sale stands for that sale, so retrying it retries
 * the sale.
 */
#include "etims/etimsqueuedialog.h"

#include "app/balancedcolumns.h"
#include "app/permissiongate.h"
#include "etims/etimsservice.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Holds the untranslated status that retrySelected() decides by. Qt::UserRole beside it holds the
// queue row id.
constexpr int kStatusRole = Qt::UserRole + 1;
// Retrying a queued invoice changes no setting: the roles that see the
// filing figures may do it (the prefix and key stay on Access Settings).
constexpr Permission kRetryRight = Permission::ViewFinance;
// Position of "Detail" both in the header labels and in the cells built by refresh(); the three
// must move together.
constexpr int kDetailColumn = 4;
constexpr int kDetailWidth = 340;

// Long messages wrap inside a column of bounded width instead of pushing
// the columns after them off the window.
class WrappedDetailDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // With 12 pixels of padding, text up to 328 pixels wide stays on one line. Anything wider is
    // measured wrapped at 328, in a rectangle tall enough not to limit it, and asks for the full
    // 340 and the height it needs.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        const QFontMetrics& fm = option.fontMetrics;
        const int line = fm.horizontalAdvance(text) + 12;
        if (line <= kDetailWidth)
            return QSize(line, fm.height() + 8);
        const QRect bounds = fm.boundingRect(QRect(0, 0, kDetailWidth - 12, 100000), Qt::TextWordWrap, text);
        return QSize(kDetailWidth, bounds.height() + 8);
    }
};

// A stored UTC stamp shown as local date, hour and minute.
QString localStamp(const QString& stamp)
{
    // The trailing Z makes the text parse as UTC, without which the conversion below would shift
    // nothing: T21:30:00Z shows as 00:30 of the next day at UTC+3. Text that does not parse is
    // shown cut to the minute.
    const QDateTime utc = QDateTime::fromString(stamp, Qt::ISODate);
    if (!utc.isValid())
        return stamp.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

EtimsQueueDialog::EtimsQueueDialog(EtimsService* service, QWidget* parent)
    : BaseDialog(tr("KRA eTIMS queue"), parent, QSize(900, 520), QSize(640, 360))
    , m_service(service)
{
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    // Some of the text comes from the service, so it must not be interpreted as markup.
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);

    m_table = new QTableWidget(0, 6, this);
    m_table->setHorizontalHeaderLabels(
        {tr("Sale"), tr("Type"), tr("Status"), tr("KRA receipt"), tr("Detail"), tr("Updated")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(true);
    // The view does not take ownership of a delegate; the table as its parent is what deletes it.
    m_table->setItemDelegateForColumn(kDetailColumn, new WrappedDetailDelegate(m_table));
    BalancedColumns::attach(m_table, 60);
    layout->addWidget(m_table, 1);

    m_showFiled = new QCheckBox(tr("Also show invoices already filed"), this);
    layout->addWidget(m_showFiled);

    auto* retrySelectedButton = new QPushButton(tr("Retry selected"), this);
    retrySelectedButton->setToolTip(tr("Build the invoice again from the sale's current details and send it"));
    auto* retryAllButton = new QPushButton(tr("Retry all refused"), this);
    addFooter(layout, QString(), Close, {retrySelectedButton, retryAllButton});

    connect(m_showFiled, &QCheckBox::toggled, this, &EtimsQueueDialog::refresh);
    connect(retrySelectedButton, &QPushButton::clicked, this, &EtimsQueueDialog::retrySelected);
    connect(retryAllButton, &QPushButton::clicked, this, &EtimsQueueDialog::retryAllRefused);
    // Without a service the dialog still opens, with an empty table, because refresh() returns
    // early.
    if (service)
        connect(service, &EtimsService::changed, this, &EtimsQueueDialog::refresh);
    // Has to come after the check box and the table are created, as refresh() reads the one and
    // fills the other.
    refresh();
}

// For display only. A status not known here is shown as stored.
QString EtimsQueueDialog::statusText(const QString& status)
{
    if (status == QLatin1String("pending"))
        return tr("Waiting to send");
    if (status == QLatin1String("waiting"))
        return tr("Sent, waiting for KRA");
    if (status == QLatin1String("accepted"))
        return tr("Filed with KRA");
    if (status == QLatin1String("rejected"))
        return tr("Needs attention");
    if (status == QLatin1String("needs_support"))
        return tr("Check with DigiTax");
    return status;
}

// Rebuilds the whole table, so items and row positions from before the call are no longer valid.
void EtimsQueueDialog::refresh()
{
    if (!m_service)
        return;
    EtimsQueue& queue = m_service->queue();
    const QList<EtimsQueueRow> rows = queue.recent(300, m_showFiled->isChecked());
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const EtimsQueueRow& row = rows[r];
        QString status = statusText(row.status);
        QString detail = row.message;
        QString effective = row.status;
        // A result other than 0 is the id of the sale's queue row. The note itself could not be
        // sent, so it is stored as, say, "held:42", and retrySelected() takes 42 from it.
        if (const int saleRow = m_service->heldBySaleRow(row)) {
            // It can only go once its sale has been filed: shown, and
            // retried, with that sale.
            status = tr("Needs attention");
            detail = tr("Waits for sale #%1, which needs attention: retry the sale.").arg(row.originalSaleId);
            effective = QStringLiteral("held:%1").arg(saleRow);
        }
        const QStringList cells{QStringLiteral("#%1").arg(row.saleId),
                                row.kind == QLatin1String("credit_note") ? tr("Refund (credit note)") : tr("Sale"),
                                status,
                                row.receiptNo > 0 ? QString::number(row.receiptNo) : QString(),
                                detail,
                                localStamp(row.updatedAt)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Set on every cell, so the id can be read from any column; retrySelected() uses
            // column 0. The table takes ownership of the items.
            item->setData(Qt::UserRole, row.id);
            item->setData(kStatusRole, effective);
            m_table->setItem(r, c, item);
        }
    }
    // Row heights depend on the wrapped detail text, so this waits until all cells are filled.
    m_table->resizeRowsToContents();

    // Taken from the service and not from the table, which holds at most 300 rows and may leave
    // out filed ones.
    const EtimsQueueCounts counts = m_service->counts();
    QString text = tr("%1 waiting to be filed, %2 need attention, %3 filed with KRA.")
                       .arg(counts.waiting)
                       .arg(counts.attention)
                       .arg(counts.accepted);
    // Only the first reason that applies is shown, with a refused key ahead of an inactive service
    // and a claim problem.
    if (m_service->keyRefused())
        text += tr("\nDigiTax refused the API key: nothing is being sent until it is corrected in Settings > "
                   "Preferences > KRA eTIMS.");
    else if (!m_service->isActive())
        text += QLatin1Char('\n') + m_service->inactiveReason();
    else if (const QString problem = m_service->claimProblem(); !problem.isEmpty())
        text += QLatin1Char('\n') + problem;
    m_summary->setText(text);
}

// Gathers the ids, asks about the held ones, and only then retries, so nothing has been sent if
// the user backs out.
void EtimsQueueDialog::retrySelected()
{
    if (!m_service || !checkPermission(this, kRetryRight, tr("retry eTIMS invoices")))
        return;
    // Collected before any retry, because a change signal rebuilds the table and would invalidate
    // the selected indexes.
    QList<int> ids;
    QSet<int> seen;
    const QModelIndexList selected = m_table->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected) {
        const QString status = index.data(kStatusRole).toString();
        int id = index.data(Qt::UserRole).toInt();
        // "held:42" becomes 42, the sale's own row. Rows that are pending, waiting or accepted are
        // skipped.
        if (status.startsWith(QLatin1String("held:")))
            id = status.mid(5).toInt();
        else if (status != QLatin1String("rejected") && status != QLatin1String("needs_support"))
            continue;
        // Selecting a blocked credit note together with its sale gives the same id twice; it must
        // be retried once.
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    if (ids.isEmpty()) {
        QMessageBox::information(this, tr("Nothing to retry"), tr("Select a row that needs attention."));
        return;
    }
    EtimsQueue& queue = m_service->queue();
    // Skips reading the rows one by one when no row in the queue is held.
    if (queue.count(QStringLiteral("needs_support")) > 0) {
        for (int id : std::as_const(ids)) {
            // Read from the queue again, since the status may differ from the one in the table,
            // and a blocked note was swapped for its sale.
            const EtimsQueueRow row = queue.byId(id);
            if (row.status != QLatin1String("needs_support"))
                continue;
            // A sale DigiTax may hold under its old number would be filed a
            // second time under the new one.
            const QString text = m_service->retryRenumbersHeldSale(row)
                ? tr("DigiTax may already hold sale #%1 as %2: it was sent before the till stopped. Sending it "
                     "again as %3 would file one sale twice under two numbers.\n\nCheck %2 in your DigiTax "
                     "dashboard first. Send it as %3 anyway?")
                      .arg(QString::number(row.saleId), row.traderInvoiceNo, m_service->retryNumber(row))
                : tr("DigiTax may already have this invoice. Sending it again could file it twice.\n\nCheck the "
                     "invoice in your DigiTax dashboard first. Send it again anyway?");
            const auto answer = QMessageBox::question(this, tr("Check DigiTax first"), text,
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            // One No gives up the whole batch. The question runs an event loop, during which the
            // service may go away, hence the second test.
            if (answer != QMessageBox::Yes || !m_service)
                return;
        }
    }
    // Every held row left was confirmed above.
    for (int id : std::as_const(ids))
        m_service->retry(id, true);
    refresh();
}

void EtimsQueueDialog::retryAllRefused()
{
    if (!m_service || !checkPermission(this, kRetryRight, tr("retry eTIMS invoices")))
        return;
    int queued = 0;
    // The list is a copy, so retries cannot disturb the loop. Rows in needs_support are left out
    // because they may be filed already and need the question that retrySelected() asks.
    for (const EtimsQueueRow& row : m_service->queue().needingAttention()) {
        if (row.status == QLatin1String("rejected") && m_service->retry(row.id))
            ++queued;
    }
    // Counts only retries that reported success, so refused rows that could not be queued lead to
    // the second message when none went through.
    if (queued > 0)
        QMessageBox::information(this, tr("Retry"), tr("%1 invoice(s) queued again.").arg(queued));
    else
        QMessageBox::information(this, tr("Retry"),
                                 tr("Nothing could be queued again. The reasons are shown on each row."));
    refresh();
}
