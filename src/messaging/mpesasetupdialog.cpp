/*
 * Shows the form for the shop's own M-Pesa or Paystack details and reads, saves and removes them
 * at the vendor service. The constructor builds the form, wires the buttons and asks for the
 * stored setup. Each of these actions goes through configRequest, and its finished handler reads
 * the answer with readReply and writes the status line. The test prompt takes another path,
 * through an MpesaClient whose signals feed the same line. The provider and account type combos
 * decide which fields can be used and which body is sent.
 */
#include "messaging/mpesasetupdialog.h"

#include "access/vendorservice.h"
#include "app/permissiongate.h"
#include "messaging/mpesaclient.h"
#include "messaging/mpesaconfig.h"
#include "network/requestdeadline.h"

#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kRequestTimeoutMs = 15000;

// No is the default button and only Yes returns true, so pressing Enter by habit or closing the
// box changes nothing.
bool confirm(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

MpesaSetupDialog::MpesaSetupDialog(QWidget* parent)
    : BaseDialog(QStringLiteral("M-Pesa Setup (STK Push)"), parent)
    , m_network(new QNetworkAccessManager(this))
    , m_testClient(new MpesaClient(this))
{
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        QStringLiteral("<p>Money from M-Pesa prompts goes straight into <b>your own</b> account, through your "
                       "Safaricom Daraja app or your Paystack account.</p><p>The details are stored encrypted at "
                       "the payment service and are never shown again here. Setting up one provider replaces "
                       "the other.</p>"),
        this);
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_form = new QFormLayout;
    m_provider = new QComboBox(this);
    m_provider->setObjectName(QStringLiteral("providerCombo"));
    // The second value is what the code works with: isPaystack compares it and loadCurrent looks
    // it up. The label may be reworded freely, the value may not.
    m_provider->addItem(QStringLiteral("Safaricom Daraja (your own Paybill or Till)"), QStringLiteral("daraja"));
    m_provider->addItem(QStringLiteral("Paystack (your own Paystack account)"), QStringLiteral("paystack"));
    m_secretKey = new QLineEdit(this);
    m_secretKey->setObjectName(QStringLiteral("secretKeyField"));
    m_secretKey->setEchoMode(QLineEdit::Password);
    m_secretKey->setPlaceholderText(QStringLiteral("sk_test_... or sk_live_... (Paystack: Settings > API Keys)"));
    m_fallbackEmail = new QLineEdit(this);
    m_fallbackEmail->setObjectName(QStringLiteral("fallbackEmailField"));
    m_fallbackEmail->setPlaceholderText(QStringLiteral("Used when a sale has no customer email"));
    m_environment = new QComboBox(this);
    m_environment->setObjectName(QStringLiteral("environmentCombo"));
    // The data values of this combo and the next are sent to the service as "mode" and "txnType"
    // and matched against its reply, so they must stay equal to the service's own words.
    m_environment->addItem(QStringLiteral("Sandbox (testing, no real money)"), QStringLiteral("sandbox"));
    m_environment->addItem(QStringLiteral("Production (live)"), QStringLiteral("production"));
    m_accountType = new QComboBox(this);
    m_accountType->setObjectName(QStringLiteral("accountTypeCombo"));
    m_accountType->addItem(QStringLiteral("Paybill"), QStringLiteral("paybill"));
    m_accountType->addItem(QStringLiteral("Buy Goods (Till)"), QStringLiteral("buygoods"));
    m_shortcode = new QLineEdit(this);
    m_shortcode->setObjectName(QStringLiteral("shortcodeField"));
    m_shortcode->setPlaceholderText(QStringLiteral("Paybill number, or Head Office number for Buy Goods"));
    m_tillNumber = new QLineEdit(this);
    m_tillNumber->setObjectName(QStringLiteral("tillNumberField"));
    m_tillNumber->setPlaceholderText(QStringLiteral("Your till number"));
    m_consumerKey = new QLineEdit(this);
    m_consumerKey->setObjectName(QStringLiteral("consumerKeyField"));
    m_consumerSecret = new QLineEdit(this);
    m_consumerSecret->setObjectName(QStringLiteral("consumerSecretField"));
    m_consumerSecret->setEchoMode(QLineEdit::Password);
    m_passkey = new QLineEdit(this);
    m_passkey->setObjectName(QStringLiteral("passkeyField"));
    m_passkey->setEchoMode(QLineEdit::Password);
    m_form->addRow(QStringLiteral("Provider:"), m_provider);
    m_form->addRow(QStringLiteral("Secret key:"), m_secretKey);
    m_form->addRow(QStringLiteral("Fallback email:"), m_fallbackEmail);
    m_form->addRow(QStringLiteral("Environment:"), m_environment);
    m_form->addRow(QStringLiteral("Account type:"), m_accountType);
    m_form->addRow(QStringLiteral("Shortcode:"), m_shortcode);
    m_form->addRow(QStringLiteral("Till number:"), m_tillNumber);
    m_form->addRow(QStringLiteral("Consumer key:"), m_consumerKey);
    m_form->addRow(QStringLiteral("Consumer secret:"), m_consumerSecret);
    m_form->addRow(QStringLiteral("Passkey:"), m_passkey);
    layout->addLayout(m_form);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    // The line can show text that came from the service, such as an unknown error code or a
    // Paystack detail. As plain text, any markup in it is shown as typed instead of being
    // rendered.
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);

    m_testButton = new QPushButton(QStringLiteral("Send KSh 1 test prompt"), this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setProperty("kind", QStringLiteral("info"));
    m_testButton->setToolTip(QStringLiteral("Sends a real STK prompt for KSh 1 to a phone you choose"));
    m_removeButton = new QPushButton(QStringLiteral("Remove my details"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setProperty("kind", QStringLiteral("danger"));
    m_saveButton = addFooter(layout, QStringLiteral("Save"), Close, {m_testButton, m_removeButton});
    m_saveButton->setObjectName(QStringLiteral("saveButton"));

    connect(m_saveButton, &QPushButton::clicked, this, &MpesaSetupDialog::onSave);
    connect(m_removeButton, &QPushButton::clicked, this, &MpesaSetupDialog::onRemove);
    connect(m_testButton, &QPushButton::clicked, this, &MpesaSetupDialog::onTest);
    connect(m_accountType, &QComboBox::currentIndexChanged, this, &MpesaSetupDialog::onTypeChanged);
    connect(m_provider, &QComboBox::currentIndexChanged, this, &MpesaSetupDialog::onProviderChanged);

    // Progress messages only change the text. The test button stays disabled until one of the two
    // ending signals below arrives.
    connect(m_testClient, &MpesaClient::statusChanged, this, [this](const QString& m) { setStatus(m, QStringLiteral("info")); });
    connect(m_testClient, &MpesaClient::promptSent, this, [this](const QString& m) { setStatus(m, QStringLiteral("info")); });
    connect(m_testClient, &MpesaClient::paymentConfirmed, this, [this](const QString& code) {
        setStatus(QStringLiteral("Test payment received. M-Pesa code %1. Your setup works.").arg(code), QStringLiteral("success"));
        m_testButton->setEnabled(true);
    });
    connect(m_testClient, &MpesaClient::paymentFailed, this, [this](const QString& reason) {
        setStatus(reason, QStringLiteral("danger"));
        m_testButton->setEnabled(true);
    });

    // The combos took their first entries before the signals were connected, so neither slot has
    // run yet. These calls bring the till number field, the visible rows and the test button's
    // text in line with the starting choice.
    onTypeChanged();
    onProviderChanged();
    // The request is answered later, so the window opens with a "checking" status and the fields
    // fill in when the reply arrives.
    loadCurrent();
}

bool MpesaSetupDialog::isPaystack() const
{
    return m_provider->currentData().toString() == QLatin1String("paystack");
}

// Sets the text and the "kind" that the style is chosen by.
void MpesaSetupDialog::setStatus(const QString& text, const QString& kind)
{
    // A style sheet does not look at a changed property by itself, so the label is unpolished and
    // polished again. This is skipped while the kind stays the same, as between two progress
    // messages.
    if (m_status->property("kind").toString() != kind) {
        m_status->setProperty("kind", kind);
        m_status->style()->unpolish(m_status);
        m_status->style()->polish(m_status);
    }
    m_status->setText(text);
}

// Sends one request to the setup address, with the method choosing between read, save and remove.
// The caller connects to finished and must call deleteLater on the reply. The handlers use the
// dialog as their context, so none runs once it is destroyed.
QNetworkReply* MpesaSetupDialog::configRequest(const QByteArray& method, const QByteArray& body)
{
    QNetworkRequest request(VendorService::endpoint(QStringLiteral("/pos/mpesa/config")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    MpesaClient::applyAuth(request);
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, body);
    RequestDeadline::arm(reply);
    return reply;
}

// Sets *reached when the request succeeded or when a failed one still brought a JSON object. A 400
// with {"error":"bad_shortcode"} was therefore reached and its code can be shown, while a 502 with
// an HTML page was not.
QJsonObject MpesaSetupDialog::readReply(QNetworkReply* reply, bool* reached)
{
    const QByteArray body = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject json = doc.isObject() ? doc.object() : QJsonObject();
    *reached = reply->error() == QNetworkReply::NoError || !json.isEmpty();
    return json;
}

// Tests for a missing answer first, because an empty object has no code and would give only the
// general failure text.
void MpesaSetupDialog::showFailure(const QJsonObject& json, bool reached)
{
    if (!reached) {
        setStatus(MpesaConfig::unreachableText(), QStringLiteral("danger"));
        return;
    }
    setStatus(MpesaConfig::configError(json.value(QLatin1String("error")).toString()), QStringLiteral("danger"));
}

// Locks the three action buttons while a save or removal is under way, so a second one cannot
// start before the first is answered. The input fields stay editable.
void MpesaSetupDialog::setBusy(bool busy)
{
    for (QPushButton* b : {m_saveButton, m_testButton, m_removeButton})
        b->setEnabled(!busy);
}

// Reads the stored setup and fills in the fields that are not secret. The key fields are left
// alone, since the user must type them again for any change.
void MpesaSetupDialog::loadCurrent()
{
    setStatus(QStringLiteral("Checking your current setup…"), QStringLiteral("info"));
    QNetworkReply* reply = configRequest("GET", QByteArray());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        bool reached = false;
        const QJsonObject json = readReply(reply, &reached);
        if (json.value(QLatin1String("ok")).toBool() && json.value(QLatin1String("configured")).toBool()) {
            if (json.value(QLatin1String("provider")).toString() == QLatin1String("paystack")) {
                // Changing the index runs onProviderChanged, which swaps the visible rows. The
                // other branch needs no such step, as Daraja is the first entry and so the
                // starting choice.
                m_provider->setCurrentIndex(m_provider->findData(QStringLiteral("paystack")));
                m_fallbackEmail->setText(json.value(QLatin1String("fallbackEmail")).toString());
            } else {
                m_shortcode->setText(json.value(QLatin1String("shortcode")).toString());
                // The type is set before the till number because a switch to Paybill clears that
                // field through onTypeChanged.
                const int type = m_accountType->findData(json.value(QLatin1String("txnType")).toString());
                // findData gives -1 for a missing or unknown value, and setting that index would
                // leave the combo with no choice and empty data. The current choice is kept
                // instead.
                if (type >= 0)
                    m_accountType->setCurrentIndex(type);
                m_tillNumber->setText(json.value(QLatin1String("tillNumber")).toString());
                const int mode = m_environment->findData(json.value(QLatin1String("mode")).toString());
                if (mode >= 0)
                    m_environment->setCurrentIndex(mode);
            }
        }
        // Runs for every outcome, so the "checking" text is always replaced, also after a refusal
        // or when no answer came.
        const MpesaConfig::Status status = MpesaConfig::loadStatus(json, reached);
        setStatus(status.text, status.kind);
    });
}

// Checks the permission, asks again before live details are used, then builds the body for the
// chosen provider and sends it. Nothing is sent or locked until the questions are answered, so
// each early return leaves the form as it was.
void MpesaSetupDialog::onSave()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    QJsonObject body;
    QString working;
    QString success;
    if (isPaystack()) {
        const QString key = m_secretKey->text().trimmed();
        if (MpesaConfig::isLivePaystackKey(key) &&
            !confirm(this, QStringLiteral("Live payments"),
                     QStringLiteral("This is a LIVE Paystack key: prompts will charge real customers and money goes "
                                    "to your Paystack account. Continue?")))
            return;
        body = MpesaConfig::paystackBody(key, m_fallbackEmail->text());
        working = QStringLiteral("Checking the key with Paystack and saving...");
        success = QStringLiteral("Saved. Use the test prompt to confirm it works.");
    } else {
        // The values are matched to the fields of Daraja by position and all are strings, so a
        // changed order there or here would still compile and send them under the wrong names.
        MpesaConfig::Daraja values{m_shortcode->text(), m_accountType->currentData().toString(), m_tillNumber->text(),
                                   m_environment->currentData().toString(), m_consumerKey->text(),
                                   m_consumerSecret->text(), m_passkey->text()};
        if (values.mode == QLatin1String("production") &&
            !confirm(this, QStringLiteral("Live payments"),
                     QStringLiteral("Production mode sends real prompts and moves real money into your account. "
                                    "Continue?")))
            return;
        body = MpesaConfig::darajaBody(values);
        working = QStringLiteral("Checking with Safaricom and saving…");
        success = QStringLiteral("Saved. Use \"Send KSh 1 test prompt\" to confirm it works.");
    }
    setBusy(true);
    setStatus(working, QStringLiteral("info"));
    QNetworkReply* reply = configRequest("PUT", QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The success text is captured by value because onSave has long returned when the reply
    // arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, success] {
        reply->deleteLater();
        setBusy(false);
        bool reached = false;
        const QJsonObject json = readReply(reply, &reached);
        // The reply's own "ok" decides, not the HTTP status. On a failure the typed values stay,
        // so the user can correct one and save again.
        if (!json.value(QLatin1String("ok")).toBool()) {
            showFailure(json, reached);
            return;
        }
        // Stored keys are not kept in the window. A further save sends these fields empty unless
        // they are typed again; the shortcode, till number and email stay.
        for (QLineEdit* secret : {m_secretKey, m_consumerKey, m_consumerSecret, m_passkey})
            secret->clear();
        setStatus(success, QStringLiteral("success"));
    });
}

