#pragma once

#include "reports/analyticsdata.h"

#include <QDialog>
#include <QList>

class Database;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QTimer;
class ReportTableModel;

// Seven key figures of one period, the best and the slowest sellers and the
// sales of each hour, with a CSV of the figures. The period follows the
// quick-range list and the two date edits (debounced, so typing a date
// loads once).
class AnalyticsDashboard : public QDialog
{
    Q_OBJECT

public:
    explicit AnalyticsDashboard(Database& db, QWidget* parent = nullptr);
    ~AnalyticsDashboard() override;

    const Analytics::Period& period() const { return m_period; }
    // How many times the figures were read since the window was built.
    int loadCount() const { return m_loads; }

private slots:
    void onDateRangeChanged();
    void onRefreshClicked();
    void onExportClicked();
    void onQuickRangeSelected(const QString& range);

private:
    void setupUI();
    void loadData();
    QTableView* addTable(QTabWidget* tabs, const QString& tab, const QString& box, const QString& kind,
                         ReportTableModel** model);
    void updateMetricsDisplay(const Analytics::SalesMetrics& metrics);

    Database& m_db;
    Analytics::Period m_period;
    int m_loads = 0;
    QComboBox* m_quickRange = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTimer* m_debounce = nullptr;
    QLabel* m_totalSales = nullptr;
    QLabel* m_grossProfit = nullptr;
    QLabel* m_margin = nullptr;
    QLabel* m_transactions = nullptr;
    QLabel* m_average = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_discounts = nullptr;
    QLabel* m_items = nullptr;
    ReportTableModel* m_topModel = nullptr;
    ReportTableModel* m_slowModel = nullptr;
    ReportTableModel* m_hourlyModel = nullptr;
};
