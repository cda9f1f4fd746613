#pragma once

#include <QSqlDatabase>
#include <QString>

class PurchaseOrderRepository
{
public:
    explicit PurchaseOrderRepository(QSqlDatabase db);

    QString getLastError() const { return m_lastError; }

private:
    QSqlDatabase m_db;
    QString m_lastError;
};
