#pragma once

#include "support/scriptedhttpserver.h"

#include <QJsonDocument>
#include <QJsonObject>

// A DigiTax API on 127.0.0.1 for the filing tests, scripted per trader
// invoice number. A POST answers from the script of the invoice number in
// its body, a GET of /sales/<id> from the script of the invoice that id was
// given to; each script is taken in order and its last answer repeats. An
// invoice without a script is accepted at once. Every request is recorded
// (method, path, headers, body) by the underlying server.
class DigitaxServer
{
public:
    using Answer = ScriptedHttpServer::Answer;

    DigitaxServer()
    {
        http.handler = [this](const ScriptedHttpServer::Request& request, Answer* answer) {
            return answerFor(request, answer);
        };
    }

    QString baseUrl() const { return http.baseUrl(); }

    // The id this server gives the invoice.
    static QString idFor(const QString& invoice) { return QStringLiteral("dt-") + invoice; }

    // A reply carrying the sale, in the given DigiTax status ("COMPLETED",
    // "PENDING", "FAILED", "SUBMITTED"; empty leaves the key out).
    static Answer sale(int httpStatus, const QString& invoice, const QString& kraStatus)
    {
        QJsonObject json{{QStringLiteral("id"), idFor(invoice)}};
        if (!kraStatus.isEmpty())
            json.insert(QStringLiteral("status"), kraStatus);
        if (kraStatus == QLatin1String("COMPLETED")) {
            json.insert(QStringLiteral("serial_number"), QStringLiteral("KRACU0100000001"));
            json.insert(QStringLiteral("invoice_number"), 1203);
            json.insert(QStringLiteral("receipt_number"), QStringLiteral("57"));
            json.insert(QStringLiteral("internal_data"), QStringLiteral("ABCD-EFGH-IJKL"));
            json.insert(QStringLiteral("receipt_signature"), QStringLiteral("SIGN-1234"));
            json.insert(QStringLiteral("etims_url"), QStringLiteral("https://etims.example.test/receipt?inv=") + invoice);
            json.insert(QStringLiteral("offline_url"), QStringLiteral("https://r.example.test/r/b/") + invoice);
            json.insert(QStringLiteral("sales_tax_summary"),
                        QJsonObject{{QStringLiteral("taxable_amount_b"), 100.0},
                                    {QStringLiteral("tax_rate_b"), 16},
                                    {QStringLiteral("tax_amount_b"), 13.79}});
        }
        return Answer::json(httpStatus, QJsonDocument(json).toJson(QJsonDocument::Compact));
    }
    static Answer error(int httpStatus, const QByteArray& body = QByteArray()) { return Answer::json(httpStatus, body); }

    void scriptPost(const QString& invoice, const QList<Answer>& answers) { m_posts[invoice] = answers; m_postsTaken[invoice] = 0; }
    void scriptPoll(const QString& invoice, const QList<Answer>& answers) { m_polls[invoice] = answers; m_pollsTaken[invoice] = 0; }
    // While down, every connection is reset: DigiTax is unreachable.
    bool down = false;
    // The answer to GET /etims-info (the connection test).
    Answer etimsInfo = Answer::json(200, R"({"business_id":"biz-42","tax_pin":"P051234567X","branch_office_name":"Main"})");

    int posts(const QString& path) const
    {
        int n = 0;
        for (const ScriptedHttpServer::Request& r : http.requests)
            n += (r.method == "POST" && r.path == path) ? 1 : 0;
        return n;
    }

    ScriptedHttpServer http;

private:
    bool answerFor(const ScriptedHttpServer::Request& request, Answer* answer)
    {
        if (down) {
            *answer = Answer::reset();
            return true;
        }
        if (request.method == "GET" && request.path == QLatin1String("/etims-info")) {
            *answer = etimsInfo;
            return true;
        }
        if (request.method == "POST") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString invoice = body.value(QStringLiteral("trader_invoice_number")).toString();
            *answer = take(m_posts, m_postsTaken, invoice, sale(201, invoice, QStringLiteral("COMPLETED")));
            return true;
        }
        if (request.method == "GET" && request.path.startsWith(QLatin1String("/sales/"))) {
            const QString id = request.path.mid(7);
            const QString invoice = id.startsWith(QLatin1String("dt-")) ? id.mid(3) : QString();
            *answer = invoice.isEmpty() ? error(404, R"({"message":"no such sale"})")
                                        : take(m_polls, m_pollsTaken, invoice,
                                               sale(200, invoice, QStringLiteral("COMPLETED")));
            return true;
        }
        return false;
    }

    static Answer take(const QHash<QString, QList<Answer>>& scripts, QHash<QString, int>& taken,
                       const QString& invoice, const Answer& fallback)
    {
        const QList<Answer> script = scripts.value(invoice);
        if (script.isEmpty())
            return fallback;
        int& n = taken[invoice];
        const Answer a = script.value(qMin(n, int(script.size()) - 1));
        ++n;
        return a;
    }

    QHash<QString, QList<Answer>> m_posts;
    QHash<QString, QList<Answer>> m_polls;
    QHash<QString, int> m_postsTaken;
    QHash<QString, int> m_pollsTaken;
};
