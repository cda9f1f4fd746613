#pragma once

#include "app/dialogkit.h"
#include "reports/reporttable.h"

class Database;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

// The detailed reports: one table with a summary banner, and exports of
// what is shown as CSV and PDF. Nothing is read until Generate Report.
class ReportsDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit ReportsDialog(Database& db, QWidget* parent = nullptr);
    ~ReportsDialog() override;

    const ReportTable& shownReport() const { return m_model->table(); }

private slots:
    void onGenerateReport();
    void onExportToPDF();
    void onExportToCSV();
    void onReportTypeChanged(int index);

private:
    void setupUI();

    Database& m_db;
    QComboBox* m_type = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_csv = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_banner = nullptr;
    ReportTableModel* m_model = nullptr;
};
