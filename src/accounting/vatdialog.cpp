/*
 * Builds the VAT window's two tabs and drives the period object behind them. Computing fills the
 * summary labels, the rows for other rates, the warning text and the payment button from one
 * computed period. Moving either date throws that result away, so a payment can only follow
 * figures that match the dates on screen. The payment path checks permission, then the computed
 * state and the amount, then asks for confirmation before it posts. The product tab leaves reading
 * and writing to its model.
 */
#include "accounting/vatdialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "accounting/producttaxcodemodel.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// The same engine pointer serves the dialog, its period object and the product model. It is used
// from here on without a null check, so it must be valid and outlive the window.
VatDialog::VatDialog(Vat* vat, QWidget* parent)
    : BaseDialog(tr("VAT"), parent, QSize(760, 600))
    , m_vat(vat)
    , m_period(vat)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("VAT"));
    title->setProperty("role", "dialogTitle");
    layout->addWidget(title);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs, 1);

    auto* returnTab = new QWidget;
    auto* returnLayout = new QVBoxLayout(returnTab);
    auto* row = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    // The period starts as the current month to date: opened on 17 March, it covers 1 to 17 March.
    m_from = new QDateEdit(QDate(today.year(), today.month(), 1));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(today);
    m_to->setCalendarPopup(true);
    auto* compute = new QPushButton(tr("Compute VAT-3"));
    compute->setProperty("kind", "primary");
    connect(compute, &QPushButton::clicked, this, &VatDialog::computeReturn);
    m_rate = new QLabel(vatRateText(m_vat->standardRate()));
    m_rate->setToolTip(tr("The standard VAT rate follows the sale-tax rate in Settings > Preferences > Tax."));
    row->addWidget(new QLabel(tr("From:")));
    row->addWidget(m_from);
    row->addWidget(new QLabel(tr("To:")));
    row->addWidget(m_to);
    row->addWidget(compute);
    row->addStretch();
    row->addWidget(m_rate);
    returnLayout->addLayout(row);

    auto* summary = new QGroupBox(tr("VAT-3 Summary"));
    auto* form = new QFormLayout(summary);
    m_summary = form;
    const QStringList captions{tr("Standard-rated sales (net):"), tr("Output VAT (on sales):"),
                               tr("Zero-rated sales:"),           tr("Exempt sales:"),
                               tr("Standard-rated purchases (net):"), tr("Input VAT (recoverable):"),
                               tr("Net VAT payable:")};
    // Labels and captions are paired by index, so reordering the captions means reordering the
    // amounts in computeReturn() too. Index 6 is the net figure, which is set separately there.
    for (int i = 0; i < 7; ++i) {
        m_values[i] = new QLabel(QStringLiteral("—"));
        m_values[i]->setProperty("bold", "true");
        form->addRow(captions.at(i), m_values[i]);
    }
    m_values[6]->setProperty("role", "amountTotal");
    returnLayout->addWidget(summary);
    m_warning = new QLabel;
    m_warning->setWordWrap(true);
    m_warning->setTextFormat(Qt::PlainText); // product names come from the catalogue
    m_warning->setProperty("kind", "warning");
    m_warning->hide();
    returnLayout->addWidget(m_warning);

    m_pay = new QPushButton(tr("Record VAT Payment to KRA..."));
    connect(m_pay, &QPushButton::clicked, this, &VatDialog::recordPayment);
    auto* payRow = new QHBoxLayout;
    payRow->addWidget(m_pay);
    payRow->addStretch();
    returnLayout->addLayout(payRow);
    auto* note = new QLabel(tr("VAT-3 is computed directly from sales and received purchase orders. Verify rates and "
                               "treatment against the current VAT Act before filing."));
    note->setWordWrap(true);
    note->setProperty("kind", "secondary");
    returnLayout->addWidget(note);
    returnLayout->addStretch();
    tabs->addTab(returnTab, tr("VAT-3 Return"));

    auto* codesTab = new QWidget;
    auto* codesLayout = new QVBoxLayout(codesTab);
    codesLayout->addWidget(new QLabel(tr("Set the VAT treatment for each product:")));
    m_model = new ProductTaxCodeModel(m_vat, this);
    m_products = makeProductTaxCodeView(m_model);
    // A refused or failed change is reported by the model as a signal, and the message box is
    // shown here.
    connect(m_model, &ProductTaxCodeModel::writeFailed, this, [this](const QString& error) {
        plainMessage(this, QMessageBox::Warning, tr("Tax Code Not Changed"), error);
    });
    codesLayout->addWidget(m_products, 1);
    tabs->addTab(codesTab, tr("Product Tax Codes"));

    addFooter(layout, QString(), Close);

    // The date signals are connected last because periodChanged() touches the summary, the warning
    // and the payment button, which must all exist by then.
    connect(m_from, &QDateEdit::dateChanged, this, &VatDialog::periodChanged);
    connect(m_to, &QDateEdit::dateChanged, this, &VatDialog::periodChanged);
    refreshProducts();
    // The window opens with figures already computed for the default dates, which also sets the
    // payment button's first state.
    computeReturn();
}

