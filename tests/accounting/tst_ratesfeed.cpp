/*
 * Checks the rates feed at two levels: the parsing and comparing functions are called directly
 * with data built in memory, and the client is run against a local scripted HTTP server. Replies
 * start from one valid set of rates in which a row changes a single value, so a refusal has one
 * cause. The client finds its address in the settings, so a test stores that before fetching, and
 * the result arrives by a signal that a spy waits for.
 */
#include "access/installationsettings.h"
#include "access/vendorservice.h"
#include "accounting/ratesfeed.h"
#include "support/goldenfile.h"
#include "support/scriptedhttpserver.h"
#include "support/testenv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

const char kUnreachable[] = "Could not reach the vendor service. Check the internet connection.";
// One text for the replies that arrive with status 200 but can't be used, whatever is wrong with
// them.
const char kNotSensible[] =
    "The rates the server sent were incomplete or not sensible, so they were not used. Nothing was changed.";

QJsonObject ratesObject()
{
    return QJsonObject{{"payeBand1Cents", 2400000},  {"payeBand2Cents", 3233300},  {"payeBand3Cents", 50000000},
                       {"payeBand4Cents", 80000000}, {"personalReliefCents", 240000}, {"nssfCapCents", 10800000},
                       {"shifMinCents", 30000},      {"payeRate1", 0.10},          {"payeRate2", 0.25},
                       {"payeRate3", 0.30},          {"payeRate4", 0.325},         {"payeTopRate", 0.35},
                       {"nssfRate", 0.06},           {"shifRate", 0.0275},         {"housingRate", 0.015}};
}

// A null `note`, the default, leaves the key out altogether instead of sending a JSON null.
QByteArray body(const QJsonObject& rates, const QString& date, const QJsonValue& note = QJsonValue())
{
    QJsonObject top{{"rates", rates}, {"effectiveDate", date}};
    if (!note.isUndefined() && !note.isNull())
        top.insert(QStringLiteral("note"), note);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Works on a copy, so the base object stays complete. An undefined value takes the key out, which
// gives a row its missing figure; another value replaces the old one, even if it has the wrong
// type.
QJsonObject with(QJsonObject o, const char* key, const QJsonValue& value)
{
    if (value.isUndefined())
        o.remove(QLatin1String(key));
    else
        o.insert(QLatin1String(key), value);
    return o;
}

} // namespace

class TestRatesFeed : public QObject
{
    Q_OBJECT

private:
    // Stores the address first, because the client looks it up there. The wait of 40 seconds has
    // to outlast the client's own time limit, or a stalled server would give the empty offer
    // returned here instead of the client's answer.
    RatesFeed::Offer fetchFrom(const QString& base)
    {
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), base);
        RatesFeed::Client client;
        QSignalSpy spy(&client, &RatesFeed::Client::finished);
        // The country is given in lower case while the servers are scripted for /rates/KE, so the
        // client has to send it in upper case.
        client.fetch(QStringLiteral("ke"));
        if (!spy.wait(40000))
            return {};
        return spy.first().first().value<RatesFeed::Offer>();
    }

