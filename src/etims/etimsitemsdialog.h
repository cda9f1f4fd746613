#pragma once

#include "app/dialogkit.h"

#include <QSqlDatabase>

class QLineEdit;
class QTableWidget;

// Each active product's KRA classification code and how a 0 % rate on it
// is classed, edited in one table and saved in one go.
class EtimsItemsDialog : public BaseDialog
{
    Q_OBJECT

public:
    EtimsItemsDialog(QSqlDatabase db, const QString& defaultCode, QWidget* parent);

    QTableWidget* table() const { return m_table; }
    QLineEdit* fillEdit() const { return m_fill; }

public slots:
    void save();
    void fillBlanks();

private:
    QSqlDatabase m_db;
    QString m_defaultCode;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_fill = nullptr;
};