void VatDialog::periodChanged()
{
    // Figures shown always belong to the dates shown.
    m_period.clear();
    for (QLabel* value : m_values)
        value->setText(QStringLiteral("—"));
    showOtherRates({});
    m_warning->clear();
    m_warning->hide();
    updatePaymentButton();
}

void VatDialog::showOtherRates(const QList<Vat3Line>& lines)
{
    // removeRow() deletes the caption and the value label along with the row, so the pointers in
    // the list dangle until it is cleared below.
    for (QLabel* value : std::as_const(m_otherRates))
        m_summary->removeRow(value);
    m_otherRates.clear();
    // Each rate brings two lines. With one other rate they take rows 2 and 3, and the zero-rated
    // row moves from 2 to 4.
    int row = 2; // under the standard rate's two rows
    for (const Vat3Line& line : lines) {
        auto* value = new QLabel(formatMoney(line.amount));
        value->setProperty("bold", "true");
        m_summary->insertRow(row++, line.caption, value);
        m_otherRates.append(value);
    }
}

// Permission is tested first, so a user without it sees that reason even when nothing is computed.
// A computed net of zero or a credit still leaves the button enabled; recordPayment() then
// explains why nothing is posted.
void VatDialog::updatePaymentButton()
{
    if (!UserManager::instance()->hasPermission(Permission::ManageFinance)) {
        m_pay->setEnabled(false);
        m_pay->setToolTip(tr("Your role can view this but not change it."));
        return;
    }
    m_pay->setEnabled(m_period.computed());
    m_pay->setToolTip(m_period.computed() ? QString() : tr("Compute VAT-3 for these dates first."));
}

void VatDialog::computeReturn()
{
    m_period.compute(m_from->date(), m_to->date());
    const Vat3Return& f = m_period.figures();
    // The order here must follow the first six captions of the constructor.
    const Money amounts[6] = {f.standardSalesNet, f.outputVat, f.zeroRatedSales,
                              f.exemptSales,      f.standardPurchasesNet, f.inputVat};
    for (int i = 0; i < 6; ++i)
        m_values[i]->setText(formatMoney(amounts[i]));
    // The rows of the previous computation are removed first, so computing twice does not double
    // them.
    showOtherRates(vat3OtherRateLines(f));
    m_values[6]->setText(vat3NetText(m_period.netVat()));
    const QString warning = vat3WarningText(m_period.checks());
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
    updatePaymentButton();
}

// The permission is checked again here because this is a public slot and can be reached without
// the button.
void VatDialog::recordPayment()
{
    if (!checkPermission(this, Permission::ManageFinance, tr("record VAT payments")))
        return;
    if (!m_period.computed())
        return;
    // The computed state was settled above, so this branch means a net of zero or below.
    if (!m_period.payable()) {
        plainMessage(this, QMessageBox::Information, tr("Nothing to Pay"),
                 tr("Net VAT for this period is not payable (zero or a credit)."));
        return;
    }
    // Earlier payments are looked up by the period's last day only: one posted for 1 to 31 March
    // is also found for 15 to 31 March. A negative result means the lookup failed, and the user
    // decides whether to go on.
    const int prior = m_period.priorSettlements();
    if (prior != 0) {
        const QString text = prior < 0
            ? tr("Earlier VAT payments for this period could not be checked. Record this payment anyway?")
            : tr("A VAT payment dated %1 is already in the ledger. Record another one?")
                  .arg(QLocale().toString(m_period.to(), QLocale::ShortFormat));
        if (QMessageBox::question(this, tr("Payment Already Recorded"), text, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    // This question is asked even after the one about an earlier payment was answered with Yes,
    // since it is the one that shows the amount.
    if (QMessageBox::question(this, tr("Record VAT Payment"),
                              tr("Post a VAT payment of ") + formatMoney(m_period.netVat())
                                  + tr(" to the ledger (Dr VAT Output / Cr Bank)?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const int id = m_period.recordPayment();
    if (id < 0) {
        plainMessage(this, QMessageBox::Warning, tr("Posting Failed"), m_period.lastError());
        return;
    }
    plainMessage(this, QMessageBox::Information, tr("VAT Payment Posted"),
             tr("Recorded as ledger entry #") + QString::number(id) + QStringLiteral("."));
}

void VatDialog::refreshProducts()
{
    m_model->reload();
}
