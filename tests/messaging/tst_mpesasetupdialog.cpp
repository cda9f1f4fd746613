/*
 * Drives the M-Pesa setup window end to end over real HTTP requests to a scripted local server,
 * whose handler passes them to an in-memory store. Before each test the settings are cleared, a
 * database and the server are started, the server's address is written to the settings and an
 * Admin is logged in, so a window must be constructed after that point. The tests fill the
 * window's fields by object name, call its slots, then wait for the status label, because replies
 * arrive through the event loop. What was really sent is read from the store, and a second window
 * shows what comes back.
 */
#include "access/accountfixture.h"
#include "access/installationsettings.h"
#include "access/modalscript.h"
#include "access/usermanager.h"
#include "messaging/mpesaconfig.h"
#include "messaging/mpesasetupdialog.h"
#include "support/scriptedhttpserver.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace {

using Answer = ScriptedHttpServer::Answer;

// The vendor service's store of one shop's M-Pesa setup, as the window
// speaks to it: GET gives what is set up without secrets (a key hint for
// Paystack), PUT checks and stores, DELETE forgets.
struct FakeMpesaConfigService
{
    QJsonObject stored; // empty: not set up

    // Returns false for a foreign path and leaves *out untouched; otherwise fills *out and returns
    // true. Whatever is neither GET nor DELETE is taken as a save.
    bool answer(const ScriptedHttpServer::Request& r, Answer* out)
    {
        if (r.path != QLatin1String("/pos/mpesa/config"))
            return false;
        const auto reply = [out](const QJsonObject& body) {
            *out = Answer::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
        };
        // The code is spliced into the JSON without escaping, so it must hold no quote or
        // backslash.
        const auto refuse = [out](const char* code) {
            *out = Answer::json(400, QByteArray(R"({"ok":false,"error":")") + code + "\"}");
        };
        if (r.method == "GET") {
            // "configured" is derived from the store being non-empty, which is why DELETE only has
            // to assign an empty object.
            QJsonObject body{{QStringLiteral("ok"), true}, {QStringLiteral("configured"), !stored.isEmpty()}};
            // The whole key is not sent back: sk_test_12345678wxyz is reported as mode "test" with
            // the hint "wxyz". A key counts as live only by its sk_live_ prefix.
            if (stored.value(QLatin1String("provider")).toString() == QLatin1String("paystack")) {
                const QString key = stored.value(QLatin1String("secretKey")).toString();
                body.insert(QStringLiteral("provider"), QStringLiteral("paystack"));
                body.insert(QStringLiteral("mode"), key.startsWith(QLatin1String("sk_live_")) ? QStringLiteral("live") : QStringLiteral("test"));
                body.insert(QStringLiteral("keyHint"), key.right(4));
                body.insert(QStringLiteral("fallbackEmail"), stored.value(QLatin1String("fallbackEmail")));
            } else if (!stored.isEmpty()) {
                // A Daraja setup is stored without a provider, so it is recognised by being
                // non-empty and not Paystack. Only these four fields are copied, which keeps the
                // credentials back; one that was not stored stays out of the reply, as inserting
                // an undefined value adds nothing.
                for (const char* k : {"shortcode", "tillNumber", "txnType", "mode"})
                    body.insert(QLatin1String(k), stored.value(QLatin1String(k)));
            }
            reply(body);
            return true;
        }
        if (r.method == "DELETE") {
            stored = QJsonObject();
            reply({{QStringLiteral("ok"), true}});
            return true;
        }
        // A body that is not a JSON object becomes an empty object, falls through to the Daraja
        // checks and is refused with bad_shortcode, its shortcode having length 0.
        const QJsonObject sent = QJsonDocument::fromJson(r.body).object();
        if (sent.value(QLatin1String("provider")).toString() == QLatin1String("paystack")) {
            // The key is checked before the e-mail, and the store is replaced only when both pass,
            // so a refused save leaves the earlier setup in place.
            if (!sent.value(QLatin1String("secretKey")).toString().startsWith(QLatin1String("sk_")))
                refuse("bad_secret_key");
            else if (!sent.value(QLatin1String("fallbackEmail")).toString().contains(u'@'))
                refuse("bad_email");
            else {
                stored = sent;
                reply({{QStringLiteral("ok"), true}});
            }
            return true;
        }
        const QString shortcode = sent.value(QLatin1String("shortcode")).toString();
        // Both ends are allowed: "123" is refused, "174379" passes with 6 characters.
        if (shortcode.size() < 5 || shortcode.size() > 8)
            refuse("bad_shortcode");
        else if (sent.value(QLatin1String("consumerKey")).toString().isEmpty())
            refuse("missing_credentials");
        else {
            stored = sent;
            reply({{QStringLiteral("ok"), true}});
        }
        return true;
    }
};

