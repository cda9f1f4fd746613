/*
 * Shows the trial balance for a date range, posts manual journal entries and exports journal lines
 * as CSV. LedgerDialog reads its two date fields afresh for each refresh and export, and opens
 * JournalEntryForm for a new entry. The form collects its table rows and hands them to
 * postManualEntry; when it closes as accepted, the dialog reloads the balance. Permissions are
 * checked again when an action runs, not just when its button is set up.
 */
#include "accounting/ledgerdialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "accounting/ledgerjournal.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Kept as a plain literal and translated at the point of use, because a static initialiser would
// run before any translator is installed.
const char kViewOnly[] = "Your role can view this but not change it.";

// The caller owns the returned item until it is given to a table with setItem, which takes it
// over.
QTableWidgetItem* readOnlyItem(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

JournalEntryForm::JournalEntryForm(Ledger* ledger, QWidget* parent)
    : QDialog(parent)
    , m_ledger(ledger)
{
    setWindowTitle(tr("New Journal Entry"));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_date = new QDateEdit(QDate::currentDate());
    m_date->setCalendarPopup(true);
    m_memo = new QLineEdit;
    m_memo->setPlaceholderText(tr("What is this entry for?"));
    form->addRow(tr("Date:"), m_date);
    form->addRow(tr("Memo:"), m_memo);
    layout->addLayout(form);

    m_lines = new QTableWidget(0, 3);
    m_lines->setHorizontalHeaderLabels({tr("Account"), tr("Debit"), tr("Credit")});
    m_lines->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lines->verticalHeader()->setVisible(false);
    layout->addWidget(m_lines, 1);

    auto* add = new QPushButton(tr("Add line"));
    connect(add, &QPushButton::clicked, this, &JournalEntryForm::addLine);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch();
    layout->addLayout(addRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Post Entry"));
    // Ok leads to post() and not straight to accept(), so the form closes only after the entry has
    // been posted and stays open with its input when posting fails.
    connect(buttons, &QDialogButtonBox::accepted, this, &JournalEntryForm::post);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must come before the first addLine(), which fills its account list from m_accounts. Lines
    // added later use this same list, so accounts created while the form is open do not appear.
    m_accounts = m_ledger->accounts();
    for (int i = 0; i < 4; ++i)
        addLine();
}

void JournalEntryForm::addLine()
{
    const int row = m_lines->rowCount();
    m_lines->insertRow(row);
    auto* account = new QComboBox;
    // The first entry carries an empty code and means that no account is chosen; fillLine falls
    // back to it.
    account->addItem(QStringLiteral("—"), QString());
    for (const GLAccount& a : m_accounts)
        account->addItem(a.code + QStringLiteral("  ") + a.name, a.code);
    m_lines->setCellWidget(row, 0, account);
    const int decimals = moneyFormatStore().decimals;
    for (int column : {1, 2}) {
        auto* amount = new QDoubleSpinBox;
        // Only 0, 2 and 3 decimals are used: a setting of 3 gives 3, 0 gives 0, and anything else,
        // such as 1, gives 2. This is set before the range because the spin box rounds its limits
        // to the current number of decimals.
        amount->setDecimals(decimals == 3 ? 3 : decimals == 0 ? 0 : 2);
        amount->setRange(0.0, 99999999.99);
        m_lines->setCellWidget(row, column, amount);
    }
}

// The row must already exist, since the cell widgets are used without a check; call addLine()
// first if needed.
void JournalEntryForm::fillLine(int row, const QString& account, double debit, double credit)
{
    auto* combo = qobject_cast<QComboBox*>(m_lines->cellWidget(row, 0));
    // findData returns -1 for a code that is not in the list, and qMax turns that into index 0,
    // the blank entry.
    combo->setCurrentIndex(qMax(0, combo->findData(account)));
    qobject_cast<QDoubleSpinBox*>(m_lines->cellWidget(row, 1))->setValue(debit);
    qobject_cast<QDoubleSpinBox*>(m_lines->cellWidget(row, 2))->setValue(credit);
}

// Checks the right, gathers the rows, asks for confirmation and then posts. A "No" or a failed
// posting returns to the form with the input intact.
void JournalEntryForm::post()
{
    if (!UserManager::instance()->hasPermission(Permission::ManageFinance)) {
        plainMessage(this, QMessageBox::Warning, tr("Access Denied"),
                 tr("You do not have permission to %1.").arg(tr("post journal entries")));
        return;
    }
    QList<JournalFormLine> rows;
    // Untouched rows are passed on as well, with an empty account code and two zero amounts;
    // nothing is filtered here.
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        auto* combo = qobject_cast<QComboBox*>(m_lines->cellWidget(row, 0));
        rows.append({combo->currentData().toString(),
                     qobject_cast<QDoubleSpinBox*>(m_lines->cellWidget(row, 1))->value(),
                     qobject_cast<QDoubleSpinBox*>(m_lines->cellWidget(row, 2))->value()});
    }
    if (QMessageBox::question(this, tr("Post Journal Entry"),
                              tr("Post this entry to the ledger? Posted entries are part of the permanent audit "
                                 "trail and can't be edited afterwards."),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QString error;
    const int id = postManualEntry(*m_ledger, m_date->date(), m_memo->text(), rows, &error);
    // A negative id signals failure, and error then holds the text shown to the user.
    if (id < 0) {
        plainMessage(this, QMessageBox::Warning, tr("Entry Not Posted"), error);
        return;
    }
    // Stored before accept(), which ends exec(), so the id is in place when the caller continues.
    m_postedId = id;
    accept();
}

LedgerDialog::LedgerDialog(Ledger* ledger, QWidget* parent)
    : BaseDialog(tr("General Ledger"), parent, QSize(720, 560))
    , m_ledger(ledger)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("General Ledger — Trial Balance"));
    title->setProperty("role", "dialogTitle");
    layout->addWidget(title);

    auto* row = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    // The range starts as the current month to date: opened on the 17th, it runs from the 1st to
    // the 17th.
    m_from = new QDateEdit(QDate(today.year(), today.month(), 1));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(today);
    m_to->setCalendarPopup(true);
    auto* refreshButton = new QPushButton(tr("Refresh"));
    refreshButton->setToolTip(tr("Reload the trial balance for the chosen dates"));
    connect(refreshButton, &QPushButton::clicked, this, &LedgerDialog::refresh);
    auto* exportButton = new QPushButton(tr("Export for QuickBooks/Xero (CSV)..."));
    exportButton->setToolTip(tr("Export journal lines as a CSV for QuickBooks or Xero"));
    connect(exportButton, &QPushButton::clicked, this, &LedgerDialog::exportJournalCsv);
    m_newEntry = new QPushButton(tr("New Journal Entry..."));
    m_newEntry->setToolTip(tr("Post a manual journal entry"));
    m_newEntry->setProperty("kind", "primary");
    connect(m_newEntry, &QPushButton::clicked, this, &LedgerDialog::newEntry);
    // Without the right, the button stays visible but disabled, with a tooltip giving the reason.
    // newEntry() and the form's post() still check for themselves.
    if (!UserManager::instance()->hasPermission(Permission::ManageFinance)) {
        m_newEntry->setEnabled(false);
        m_newEntry->setToolTip(tr(kViewOnly));
    }
    row->addWidget(new QLabel(tr("From:")));
    row->addWidget(m_from);
    row->addWidget(new QLabel(tr("To:")));
    row->addWidget(m_to);
    row->addWidget(refreshButton);
    row->addStretch();
    row->addWidget(exportButton);
    row->addWidget(m_newEntry);
    layout->addLayout(row);

    m_table = new QTableWidget(0, 5);
    m_table->setHorizontalHeaderLabels({tr("Code"), tr("Account"), tr("Type"), tr("Debit"), tr("Credit")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    layout->addWidget(m_table, 1);

    m_totals = new QLabel;
    m_totals->setProperty("bold", "true");
    layout->addWidget(m_totals);
    addFooter(layout, QString(), Close);
    // Comes last because it reads both date fields and fills the table and totals label created
    // above.
    refresh();
}

void LedgerDialog::refresh()
{
    const QList<TrialRow> rows = m_ledger->trialBalance(m_from->date(), m_to->date());
    // Going through zero rows drops the old items, so nothing from the previous range remains.
    m_table->setRowCount(0);
    m_table->setRowCount(rows.size());
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < rows.size(); ++i) {
        const TrialRow& r = rows.at(i);
        m_table->setItem(i, 0, readOnlyItem(r.code));
        m_table->setItem(i, 1, readOnlyItem(r.name));
        m_table->setItem(i, 2, readOnlyItem(Ledger::accountTypeName(r.type)));
        // A zero side is left blank, so an account with only a debit shows an empty credit cell.
        m_table->setItem(i, 3, readOnlyItem(r.debit != 0 ? formatMoney(r.debit) : QString(), right));
        m_table->setItem(i, 4, readOnlyItem(r.credit != 0 ? formatMoney(r.credit) : QString(), right));
    }
    const TrialTotals totals = trialTotals(rows);
    m_totals->setText(trialTotalsText(totals));
    const QString kind = totals.balanced() ? QStringLiteral("success") : QStringLiteral("danger");
    // A style sheet rule that depends on a property is not applied again when the property
    // changes, hence the unpolish and polish. They run only when the state flips, and on the first
    // call, when the property is still unset.
    if (m_totals->property("kind").toString() != kind) {
        m_totals->setProperty("kind", kind);
        m_totals->style()->unpolish(m_totals);
        m_totals->style()->polish(m_totals);
    }
}

void LedgerDialog::newEntry()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("post journal entries")))
        return;
    JournalEntryForm form(m_ledger, this);
    // A cancelled form has posted nothing, so the table is reloaded only after an accepted one.
    if (form.exec() == QDialog::Accepted)
        refresh();
}

