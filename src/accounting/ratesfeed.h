#pragma once

#include "accounting/payroll.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

// The vendor service's statutory rates for a country, read into an offer
// the rate form may put before the user. Nothing is stored here.
namespace RatesFeed {

struct Offer
{
    bool ok = false;
    QString message; // why there is no table, when ok is false
    PayrollRates rates;
};

// The offer for an HTTP status (0 when no reply came) and body.
Offer parse(int status, const QByteArray& body);
// The answer while this installation has no usable vendor address.
Offer notConfigured();
// A rate as the form and the change list show it: 0.325 -> "32.5%".
QString percentText(double rate);
bool isNewer(const PayrollRates& current, const PayrollRates& offered);
// "label: current -> offered", one per figure that differs.
QStringList describeChanges(const PayrollRates& current, const PayrollRates& offered);

class Client : public QObject
{
    Q_OBJECT

public:
    explicit Client(QObject* parent = nullptr);

    // GET <vendor base>/rates/<COUNTRY>; the answer comes as finished().
    void fetch(const QString& country);

    static constexpr int kTimeLimitMs = 15000;

signals:
    void finished(const RatesFeed::Offer& offer);

private:
    QNetworkAccessManager* m_network;
};

} // namespace RatesFeed

Q_DECLARE_METATYPE(RatesFeed::Offer)