// Removes the stored details for good, so it asks for the permission first and then for a
// confirmation.
void MpesaSetupDialog::onRemove()
{
    if (!checkPermission(this, Permission::AccessSettings, QStringLiteral("access settings")))
        return;
    if (!confirm(this, QStringLiteral("Remove M-Pesa details"),
                 QStringLiteral("Remove your stored M-Pesa details? STK Push stops working until you set it up again.")))
        return;
    setBusy(true);
    QNetworkReply* reply = configRequest("DELETE", QByteArray());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        setBusy(false);
        bool reached = false;
        const QJsonObject json = readReply(reply, &reached);
        if (!json.value(QLatin1String("ok")).toBool()) {
            setStatus(MpesaConfig::configError(json.value(QLatin1String("error")).toString()), QStringLiteral("danger"));
            return;
        }
        // Reached only after the service confirmed the removal, so a failed attempt leaves these
        // fields as typed.
        for (QLineEdit* field : {m_shortcode, m_tillNumber, m_consumerKey, m_consumerSecret, m_passkey})
            field->clear();
        setStatus(QStringLiteral("Removed."), QStringLiteral("success"));
    });
}

// Tests the setup stored at the service, not the text in the form: the prompt request carries only
// phone, amount and reference. Changed details must be saved before a test can show anything about
// them.
void MpesaSetupDialog::onTest()
{
    bool ok = false;
    const QString phone = QInputDialog::getText(this, QStringLiteral("Test prompt"),
                                                QStringLiteral("Phone number for the KSh 1 test prompt (e.g. 0712345678):"),
                                                QLineEdit::Normal, QString(), &ok)
                              .trimmed();
    if (!ok || phone.isEmpty())
        return;
    // Must come before requestPayment, which can emit paymentFailed before it returns. Disabled
    // afterwards, the button would miss that signal and stay locked.
    m_testButton->setEnabled(false);
    // Amounts are in cents: 1000 is KSh 10 for Paystack and 100 is KSh 1 for Daraja, matching the
    // button text set in onProviderChanged.
    m_testClient->requestPayment(phone, isPaystack() ? 1000 : 100, QStringLiteral("TEST"));
}

