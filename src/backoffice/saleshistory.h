#pragma once

#include "data/money.h"
#include "data/salerepository.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

class Database;

// The four figures above the sales history list.
struct SalesHistorySummary
{
    Money total = 0;
    int count = 0;
    Money average = 0; // truncated toward zero; 0 without sales
    Money tax = 0;
};

// The sales of a range of local days as the history window shows them:
// loaded with one read of the sales with their tenders and one of the
// refunded ids, then searched and filtered in memory.
class SalesHistory
{
public:
    explicit SalesHistory(Database& database);

    // Local calendar days, both included.
    void load(const QDate& from, const QDate& to);

    const QList<Sale>& sales() const { return m_sales; }
    bool isRefunded(int saleId) const { return m_refunded.contains(saleId); }
    void markRefunded(int saleId) { m_refunded.insert(saleId); }

    // Positions in sales() that pass the search and the method filter.
    QVector<int> filter(const QString& search, const QString& method) const;
    SalesHistorySummary summary(const QVector<int>& shown) const;

    // The tender references of a loaded sale: the bare reference for a
    // single tender, "Method: ref" joined by "; " for a split payment.
    QString referenceText(int saleId) const;
    // One line per tender, for the details text.
    QString paymentLines(int saleId) const;

    // The monospaced details text of one sale, read afresh.
    QString detailsText(int saleId) const;

    // Every loaded sale, whatever the filters, through the shared CSV writer.
    bool exportCsv(const QString& path, QString* error) const;

    // The from/to days of a quick-filter entry; false for "Custom Range"
    // and anything unknown.
    static bool quickRange(const QString& item, const QDate& today, QDate* from, QDate* to);
    // 1600 -> "16", 1250 -> "12.5", 825 -> "8.25".
    static QString rateText(int rateBp);
    // A stored UTC moment as the local "yyyy-MM-dd HH:mm".
    static QString localText(const QDateTime& utc);

private:
    Database& m_database;
    QList<Sale> m_sales;
    QHash<int, QList<SalePayment>> m_payments;
    QSet<int> m_refunded;
};
