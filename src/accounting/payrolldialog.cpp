#include "accounting/payrolldialog.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "accounting/statutoryratesform.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char kManage[] = "change payroll";

QTableWidgetItem* cell(const QString& text, bool money = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (money)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidget* table(const QStringList& headers)
{
    auto* t = new QTableWidget(0, headers.size());
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    return t;
}

} // namespace

PayrollDialog::PayrollDialog(Payroll* payroll, QWidget* parent)
    : BaseDialog(tr("Payroll"), parent, QSize(820, 640))
    , m_payroll(payroll)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Payroll"));
    title->setProperty("role", "dialogTitle");
    layout->addWidget(title);

    auto* staff = new QGroupBox(tr("Employees"));
    auto* staffLayout = new QVBoxLayout(staff);
    m_employees = table({tr("Name"), tr("ID No."), tr("KRA PIN"), tr("Gross/month")});
    m_employees->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_employees->setSelectionMode(QAbstractItemView::SingleSelection);
    staffLayout->addWidget(m_employees);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("Add"));
    add->setProperty("kind", "primary");
    auto* edit = new QPushButton(tr("Edit"));
    auto* remove = new QPushButton(tr("Deactivate"));
    auto* rates = new QPushButton(tr("Statutory Rates..."));
    connect(add, &QPushButton::clicked, this, &PayrollDialog::addEmployee);
    connect(edit, &QPushButton::clicked, this, &PayrollDialog::editEmployee);
    connect(remove, &QPushButton::clicked, this, &PayrollDialog::removeEmployee);
    connect(rates, &QPushButton::clicked, this, &PayrollDialog::editRates);
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(rates);
    staffLayout->addLayout(buttons);
    m_caption = new QLabel;
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setProperty("textScale", "sm");
    m_caption->setProperty("kind", "muted");
    staffLayout->addWidget(m_caption);
    layout->addWidget(staff);

    auto* runBox = new QGroupBox(tr("Run Payroll"));
    auto* runRow = new QHBoxLayout(runBox);
    runRow->addWidget(new QLabel(tr("Period (yyyy-MM):")));
    m_period = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
    m_period->setMaximumWidth(120);
    runRow->addWidget(m_period);
    auto* run = new QPushButton(tr("Run && Post to Ledger"));
    run->setProperty("kind", "primary");
    connect(run, &QPushButton::clicked, this, &PayrollDialog::runPayroll);
    runRow->addWidget(run);
    runRow->addStretch();
    layout->addWidget(runBox);

    m_payslips = table({tr("Employee"), tr("Gross"), tr("NSSF"), tr("SHIF"), tr("Housing"), tr("PAYE"), tr("Net")});
    layout->addWidget(m_payslips, 1);
    m_totals = new QLabel;
    m_totals->setProperty("bold", "true");
    layout->addWidget(m_totals);
    addFooter(layout, QString(), Close);

    m_actions = {add, edit, remove, rates, run};
    if (!UserManager::instance()->hasPermission(Permission::ManagePayroll)) {
        for (QPushButton* b : m_actions) {
            b->setEnabled(false);
            b->setToolTip(tr("Your role can view this but not change it."));
        }
    }
    refreshRatesCaption();
    refreshEmployees();
    const QList<PayRun> runs = m_payroll->payRuns();
    if (!runs.isEmpty())
        showRun(runs.first().id);
}

bool PayrollDialog::mayChange()
{
    return checkPermission(this, Permission::ManagePayroll, tr(kManage));
}

void PayrollDialog::refreshEmployees()
{
    m_employees->setRowCount(0);
    const QList<Employee> list = m_payroll->employees(true);
    m_employees->setRowCount(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const Employee& e = list.at(i);
        QTableWidgetItem* name = cell(e.name);
        name->setData(Qt::UserRole, e.id);
        m_employees->setItem(i, 0, name);
        m_employees->setItem(i, 1, cell(e.idNumber));
        m_employees->setItem(i, 2, cell(e.kraPin));
        m_employees->setItem(i, 3, cell(formatMoney(e.grossSalary), true));
    }
}

bool PayrollDialog::askEmployee(const QString& title, Employee& employee)
{
    QDialog form(this);
    form.setWindowTitle(title);
    auto* layout = new QFormLayout(&form);
    auto* name = new QLineEdit(employee.name);
    auto* idNumber = new QLineEdit(employee.idNumber);
    auto* pin = new QLineEdit(employee.kraPin);
    QDoubleSpinBox* gross = StatutoryRatesForm::moneySpin();
    gross->setValue(moneyToMajor(employee.grossSalary));
    layout->addRow(tr("Name:"), name);
    layout->addRow(tr("ID No.:"), idNumber);
    layout->addRow(tr("KRA PIN:"), pin);
    layout->addRow(tr("Gross/month:"), gross);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &form, [&] {
        if (name->text().trimmed().isEmpty()) {
            plainMessage(&form, QMessageBox::Warning, tr("Name Required"), tr("Enter the employee's name."));
            return;
        }
        form.accept();
    });
    connect(box, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    if (form.exec() != QDialog::Accepted)
        return false;
    employee.name = name->text().trimmed();
    employee.idNumber = idNumber->text().trimmed();
    employee.kraPin = pin->text().trimmed();
    employee.grossSalary = moneyFromMajor(gross->value());
    return true;
}

void PayrollDialog::addEmployee()
{
    if (!mayChange())
        return;
    Employee e;
    if (!askEmployee(tr("Add Employee"), e))
        return;
    if (m_payroll->addEmployee(e) < 0)
        plainMessage(this, QMessageBox::Warning, tr("Error"), m_payroll->lastError());
    else
        UserManager::instance()->logUserAction(QStringLiteral("Employee Added"),
                                               QStringLiteral("%1, gross %2").arg(e.name, formatMoney(e.grossSalary)));
    refreshEmployees();
}

