/*
 * Fetches a country's payroll rates over HTTP and turns the reply into an Offer that is either a
 * complete, checked table or a message for the user. Client::fetch() sends the request and passes
 * the status and body to parse(), so every outcome arrives through finished(). isNewer() and
 * describeChanges() then compare an offered table with the one in use. Amounts are whole cents and
 * rates are fractions from 0 to 1 throughout; percentText() converts only for display.
 */
#include "accounting/ratesfeed.h"

#include "access/moneyformat.h"
#include "access/vendorservice.h"
#include "network/requestdeadline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace RatesFeed {

namespace {

const char kUnreachable[] = "Could not reach the vendor service. Check the internet connection.";
const char kNotSensible[] =
    "The rates the server sent were incomplete or not sensible, so they were not used. Nothing was changed.";

// Accepts only a JSON number that is whole and between 0 and 1e12, a range in which a double holds
// every integer exactly. 2400000 passes; 2400.5, the string "2400" and a missing key are refused,
// and out is then left untouched.
bool readCents(const QJsonObject& object, const char* key, Money& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0.0 && number <= 1e12) || std::floor(number) != number)
        return false;
    out = static_cast<Money>(number);
    return true;
}

// A rate must arrive as a fraction: 0.325 passes, while 32.5 is refused as above 1.
bool readRate(const QJsonObject& object, const char* key, double& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0.0 && number <= 1.0))
        return false;
    out = number;
    return true;
}

} // namespace

QString percentText(double rate)
{
    // Three decimals are written and the idle ones trimmed: 0.325 becomes "32.500", then "32.5%".
    // The point stops the loop from eating zeros of the whole part, so 1.0 goes from "100.000" to
    // "100." and ends as "100%".
    QString text = QString::number(rate * 100.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('%');
}

namespace {

QString shillings(Money cents)
{
    return formatMoney(cents);
}

} // namespace

Offer notConfigured()
{
    Offer offer;
    offer.message = QStringLiteral("The rates service is not configured for this installation.");
    return offer;
}

Offer parse(int status, const QByteArray& body)
{
    Offer offer;
    // A body that is not a JSON object yields an empty one here, so with status 200 it ends in the
    // kNotSensible message instead of needing its own check.
    const QJsonObject top = QJsonDocument::fromJson(body).object();
    if (status == 0) {
        offer.message = QLatin1String(kUnreachable);
        return offer;
    }
    if (status == 404) {
        offer.message = QStringLiteral("The vendor service has no published rates for this country.");
        return offer;
    }
    if (status != 200) {
        offer.message = QStringLiteral("The vendor service answered with an error (%1).").arg(status);
        return offer;
    }
    const QJsonObject in = top.value(QLatin1String("rates")).toObject();
    PayrollRates r;
    // The chain stops at the first missing or bad figure. What r holds by then, partly defaults,
    // is dropped, because offer.rates is assigned only after all checks pass.
    const bool figures = readCents(in, "payeBand1Cents", r.payeBand1) && readCents(in, "payeBand2Cents", r.payeBand2)
        && readCents(in, "payeBand3Cents", r.payeBand3) && readCents(in, "payeBand4Cents", r.payeBand4)
        && readCents(in, "personalReliefCents", r.personalRelief) && readCents(in, "nssfCapCents", r.nssfCap)
        && readCents(in, "shifMinCents", r.shifMin) && readRate(in, "payeRate1", r.payeRate1)
        && readRate(in, "payeRate2", r.payeRate2) && readRate(in, "payeRate3", r.payeRate3)
        && readRate(in, "payeRate4", r.payeRate4) && readRate(in, "payeTopRate", r.payeTopRate)
        && readRate(in, "nssfRate", r.nssfRate) && readRate(in, "shifRate", r.shifRate)
        && readRate(in, "housingRate", r.housingRate);
    const QString date = top.value(QLatin1String("effectiveDate")).toString();
    // The band limits must rise strictly, so two equal limits reject the whole table, as does a
    // cap of zero or a date that isIsoDay() refuses.
    const bool sensible = figures && isIsoDay(date) && r.payeBand1 < r.payeBand2
        && r.payeBand2 < r.payeBand3 && r.payeBand3 < r.payeBand4 && r.nssfCap > 0;
    if (!sensible) {
        offer.message = QLatin1String(kNotSensible);
        return offer;
    }
    r.effectiveDate = date;
    // The note is optional: a missing one becomes empty, and a long one is cut to 300 characters.
    r.ratesNote = top.value(QLatin1String("note")).toString().left(300);
    offer.ok = true;
    offer.rates = r;
    return offer;
}

bool isNewer(const PayrollRates& current, const PayrollRates& offered)
{
    // An offer without a readable date is never newer, while a current table without one gives way
    // to any dated offer. Equal dates are not newer.
    const QDate now = QDate::fromString(current.effectiveDate, Qt::ISODate);
    const QDate next = QDate::fromString(offered.effectiveDate, Qt::ISODate);
    if (!next.isValid())
        return false;
    if (!now.isValid())
        return true;
    return now < next;
}

QStringList describeChanges(const PayrollRates& c, const PayrollRates& o)
{
    QStringList out;
    // Amounts are integers and compare exactly. Rates need the tolerance below, since a rate that
    // went through the form was multiplied and divided by 100 and may differ in its last bits.
    auto money = [&out](const char* label, Money a, Money b) {
        if (a != b)
            out << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(label), shillings(a), shillings(b));
    };
    auto rate = [&out](const char* label, double a, double b) {
        if (std::fabs(a - b) > 1e-9)
            out << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(label), percentText(a), percentText(b));
    };
    money("PAYE band 1 upper", c.payeBand1, o.payeBand1);
    money("PAYE band 2 upper", c.payeBand2, o.payeBand2);
    money("PAYE band 3 upper", c.payeBand3, o.payeBand3);
    money("PAYE band 4 upper", c.payeBand4, o.payeBand4);
    rate("PAYE rate, band 1", c.payeRate1, o.payeRate1);
    rate("PAYE rate, band 2", c.payeRate2, o.payeRate2);
    rate("PAYE rate, band 3", c.payeRate3, o.payeRate3);
    rate("PAYE rate, band 4", c.payeRate4, o.payeRate4);
    rate("PAYE rate, top", c.payeTopRate, o.payeTopRate);
    money("Personal relief", c.personalRelief, o.personalRelief);
    rate("NSSF rate", c.nssfRate, o.nssfRate);
    money("NSSF cap", c.nssfCap, o.nssfCap);
    rate("SHIF rate", c.shifRate, o.shifRate);
    money("SHIF minimum", c.shifMin, o.shifMin);
    rate("Housing levy rate", c.housingRate, o.housingRate);
    return out;
}

