/*
 * Loads and stores the till's terminal-mode record through QSettings, with the token passing
 * through SecretStore in both directions. load() and save() must use the same store, group and key
 * names, or a saved pairing would not be found again.
 */
#include "network/terminalconfig.h"

#include "access/secretstore.h"

#include <QDebug>
#include <QSettings>

namespace {

const QString group = QStringLiteral("terminalMode");

} // namespace

TerminalConfig TerminalConfig::load()
{
    QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    s.beginGroup(group);
    TerminalConfig config;
    config.enabled = s.value(QStringLiteral("enabled"), false).toBool();
    config.hubHost = s.value(QStringLiteral("hubHost")).toString();
    config.hubPort = static_cast<quint16>(s.value(QStringLiteral("hubPort"), 0).toUInt());
    config.bearerToken = SecretStore::decrypt(s.value(QStringLiteral("bearerToken")).toString());
    config.terminalId = s.value(QStringLiteral("terminalId")).toString();
    config.terminalName = s.value(QStringLiteral("terminalName")).toString();
    return config;
}

bool TerminalConfig::save(QString* error) const
{
    bool ok = true;
    // Protecting the token comes before the store is opened, so a failure here leaves the earlier
    // record untouched.
    const QString token = SecretStore::encrypt(bearerToken, &ok);
    // A token that cannot be protected is never written in the clear, and
    // the rest is not written without it.
    if (!ok) {
        qWarning() << "[TerminalConfig] Terminal settings not saved:" << SecretStore::getLastError();
        if (error)
            *error = SecretStore::getLastError();
        return false;
    }
    QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    s.beginGroup(group);
    s.setValue(QStringLiteral("enabled"), enabled);
    s.setValue(QStringLiteral("hubHost"), hubHost);
    s.setValue(QStringLiteral("hubPort"), hubPort);
    s.setValue(QStringLiteral("bearerToken"), token);
    s.setValue(QStringLiteral("terminalId"), terminalId);
    s.setValue(QStringLiteral("terminalName"), terminalName);
    s.endGroup();
    // QSettings may put off its writing; sync() forces it now, so that status() below can report a
    // failure.
    s.sync();
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("The settings file could not be written: ") + s.fileName();
        return false;
    }
    return true;
}

// The object is reset before the save, so its old values are gone even when false is returned. A
// caller that may need them calls this on a copy, as the pairing dialog does.
bool TerminalConfig::clear(QString* error)
{
    *this = TerminalConfig{};
    return save(error);
}
