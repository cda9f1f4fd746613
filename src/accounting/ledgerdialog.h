#pragma once

#include "app/dialogkit.h"
#include "data/ledger.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The form of one manual journal entry. Closes as accepted only when the
// ledger took the entry.
class JournalEntryForm : public QDialog
{
    Q_OBJECT

public:
    JournalEntryForm(Ledger* ledger, QWidget* parent = nullptr);

    QDateEdit* dateEdit() const { return m_date; }
    QLineEdit* memoEdit() const { return m_memo; }
    QTableWidget* linesTable() const { return m_lines; }
    int postedId() const { return m_postedId; }
    // Sets row `row` to the account code and the amounts in major units.
    void fillLine(int row, const QString& account, double debit, double credit);

public slots:
    void addLine();
    void post();

private:
    Ledger* m_ledger;
    QList<GLAccount> m_accounts;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_memo = nullptr;
    QTableWidget* m_lines = nullptr;
    int m_postedId = -1;
};

// The general ledger: trial balance of a period, manual journal entries and
// the journal export for accounting packages.
class LedgerDialog : public BaseDialog
{
    Q_OBJECT

public:
    LedgerDialog(Ledger* ledger, QWidget* parent = nullptr);

    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QTableWidget* table() const { return m_table; }
    QLabel* totalsLabel() const { return m_totals; }
    QPushButton* newEntryButton() const { return m_newEntry; }
    // Writes the period's journal to `path`; the number of lines or -1.
    int exportJournalTo(const QString& path);

public slots:
    void refresh();
    void newEntry();
    void exportJournalCsv();

private:
    Ledger* m_ledger;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_totals = nullptr;
    QPushButton* m_newEntry = nullptr;
};
