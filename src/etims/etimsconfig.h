#pragma once

#include <QString>

struct TerminalConfig;

// This till's connection to DigiTax for KRA eTIMS filing, kept in the
// per-till settings store (organisation QuorvanePOS, application "Etims").
// The API key is stored protected through SecretStore, never in clear.
struct EtimsConfig
{
    bool enabled = false;
    QString apiKey; // in clear in memory only
    QString businessId;
    QString invoicePrefix = QStringLiteral("QP");
    QString defaultClassCode = QStringLiteral("99010000");
    QString baseUrl; // empty: the built-in DigiTax API root
    // Why a stored key could not be opened by load(); empty when it could.
    QString keyError;

    static EtimsConfig load();
    // False, with the reason, when the key cannot be stored protected:
    // then nothing is written and the stored connection stays as it was.
    bool save(QString* error = nullptr) const;

    // The prefix this till's invoice numbers carry. A till paired to a hub
    // as a terminal numbers its sales from its own database, so while its
    // prefix is still the shop-wide default it files under the default
    // followed by "-T" and the start of its terminal id: the hub and every
    // terminal then never send the same invoice number. A prefix the user
    // set is used as it stands.
    static QString tillPrefix(const QString& configuredPrefix, const TerminalConfig& terminal);
};