Client::Client(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Registering the type lets finished() carry an Offer across a queued connection.
    qRegisterMetaType<RatesFeed::Offer>();
    // The request carries the till's key: a redirect may not take it to
    // another host.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

void Client::fetch(const QString& country)
{
    // " ke " is sent as "KE". Percent-encoding turns a slash into %2F, so the code stays a single
    // path segment.
    const QString code = QString::fromLatin1(QUrl::toPercentEncoding(country.trimmed().toUpper()));
    const QUrl url = VendorService::endpoint(QStringLiteral("/rates/") + code);
    // The answer is queued so that finished() comes after fetch() has returned, just as it does
    // for a real request; a caller may set up its waiting state in between.
    if (!url.isValid()) {
        // No usable (https) vendor address: nothing to ask.
        QMetaObject::invokeMethod(this, [this] { emit finished(notConfigured()); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    VendorService::addServiceHeaders(request);
    // Ends a transfer in which no bytes move for 15000 ms.
    request.setTransferTimeout(kTimeLimitMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    RequestDeadline::arm(reply);
    // With this as context, the handler is not run once the client is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting its signal, so it can't be deleted directly; deleteLater()
        // also keeps it readable for readAll() below.
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and converts to 0, which parse() reports
        // as unreachable. Only a 200 is overridden on error: Qt flags a 404 as an error too, and
        // that status must survive to get its own message.
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply cut off by the time limit or the network is no answer.
        if (status == 200 && reply->error() != QNetworkReply::NoError)
            status = 0;
        emit finished(parse(status, reply->readAll()));
    });
}

} // namespace RatesFeed