private slots:
    void init()
    {
        TestEnv::clearSettings();
        QVERIFY(VendorService::setAccessKey(QStringLiteral("till-key-123")));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply") << 0 << kUnreachable;
        QTest::newRow("404") << 404 << "The vendor service has no published rates for this country.";
        QTest::newRow("401") << 401 << "The vendor service answered with an error (401).";
        QTest::newRow("500") << 500 << "The vendor service answered with an error (500).";
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // The body is complete for each status, so the refusal comes from the status alone. Status
        // 0 stands for no reply, 404 has its own text, and 401 and 500 share one that names the
        // number.
        const RatesFeed::Offer offer = RatesFeed::parse(status, body(ratesObject(), "2027-02-01"));
        QVERIFY(!offer.ok);
        QCOMPARE(offer.message, message);
        // The body's date differs from the default one, so equality shows that nothing of a
        // refused reply gets through.
        QCOMPARE(offer.rates, PayrollRates());
    }

    // Several rows sit right at a limit: a rate may be 1 but not 1.01, and each band must end
    // above the one before, so 2400000 after 2400000 is refused. The NSSF cap must be above zero,
    // while the SHIF minimum may be zero.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("complete") << body(ratesObject(), "2027-02-01") << true;
        QTest::newRow("not json") << QByteArray("<html>busy</html>") << false;
        QTest::newRow("no rates") << QByteArray(R"({"effectiveDate":"2027-02-01"})") << false;
        QTest::newRow("figure missing") << body(with(ratesObject(), "shifRate", QJsonValue::Undefined), "2027-02-01")
                                        << false;
        QTest::newRow("cents as text") << body(with(ratesObject(), "payeBand1Cents", "2400000"), "2027-02-01") << false;
        QTest::newRow("fractional cents") << body(with(ratesObject(), "payeBand1Cents", 2400000.5), "2027-02-01")
                                          << false;
        QTest::newRow("above 10^12") << body(with(ratesObject(), "payeBand4Cents", 1e12 + 1), "2027-02-01") << false;
        QTest::newRow("equal bands") << body(with(ratesObject(), "payeBand2Cents", 2400000), "2027-02-01") << false;
        QTest::newRow("rate of 1") << body(with(ratesObject(), "payeTopRate", 1), "2027-02-01") << true;
        QTest::newRow("rate 1.01") << body(with(ratesObject(), "payeTopRate", 1.01), "2027-02-01") << false;
        QTest::newRow("cap 0") << body(with(ratesObject(), "nssfCapCents", 0), "2027-02-01") << false;
        QTest::newRow("SHIF minimum 0") << body(with(ratesObject(), "shifMinCents", 0), "2027-02-01") << true;
        // The date has to be a real day written exactly as yyyy-MM-dd; a beginning that would
        // parse by itself is not enough.
        QTest::newRow("30 February") << body(ratesObject(), "2027-02-30") << false;
        QTest::newRow("date with trailing junk") << body(ratesObject(), "2027-02-01junk") << false;
        QTest::newRow("date with a time") << body(ratesObject(), "2027-02-01T00:00:00") << false;
        QTest::newRow("date without leading zeros") << body(ratesObject(), "2027-2-1") << false;
        QTest::newRow("no date") << body(ratesObject(), "") << false;
    }

    void bodies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        const RatesFeed::Offer offer = RatesFeed::parse(200, reply);
        QCOMPARE(offer.ok, ok);
        QCOMPARE(offer.message, ok ? QString() : QString::fromLatin1(kNotSensible));
    }

    void notesAreCut()
    {
        // A note of 301 characters is cut to 300, and the reply is still used.
        const RatesFeed::Offer longNote = RatesFeed::parse(200, body(ratesObject(), "2027-02-01", QString(301, u'n')));
        QCOMPARE(longNote.rates.ratesNote.size(), 300);
        const RatesFeed::Offer noNote = RatesFeed::parse(200, body(ratesObject(), "2027-02-01"));
        QVERIFY(noNote.rates.ratesNote.isEmpty());
        QCOMPARE(noNote.rates.effectiveDate, QStringLiteral("2027-02-01"));
    }

    // Only a strictly later date is newer. The two rows without a date are not symmetrical: an
    // offer with no valid date isn't newer, while rates that have none yet give way to a dated
    // offer.
    void newer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("newer");
        QTest::newRow("later") << "2026-02-01" << "2027-02-01" << true;
        QTest::newRow("equal") << "2026-02-01" << "2026-02-01" << false;
        QTest::newRow("earlier") << "2026-02-01" << "2025-02-01" << false;
        QTest::newRow("offered no date") << "2026-02-01" << "soon" << false;
        QTest::newRow("current no date") << "" << "2026-02-01" << true;
    }

    void newer()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(bool, newer);
        PayrollRates a, b;
        a.effectiveDate = current;
        b.effectiveDate = offered;
        QCOMPARE(RatesFeed::isNewer(a, b), newer);
    }

    void changes()
    {
        PayrollRates a, b;
        QVERIFY(RatesFeed::describeChanges(a, b).isEmpty());
        // Neither a difference of 1e-10, far too small to show in a percentage, nor another note
        // counts as a change.
        b.shifRate = a.shifRate + 1e-10;
        b.ratesNote = QStringLiteral("other");
        QVERIFY(RatesFeed::describeChanges(a, b).isEmpty());
        // Amounts are shown in currency, 7200000 cents as KSh 72000.00, and rates as percentages.
        // payeRate1 is set to its default and gives no line. The order of the lines is fixed: the
        // cap is changed first here but is listed after the PAYE rate.
        a.nssfCap = 7200000;
        b.payeRate1 = 0.1;
        b.payeRate4 = 0.3;
        b.shifRate = 0.03;
        QCOMPARE(RatesFeed::describeChanges(a, b),
                 QStringList({QStringLiteral("PAYE rate, band 4: 32.5% -> 30%"),
                              QStringLiteral("NSSF cap: KSh 72000.00 -> KSh 108000.00"),
                              QStringLiteral("SHIF rate: 2.75% -> 3%")}));
    }

    void fetchesFromTheVendor_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer offer") << 200 << body(with(ratesObject(), "nssfCapCents", 12000000), "2027-02-01", "Act 2026")
                                     << true << "";
        // An offer that isn't newer is still a good fetch; comparing the dates is left to
        // isNewer().
        QTest::newRow("equal offer") << 200 << body(ratesObject(), "2026-02-01") << true << "";
        QTest::newRow("malformed") << 200 << QByteArray("{\"rates\":") << false << kNotSensible;
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"bad key\"}") << false
                             << "The vendor service answered with an error (401).";
    }

    void fetchesFromTheVendor()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        ScriptedHttpServer server;
        QVERIFY(server.isListening());
        server.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::json(status, reply));
        const RatesFeed::Offer offer = fetchFrom(server.baseUrl());
        QCOMPARE(offer.ok, ok);
        QCOMPARE(offer.message, message);
        // One request whatever the outcome: the client doesn't try again after a malformed reply
        // or a 401.
        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& r = server.requests.first();
        QCOMPARE(r.path, QStringLiteral("/rates/KE"));
        QCOMPARE(r.headers.value("x-device-id"), VendorService::deviceId());
        QCOMPARE(r.headers.value("x-access-key"), QByteArray("till-key-123"));
        if (ok && status == 200)
            QCOMPARE(offer.rates.effectiveDate, QString::fromUtf8(QJsonDocument::fromJson(reply)["effectiveDate"].toString().toUtf8()));
    }

    void stallEndsAsUnreachable()
    {
        ScriptedHttpServer server;
        // The server takes the request and never answers, so the client has to give up by its own
        // time limit. The request count below shows that the message isn't due to a failed
        // connection.
        server.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::stall());
        const RatesFeed::Offer offer = fetchFrom(server.baseUrl());
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(!offer.ok);
        QCOMPARE(offer.message, QString::fromLatin1(kUnreachable));
        server.releaseStalled();
    }

    void keyStaysWithTheConfiguredHost()
    {
        // `other` would give a usable offer, so a followed redirect would show up twice: as an
        // offer that is ok and as a request counted here. The access key travels in a request
        // header and could go along with it.
        ScriptedHttpServer other;
        ScriptedHttpServer server;
        other.script(QStringLiteral("GET /rates/KE"), ScriptedHttpServer::Answer::json(200, body(ratesObject(), "2027-02-01")));
        // The same port on another loopback name is another origin.
        ScriptedHttpServer::Answer moved = ScriptedHttpServer::Answer::json(302, QByteArray());
        moved.headers = {{"Location", QStringLiteral("http://localhost:%1/rates/KE").arg(other.port()).toUtf8()}};
        server.script(QStringLiteral("GET /rates/KE"), moved);
        const RatesFeed::Offer offer = fetchFrom(server.baseUrl());
        QVERIFY(!offer.ok);
        QCOMPARE(other.requests.size(), 0);

        // Plain http to a host that is not this machine is never used: no
        // usable address is configured.
        const RatesFeed::Offer refused = fetchFrom(QStringLiteral("http://rates.example.com"));
        QCOMPARE(refused.message, QStringLiteral("The rates service is not configured for this installation."));
    }

    void defaultInstallationIsNotConfigured()
    {
        RatesFeed::Client client;
        QSignalSpy spy(&client, &RatesFeed::Client::finished);
        client.fetch(QStringLiteral("KE"));
        // wait() sees only signals emitted after it starts, so this also requires fetch() to
        // report through the event loop, and not from within the call, even when it has no address
        // to ask.
        QVERIFY(spy.wait(5000));
        const RatesFeed::Offer offer = spy.first().first().value<RatesFeed::Offer>();
        QVERIFY(!offer.ok);
        QCOMPARE(offer.message, QStringLiteral("The rates service is not configured for this installation."));
    }
};

QUORVANE_TEST_MAIN(TestRatesFeed)
#include "tst_ratesfeed.moc"