void PayrollDialog::editEmployee()
{
    if (!mayChange())
        return;
    const int row = m_employees->currentRow();
    if (row < 0)
        return;
    const int id = m_employees->item(row, 0)->data(Qt::UserRole).toInt();
    const QList<Employee> all = m_payroll->employees(false);
    auto it = std::find_if(all.begin(), all.end(), [id](const Employee& e) { return e.id == id; });
    if (it == all.end())
        return;
    Employee e = *it;
    if (!askEmployee(tr("Edit Employee"), e))
        return;
    if (!m_payroll->updateEmployee(e))
        plainMessage(this, QMessageBox::Warning, tr("Error"), m_payroll->lastError());
    else
        UserManager::instance()->logUserAction(QStringLiteral("Employee Updated"),
                                               QStringLiteral("%1 (#%2), gross %3")
                                                   .arg(e.name, QString::number(e.id),
                                                        formatMoney(e.grossSalary)));
    refreshEmployees();
}

void PayrollDialog::removeEmployee()
{
    if (!mayChange())
        return;
    const int row = m_employees->currentRow();
    if (row < 0)
        return;
    if (plainMessage(this, QMessageBox::Question, tr("Deactivate Employee"),
                     tr("Remove this employee from future pay runs?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const int id = m_employees->item(row, 0)->data(Qt::UserRole).toInt();
    if (!m_payroll->deactivateEmployee(id))
        plainMessage(this, QMessageBox::Warning, tr("Error"), m_payroll->lastError());
    else
        UserManager::instance()->logUserAction(QStringLiteral("Employee Deactivated"),
                                               QStringLiteral("%1 (#%2)").arg(m_employees->item(row, 0)->text(), QString::number(id)));
    refreshEmployees();
}

bool PayrollDialog::editStatutoryRates(QWidget* parent, Payroll& payroll)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Statutory Rates (Finance Act)"));
    dialog.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new StatutoryRatesForm;
    form->setRates(payroll.rates());
    layout->addWidget(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    bool saved = false;
    connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!UserManager::instance()->hasPermission(Permission::ManagePayroll)) {
            plainMessage(&dialog, QMessageBox::Warning, tr("Access Denied"),
                         tr("You do not have permission to %1.").arg(tr(kManage)));
            return;
        }
        QString error;
        if (!form->validate(&error)) {
            plainMessage(&dialog, QMessageBox::Warning, tr("Rates Not Saved"), error);
            return;
        }
        const PayrollRates rates = form->harvest();
        if (!payroll.saveRates(rates)) {
            plainMessage(&dialog, QMessageBox::Warning, tr("Rates Not Saved"), payroll.lastError());
            return;
        }
        UserManager::instance()->logUserAction(QStringLiteral("Statutory Rates Saved"),
                                               QStringLiteral("Effective %1").arg(rates.effectiveDate));
        saved = true;
        dialog.accept();
    });
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    return saved;
}

void PayrollDialog::editRates()
{
    if (!mayChange())
        return;
    if (editStatutoryRates(this, *m_payroll))
        refreshRatesCaption();
}

void PayrollDialog::refreshRatesCaption()
{
    m_caption->setText(ratesCaption(m_payroll->rates()));
}

void PayrollDialog::runPayroll()
{
    if (!mayChange())
        return;
    const QString period = m_period->text().trimmed();
    if (!isValidPayPeriod(period)) {
        plainMessage(this, QMessageBox::Warning, tr("Invalid Period"), tr("Use the format yyyy-MM, e.g. 2025-06."));
        return;
    }
    const int earlier = m_payroll->runsForPeriod(period);
    if (earlier != 0) {
        const QString text = earlier < 0
            ? tr("Earlier runs for %1 could not be checked. Run it anyway?").arg(period)
            : tr("Payroll for %1 has already been run. Run it again and pay everyone a second time?").arg(period);
        if (plainMessage(this, QMessageBox::Question, tr("Period Already Paid"), text,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    if (plainMessage(this, QMessageBox::Question, tr("Run Payroll"),
                     tr("Compute payslips for ") + period + tr(" and post the totals to the General Ledger?"),
                     QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const int runId = m_payroll->runPayroll(period, QDate::currentDate(), true);
    if (runId < 0) {
        plainMessage(this, QMessageBox::Warning, tr("Payroll Failed"), m_payroll->lastError());
        return;
    }
    const PayslipTotals totals = payslipTotals(m_payroll->payslipsForRun(runId));
    UserManager::instance()->logUserAction(QStringLiteral("Payroll Run"),
                                           QStringLiteral("Run #%1 for %2, gross %3, net %4")
                                               .arg(runId)
                                               .arg(period, formatMoney(totals.gross), formatMoney(totals.net)));
    showRun(runId);
    plainMessage(this, QMessageBox::Information, tr("Payroll Posted"),
                 tr("Payroll for ") + period + tr(" was computed and posted to the ledger."));
}

void PayrollDialog::showRun(int runId)
{
    m_payslips->setRowCount(0);
    const QList<Payslip> slips = m_payroll->payslipsForRun(runId);
    m_payslips->setRowCount(slips.size());
    for (int i = 0; i < slips.size(); ++i) {
        const Payslip& p = slips.at(i);
        m_payslips->setItem(i, 0, cell(p.name));
        const Money amounts[6] = {p.gross, p.nssf, p.shif, p.housing, p.paye, p.net};
        for (int c = 0; c < 6; ++c)
            m_payslips->setItem(i, c + 1, cell(formatMoney(amounts[c]), true));
    }
    m_totals->setText(payslipTotalsText(payslipTotals(slips)));
}
