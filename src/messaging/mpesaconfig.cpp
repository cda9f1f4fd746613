/*
 * Builds the JSON bodies for the two kinds of payment setup and turns the service's answers into a
 * text and a kind for the status line. It does no networking: the caller sends the bodies and
 * passes in the parsed reply, with a flag for whether an answer came at all.
 */
#include "messaging/mpesaconfig.h"

namespace MpesaConfig {

// Every field is sent, empty ones included, and nothing is checked here; a refusal comes back as a
// code for configError.
QJsonObject darajaBody(const Daraja& v)
{
    return QJsonObject{{QStringLiteral("shortcode"), v.shortcode.trimmed()},
                       {QStringLiteral("txnType"), v.txnType},
                       {QStringLiteral("tillNumber"), v.tillNumber.trimmed()},
                       {QStringLiteral("mode"), v.mode},
                       {QStringLiteral("consumerKey"), v.consumerKey.trimmed()},
                       {QStringLiteral("consumerSecret"), v.consumerSecret.trimmed()},
                       {QStringLiteral("passkey"), v.passkey.trimmed()}};
}

// Only this body names its provider; the Daraja body has no such field.
QJsonObject paystackBody(const QString& secretKey, const QString& fallbackEmail)
{
    return QJsonObject{{QStringLiteral("provider"), QStringLiteral("paystack")},
                       {QStringLiteral("secretKey"), secretKey.trimmed()},
                       {QStringLiteral("fallbackEmail"), fallbackEmail.trimmed()}};
}

// Trimmed like the key in paystackBody, so a pasted leading space cannot hide a live key from the
// caller's test.
bool isLivePaystackKey(const QString& key)
{
    return key.trimmed().startsWith(QLatin1String("sk_live_"));
}

// A code without a text of its own is shown as it came, and an empty code gives the general
// sentence.
QString configError(const QString& code)
{
    if (code == QLatin1String("bad_credentials"))
        return QStringLiteral("Safaricom rejected the consumer key/secret. Check them, and that Sandbox/Production "
                              "matches the app they came from.");
    if (code == QLatin1String("bad_shortcode"))
        return QStringLiteral("The shortcode should be 5 to 8 digits.");
    if (code == QLatin1String("bad_till_number"))
        return QStringLiteral("Buy Goods needs the till number (5 to 8 digits).");
    if (code == QLatin1String("missing_credentials"))
        return QStringLiteral("Fill in the consumer key, consumer secret and passkey.");
    if (code == QLatin1String("server_not_ready"))
        return QStringLiteral("The payment service cannot store payment details yet. Try again later.");
    if (code == QLatin1String("bad_secret_key"))
        return QStringLiteral("That is not a Paystack secret key: it must begin with sk_test_ or sk_live_ "
                              "(not pk_, which is the public key).");
    if (code == QLatin1String("bad_email"))
        return QStringLiteral("Enter a valid email address for payments that have no customer email.");
    if (code == QLatin1String("unauthorized"))
        return QStringLiteral("The payment service did not accept this till. Check the till's access key.");
    if (!code.isEmpty())
        return code;
    return QStringLiteral("The request failed.");
}

QString unreachableText()
{
    return QStringLiteral("Could not reach the payment service. Check the internet connection and try again.");
}

// The order of the tests matters: a configured setup, then an answer without one, then no answer,
// then a refusal. An empty reply has no "ok", so it falls through to the last two.
Status loadStatus(const QJsonObject& reply, bool reached)
{
    const bool ok = reply.value(QLatin1String("ok")).toBool();
    if (ok && reply.value(QLatin1String("configured")).toBool()) {
        const QString mode = reply.value(QLatin1String("mode")).toString();
        // Any provider other than "paystack", a missing one included, is described as a Daraja
        // setup.
        if (reply.value(QLatin1String("provider")).toString() == QLatin1String("paystack"))
            return {QStringLiteral("Set up with Paystack (%1 key ending %2). To change it, paste the secret key "
                                   "again and press Save.")
                        .arg(mode, reply.value(QLatin1String("keyHint")).toString()),
                    QStringLiteral("success")};
        return {QStringLiteral("Set up (%1). To change anything, re-enter the consumer key, secret and passkey "
                               "and press Save.")
                    .arg(mode),
                QStringLiteral("success")};
    }
    if (ok)
        return {QStringLiteral("Not set up yet. STK Push needs these details."), QStringLiteral("warning")};
    if (!reached)
        return {unreachableText(), QStringLiteral("danger")};
    return {configError(reply.value(QLatin1String("error")).toString()), QStringLiteral("danger")};
}

} // namespace MpesaConfig