// Gives null when no descendant of type T has this object name. The tests use the result directly,
// so the names must match those the window sets.
template<class T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

QString statusOf(MpesaSetupDialog& d)
{
    return d.statusLabel()->text();
}

} // namespace

class TestMpesaSetupDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ScriptedHttpServer> server;
    // Shared between the tests and the server's handler. The handler captures the test object and
    // not a copy of this store, so it sees the fresh store each init() assigns.
    FakeMpesaConfigService service;

private slots:
    // The order matters: clearing the settings later would wipe the server address, and the
    // account can be inserted and logged in only once the database exists.
    void init()
    {
        TestEnv::clearSettings();
        t = std::make_unique<TestDatabase>(true, true);
        server = std::make_unique<ScriptedHttpServer>();
        service = FakeMpesaConfigService{};
        server->handler = [this](const ScriptedHttpServer::Request& r, Answer* a) { return service.answer(r, a); };
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), server->baseUrl());
        AccountFixture::Account owner;
        owner.role = QStringLiteral("Admin");
        owner.username = QStringLiteral("owner");
        owner.password = QStringLiteral("pw-owner");
        AccountFixture::insert(owner);
        QVERIFY(UserManager::instance()->login(owner.username, owner.password));
    }
    // Logs out while the database is still open and drops the database last. Resetting the server
    // is harmless when a test has already done so.
    void cleanup()
    {
        UserManager::instance()->logout();
        server.reset();
        t.reset();
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("shortcode") << "bad_shortcode" << "The shortcode should be 5 to 8 digits.";
        QTest::newRow("till") << "bad_till_number" << "Buy Goods needs the till number (5 to 8 digits).";
        QTest::newRow("missing") << "missing_credentials" << "Fill in the consumer key, consumer secret and passkey.";
        QTest::newRow("email") << "bad_email" << "Enter a valid email address for payments that have no customer email.";
        // A code without a text of its own is shown as it came, while an empty one gets the
        // general sentence.
        QTest::newRow("other") << "quota_exceeded" << "quota_exceeded";
        QTest::newRow("none") << "" << "The request failed.";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(MpesaConfig::configError(code), text);
        // This check does not depend on the row. It asks only that the text names the expected key
        // prefix, leaving the rest of the wording free.
        QVERIFY(MpesaConfig::configError(QStringLiteral("bad_secret_key")).contains(QStringLiteral("sk_live_")));
    }

    void darajaIsSavedAndSecretsLeaveTheForm()
    {
        MpesaSetupDialog dialog;
        QTRY_COMPARE(statusOf(dialog), QStringLiteral("Not set up yet. STK Push needs these details."));
        QCOMPARE(dialog.statusLabel()->property("kind").toString(), QStringLiteral("warning"));
        QVERIFY(!child<QLineEdit>(&dialog, "tillNumberField")->isEnabled());

        child<QLineEdit>(&dialog, "shortcodeField")->setText(QStringLiteral("123"));
        child<QLineEdit>(&dialog, "consumerKeyField")->setText(QStringLiteral("ck"));
        dialog.onSave();
        QTRY_COMPARE(statusOf(dialog), QStringLiteral("The shortcode should be 5 to 8 digits."));
        // A refused save must enable the button again, or the user could not correct the form and
        // retry.
        QVERIFY(child<QPushButton>(&dialog, "saveButton")->isEnabled());

        // With its two spaces this is 8 characters long, which the store's length check would
        // accept untrimmed. Only the comparison with "174379" below proves that the window trims
        // it.
        child<QLineEdit>(&dialog, "shortcodeField")->setText(QStringLiteral(" 174379 "));
        child<QLineEdit>(&dialog, "consumerSecretField")->setText(QStringLiteral("cs-secret"));
        child<QLineEdit>(&dialog, "passkeyField")->setText(QStringLiteral("pk-secret"));
        dialog.onSave();
        QTRY_COMPARE(statusOf(dialog), QStringLiteral("Saved. Use \"Send KSh 1 test prompt\" to confirm it works."));
        QVERIFY(child<QLineEdit>(&dialog, "consumerSecretField")->text().isEmpty());
        QCOMPARE(service.stored.value(QLatin1String("shortcode")).toString(), QStringLiteral("174379"));
        // The store's GET tells the two kinds of setup apart by this field, so a Daraja save must
        // not carry it.
        QVERIFY(!service.stored.contains(QLatin1String("provider")));
        QVERIFY(server->last().headers.contains("x-device-id"));

        // Reopened: what is set up shows, no secret comes back.
        MpesaSetupDialog again;
        QTRY_VERIFY(statusOf(again).startsWith(QStringLiteral("Set up (sandbox).")));
        QCOMPARE(child<QLineEdit>(&again, "shortcodeField")->text(), QStringLiteral("174379"));
        QVERIFY(child<QLineEdit>(&again, "consumerSecretField")->text().isEmpty());
        // This looks at the request bodies: a GET must not send anything containing "secret". The
        // empty field above covers the way back.
        for (const auto& r : std::as_const(server->requests))
            QVERIFY(r.method != "GET" || !r.body.contains("secret"));
    }

    void productionAsksFirst()
    {
        MpesaSetupDialog dialog;
        // Waits for the opening query to finish, so that its request is already in the count taken
        // below and cannot be mistaken for a save.
        QTRY_VERIFY(!statusOf(dialog).startsWith(QStringLiteral("Checking")));
        QComboBox* environment = child<QComboBox>(&dialog, "environmentCombo");
        environment->setCurrentIndex(environment->findData(QStringLiteral("production")));
        const qsizetype before = server->requests.size();
        ModalScript script;
        // The answer is queued before onSave(), since the question is modal and has to be answered
        // while it is open.
        script.answerMessage(QMessageBox::No);
        dialog.onSave();
        QTRY_VERIFY(script.allAnswered());
        QCOMPARE(script.seen.value(0).title, QStringLiteral("Live payments"));
        // Gives a request started in spite of the "No" a chance to show before the counts are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(server->requests.size(), before);
        QVERIFY(child<QPushButton>(&dialog, "saveButton")->isEnabled());
    }

    void paystackSavedShownAndRemoved()
    {
        MpesaSetupDialog dialog;
        QComboBox* provider = child<QComboBox>(&dialog, "providerCombo");
        provider->setCurrentIndex(provider->findData(QStringLiteral("paystack")));
        QCOMPARE(child<QPushButton>(&dialog, "testButton")->text(), QStringLiteral("Send KSh 10 test prompt"));
        // Lacks the sk_ prefix, so it must be turned down even though the e-mail is valid.
        child<QLineEdit>(&dialog, "secretKeyField")->setText(QStringLiteral("pk_test_abcd"));
        child<QLineEdit>(&dialog, "fallbackEmailField")->setText(QStringLiteral("till@shop.co.ke"));
        dialog.onSave();
        QTRY_VERIFY(statusOf(dialog).contains(QStringLiteral("not a Paystack secret key")));
        child<QLineEdit>(&dialog, "secretKeyField")->setText(QStringLiteral("sk_test_12345678wxyz"));
        dialog.onSave(); // a test key needs no confirmation
        QTRY_COMPARE(statusOf(dialog), QStringLiteral("Saved. Use the test prompt to confirm it works."));
        QVERIFY(child<QLineEdit>(&dialog, "secretKeyField")->text().isEmpty());

        MpesaSetupDialog again;
        // "test" and "wxyz" are the mode and key hint the store derives from the saved key. The
        // key itself is not returned, which is why a change needs it pasted again.
        QTRY_COMPARE(statusOf(again),
                     QStringLiteral("Set up with Paystack (test key ending wxyz). To change it, paste the secret key again and press Save."));
        QCOMPARE(child<QComboBox>(&again, "providerCombo")->currentData().toString(), QStringLiteral("paystack"));
        QCOMPARE(child<QLineEdit>(&again, "fallbackEmailField")->text(), QStringLiteral("till@shop.co.ke"));
        QVERIFY(child<QLineEdit>(&again, "secretKeyField")->text().isEmpty());

        ModalScript script;
        script.answerMessage(QMessageBox::Yes);
        again.onRemove();
        QTRY_COMPARE(statusOf(again), QStringLiteral("Removed."));
        QVERIFY(service.stored.isEmpty());
    }

    void unreachableServiceIsSaid()
    {
        // Stopping the server would leave its old address in the settings, so the address is
        // replaced too, before the window is constructed. The label's kind must be "danger" here,
        // as against "warning" for a setup that is merely absent.
        server.reset();
        QSettings().setValue(QLatin1String(InstallationSettings::kVendorServiceUrlKey), QStringLiteral("http://127.0.0.1:9"));
        MpesaSetupDialog dialog;
        QTRY_COMPARE(statusOf(dialog), MpesaConfig::unreachableText());
        QCOMPARE(dialog.statusLabel()->property("kind").toString(), QStringLiteral("danger"));
    }
};

QUORVANE_TEST_MAIN(TestMpesaSetupDialog)
#include "tst_mpesasetupdialog.moc"
