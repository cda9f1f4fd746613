#pragma once

#include <QString>
#include <QtGlobal>

// This till's terminal-mode setting, kept in the per-till settings store
// (group "terminalMode"): whether it works as a terminal of a hub, where
// the hub is, the token the hub issued at pairing and the identity under
// which the hub knows this till. The till counts as paired when `enabled`
// is set and the token is not empty.
struct TerminalConfig
{
    bool enabled = false;
    QString hubHost;
    quint16 hubPort = 0;
    QString bearerToken; // a secret: stored protected
    QString terminalId;
    QString terminalName;

    // Missing keys read as the defaults above; a plain stored token loads
    // unchanged. Never fails.
    static TerminalConfig load();
    // Writes the record; false, with nothing written at all, when the token
    // cannot be protected (a half-saved pairing would pair nothing) or the
    // store cannot be written; `error` then says why.
    bool save(QString* error = nullptr) const;
    // Every field back to its default, then saved.
    bool clear(QString* error = nullptr);
};
