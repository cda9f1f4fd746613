/*
 * Declares the payroll window: a table of employees, a table of payslips, a period field and two
 * labels, driven by public slots for staff changes, the pay run and the rates. The accessors hand
 * out the live widgets, so whoever holds one works on what the user sees.
 */
#pragma once

#include "accounting/payroll.h"
#include "app/dialogkit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Employees, the statutory rates and the month's pay run with its payslips.
class PayrollDialog : public BaseDialog
{
    Q_OBJECT

public:
    PayrollDialog(Payroll* payroll, QWidget* parent = nullptr);

    void showRun(int runId);
    void refreshRatesCaption();
    // The rates dialog; true when it saved.
    static bool editStatutoryRates(QWidget* parent, Payroll& payroll);

    QTableWidget* employeeTable() const { return m_employees; }
    QTableWidget* payslipTable() const { return m_payslips; }
    QLineEdit* periodEdit() const { return m_period; }
    QLabel* totalsLabel() const { return m_totals; }
    QLabel* captionLabel() const { return m_caption; }
    QList<QPushButton*> actionButtons() const { return m_actions; }

public slots:
    void refreshEmployees();
    void addEmployee();
    void editEmployee();
    void removeEmployee();
    void runPayroll();
    void editRates();

private:
    bool mayChange();
    // The employee form; false when cancelled.
    bool askEmployee(const QString& title, Employee& employee);

    // A raw pointer, and the class declares no destructor to release it, so the object must stay
    // alive for as long as the dialog uses it.
    Payroll* m_payroll;
    // The widget pointers start null, and an accessor returns null until its widget is assigned.
    QTableWidget* m_employees = nullptr;
    QLineEdit* m_period = nullptr;
    QTableWidget* m_payslips = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_caption = nullptr;
    QList<QPushButton*> m_actions;
};