void LedgerDialog::exportJournalCsv()
{
    if (!checkPermission(this, Permission::ExportReports, tr("export reports")))
        return;
    // Checked before the file dialog so that nobody picks a file name for an empty range.
    if (journalLineCount(m_from->date(), m_to->date()) == 0) {
        plainMessage(this, QMessageBox::Information, tr("Export"), tr("No posted journal lines in this date range."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Journal for QuickBooks/Xero"), QString(),
                                                      tr("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    exportJournalTo(path);
}

// Returns the number of lines written, 0 if the range is empty, or -1 if permission is missing or
// the export failed. It repeats the checks of exportJournalCsv() because it can be called directly
// with a path.
int LedgerDialog::exportJournalTo(const QString& path)
{
    if (!checkPermission(this, Permission::ExportReports, tr("export reports")))
        return -1;
    const int expected = journalLineCount(m_from->date(), m_to->date());
    if (expected == 0) {
        plainMessage(this, QMessageBox::Information, tr("Export"), tr("No posted journal lines in this date range."));
        return 0;
    }
    // The empty button text leaves out the cancel button, so the export cannot be stopped from
    // here. The line count is the maximum, so 50 of 200 lines shows as a quarter done.
    QProgressDialog progress(tr("Exporting journal lines..."), QString(), 0, expected, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // The leading "::" picks the free function; inside this class the plain name would find the
    // member of the same name. The callback keeps the window painted during the export but holds
    // back user input, so no second action can start in the middle.
    const JournalExport result = ::exportJournalCsv(m_from->date(), m_to->date(), path, [&progress](int done) {
        progress.setValue(done);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    progress.reset();
    if (!result.ok) {
        plainMessage(this, QMessageBox::Warning, tr("Export Failed"),
                 tr("Could not open file for writing.") + QStringLiteral("\n") + result.error);
        return -1;
    }
    plainMessage(this, QMessageBox::Information, tr("Export Successful"),
             tr("Exported %1 journal line(s) to CSV.").arg(result.lines));
    return result.lines;
}
