/*
 * Loads and saves the till's filing settings, passing the API key through SecretStore in both
 * directions, and works out the prefix of its invoice numbers. A key that cannot be opened does
 * not make load() fail but is reported in keyError. save() uses that field to tell an unopened key
 * from one that was cleared, so a configuration to be saved should start from load().
 */
#include "etims/etimsconfig.h"

#include "access/secretstore.h"
#include "network/terminalconfig.h"

#include <QDebug>
#include <QSettings>

namespace {

// The caller owns the result. Both callers hold it in a unique_ptr, and destroying the QSettings
// writes out pending changes.
QSettings* open()
{
    return new QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("Etims"));
}

} // namespace

EtimsConfig EtimsConfig::load()
{
    std::unique_ptr<QSettings> s(open());
    EtimsConfig config;
    config.enabled = s->value(QStringLiteral("enabled"), false).toBool();
    bool keyOpened = true;
    config.apiKey = SecretStore::decrypt(s->value(QStringLiteral("apiKey")).toString(), &keyOpened);
    if (!keyOpened)
        config.keyError = SecretStore::getLastError();
    config.businessId = s->value(QStringLiteral("businessId")).toString();
    // The fallback applies only while no entry exists. A prefix saved as blank loads as blank, and
    // tillPrefix() then treats it as the default.
    config.invoicePrefix = s->value(QStringLiteral("invoicePrefix"), QStringLiteral("QP")).toString();
    config.defaultClassCode = s->value(QStringLiteral("defaultClassCode"), QStringLiteral("99010000")).toString();
    config.baseUrl = s->value(QStringLiteral("baseUrl")).toString();
    return config;
}

bool EtimsConfig::save(QString* error) const
{
    const QString key = apiKey.trimmed();
    QString stored;
    // A blank key skips encryption and leaves the stored text empty, which clears the saved key
    // further down unless keyError is set.
    if (!key.isEmpty()) {
        bool ok = true;
        stored = SecretStore::encrypt(key, &ok);
        // A key that cannot be protected is never written in clear, and the
        // one stored before is kept.
        if (!ok) {
            qWarning() << "[EtimsConfig] API key not saved:" << SecretStore::getLastError();
            if (error)
                *error = SecretStore::getLastError();
            return false;
        }
    }
    std::unique_ptr<QSettings> s(open());
    s->setValue(QStringLiteral("enabled"), enabled);
    // A key that could not be opened and was not replaced stays stored as
    // it is: it opens again once the key store is repaired.
    if (!(key.isEmpty() && !keyError.isEmpty()))
        s->setValue(QStringLiteral("apiKey"), stored);
    s->setValue(QStringLiteral("businessId"), businessId.trimmed());
    s->setValue(QStringLiteral("invoicePrefix"), invoicePrefix.trimmed());
    s->setValue(QStringLiteral("defaultClassCode"), defaultClassCode.trimmed());
    s->setValue(QStringLiteral("baseUrl"), baseUrl.trimmed());
    return true;
}

QString EtimsConfig::tillPrefix(const QString& configuredPrefix, const TerminalConfig& terminal)
{
    const QString prefix = configuredPrefix.trimmed();
    const bool isDefault = prefix.isEmpty() || prefix.compare(QLatin1String("QP"), Qt::CaseInsensitive) == 0;
    const bool paired = terminal.enabled && !terminal.bearerToken.isEmpty();
    if (!isDefault || !paired)
        return configuredPrefix;
    QString mark = terminal.terminalId.trimmed();
    mark.remove(QLatin1Char('-'));
    // The name is used only when the id is blank or nothing but dashes; dashes inside the name are
    // kept.
    if (mark.isEmpty())
        mark = terminal.terminalName.trimmed();
    if (mark.isEmpty())
        return configuredPrefix;
    // With prefix "QP" and terminal id "3f2a-91bc-07de", the mark is "3f2a91bc07de" and the result
    // "QP-T3F2A91BC". Only the mark is upper-cased, so a configured "qp" keeps its case.
    return (prefix.isEmpty() ? QStringLiteral("QP") : prefix) + QStringLiteral("-T") + mark.left(8).toUpper();
}
