#pragma once

#include "app/dialogkit.h"
#include "backoffice/stocktake.h"

class Database;
class QComboBox;
class QTableWidget;

// A physical count: the active products with their stock as loaded, a count
// typed beside each, the variance while typing, and the changed counts
// written as stock adjustments.
class StockTakeDialog : public BaseDialog
{
    Q_OBJECT

public:
    StockTakeDialog(Database& db, QWidget* parent = nullptr);

    QList<StockCountRow> countRows() const;

public slots:
    void onCategoryChanged(const QString& category);
    void onCellChanged(int row, int column);
    void onSubmitCount();

private:
    void setupUI();
    void loadProducts(const QString& category);
    void updateVariance(int row);
    // Puts typed counts back over a fresh load, by product.
    void restoreCounts(const QList<StockCountRow>& typed);

    Database& database;
    QComboBox* categoryCombo = nullptr;
    QTableWidget* countTable = nullptr;
    QString loadedCategory;
    bool loading = false;
};
