#pragma once

#include <QSqlDatabase>
#include <QString>

// What a control-unit client answers for one sale.
struct EtimsTransmitResult
{
    bool ok = false;
    QString reference;
    QString message;
};

// Filing through a KRA control unit (an OSCU or VSCU device) on the till's
// own network, as opposed to the DigiTax queue that files every sale.
class IEtimsClient
{
public:
    virtual ~IEtimsClient() = default;
    virtual EtimsTransmitResult transmitSale(int saleId) = 0;
    virtual bool isOnboarded() const = 0;
};

// The client for a till without a control unit: it notes each sale once in
// etims_log and answers that no device is onboarded.
class StubEtimsClient : public IEtimsClient
{
public:
    explicit StubEtimsClient(QSqlDatabase db);

    bool initSchema();
    EtimsTransmitResult transmitSale(int saleId) override;
    bool isOnboarded() const override { return false; }

private:
    QSqlDatabase m_db;
};
