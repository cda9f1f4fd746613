#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

enum class PaymentMethod : int {
    Cash = 0,
    Card = 1,
    MobileMoney = 2,
    BankTransfer = 3,
    Check = 4,
    GiftCard = 5,
    StoreCredit = 6,
    Other = 7,
};

// One tender of a transaction; amounts are major units.
struct PaymentRecord
{
    PaymentMethod method = PaymentMethod::Cash;
    double amount = 0.0;
    QString reference;
    QString notes;
    QDateTime timestamp;
};

struct PaymentSummary
{
    QList<PaymentRecord> payments;
    double totalPaid = 0.0;
};

// Keeps the tenders of each transaction in a PaymentRecords table of its own
// and sums them per method for a day or a shift. The table only exists once
// a manager has been constructed.
class PaymentManager : public QObject
{
    Q_OBJECT

public:
    PaymentManager(QSqlDatabase& database, QObject* parent = nullptr);

    void createTablesIfNotExist();

    static QString paymentMethodName(PaymentMethod method);
    static QColor paymentMethodColor(PaymentMethod method);
    static QString paymentMethodIcon(PaymentMethod method);
    // The method whose name equals `name` exactly; any other text is Other.
    static PaymentMethod paymentMethodFromName(const QString& name);

    bool recordPayment(int transactionId, const PaymentSummary& summary);

    double getTotalByMethod(PaymentMethod method, const QDate& date) const;
    QMap<PaymentMethod, double> getDailySummary(const QDate& date) const;
    QMap<PaymentMethod, double> getShiftSummary(int shiftId) const;
    QList<PaymentRecord> getPaymentHistory(int transactionId) const;
    PaymentSummary getPaymentSummary(int transactionId) const;

signals:
    void paymentRecorded(int transactionId, double totalPaid);

private:
    QSqlDatabase& m_db;
};