// The till number belongs to Buy Goods only. It is cleared as well as disabled because darajaBody
// sends the field whatever the type, and an old number would go along with a Paybill setup.
void MpesaSetupDialog::onTypeChanged()
{
    const bool buyGoods = m_accountType->currentData().toString() == QLatin1String("buygoods");
    m_tillNumber->setEnabled(buyGoods);
    if (!buyGoods)
        m_tillNumber->clear();
}

// Shows the rows of the chosen provider and hides the others together with their labels. Hidden
// fields keep their text, so switching back and forth loses nothing.
void MpesaSetupDialog::onProviderChanged()
{
    const bool paystack = isPaystack();
    // The casts give the list one element type, which the loop needs because combos and line edits
    // are mixed.
    for (QWidget* field : {static_cast<QWidget*>(m_environment), static_cast<QWidget*>(m_accountType),
                           static_cast<QWidget*>(m_shortcode), static_cast<QWidget*>(m_tillNumber),
                           static_cast<QWidget*>(m_consumerKey), static_cast<QWidget*>(m_consumerSecret),
                           static_cast<QWidget*>(m_passkey)})
        m_form->setRowVisible(field, !paystack);
    m_form->setRowVisible(m_secretKey, paystack);
    m_form->setRowVisible(m_fallbackEmail, paystack);
    m_testButton->setText(paystack ? QStringLiteral("Send KSh 10 test prompt") : QStringLiteral("Send KSh 1 test prompt"));
}
