/*
 * Sends real GET and POST requests to a scripted local server and checks how RequestDeadline
 * judges the finished reply. Each row of replies_data() gives the server's answer, whether a body
 * is uploaded first, and the expected answered() and passed(). The deadline is armed as soon as
 * the request has started, and both questions are asked once the reply has finished.
 */
#include "network/requestdeadline.h"
#include "support/scriptedhttpserver.h"
#include "support/testenv.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using Answer = ScriptedHttpServer::Answer;

// QTest carries row values in a QVariant, so addColumn and QFETCH need Answer as a meta-type.
Q_DECLARE_METATYPE(Answer)

class TestRequestDeadline : public QObject
{
    Q_OBJECT

private slots:
    // How each kind of reply reads once finished; a reply that never ends
    // finishes at its deadline, long before the idle limit would cut it.
    void replies_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("passed");
        QTest::newRow("whole 200") << Answer::json(200, R"({"ok":true})") << false << true << false;
        // An HTTP error status still counts as answered; a reset or a cut reply does not.
        QTest::newRow("whole 400") << Answer::json(400, R"({"error":"bad"})") << false << true << false;
        QTest::newRow("whole 404") << Answer::json(404, {}) << false << true << false;
        QTest::newRow("whole 500") << Answer::json(500, {}) << false << true << false;
        QTest::newRow("reset") << Answer::reset() << false << false << false;
        QTest::newRow("never ends") << Answer::dribble(200, 100) << false << false << true;
        QTest::newRow("never ends after an upload") << Answer::dribble(201, 100) << true << false << true;
        QTest::newRow("whole after an upload") << Answer::json(201, R"({"ok":true})") << true << true << false;
    }

    void replies()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, upload);
        ScriptedHttpServer server;
        server.script(QStringLiteral("* /x"), answer);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/x")));
        // The wait below gives up after 25 s, before this 30 s limit, so a deadline that does not
        // fire at 1.5 s shows as a failed wait.
        request.setTransferTimeout(30000);
        QNetworkReply* reply = nullptr;
        if (upload) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
            reply = network.post(request, QByteArray(200000, 'b'));
            RequestDeadline::armAfterUpload(reply, 1500);
        } else {
            reply = network.get(request);
            RequestDeadline::arm(reply, 1500);
        }
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 25000);
        QTEST(RequestDeadline::answered(reply), "answered");
        QTEST(RequestDeadline::passed(reply), "passed");
        delete reply;
    }
};

QUORVANE_TEST_MAIN(TestRequestDeadline)
#include "tst_requestdeadline.moc"
