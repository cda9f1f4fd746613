#pragma once

#include "etims/etimspayload.h"

#include <QSqlDatabase>
#include <QString>

// One product's KRA facts as stored: both texts empty when it has none.
struct EtimsItemInfo
{
    QString classCode;
    QString zeroKind;
};

// Each product's KRA item classification code and how a 0 % rate on it is
// classed, in the table etims_item (created by the central schema).
class EtimsCatalog
{
public:
    explicit EtimsCatalog(QSqlDatabase db);

    EtimsItemInfo get(int productId) const;
    // Writes the entry, or removes it when both values are empty.
    bool set(int productId, const QString& classCode, const QString& zeroKind);

    static Etims::ZeroKind zeroKindFrom(const QString& text);
    // 8 to 10 ASCII digits once trimmed.
    static bool isValidClassCode(const QString& text);

    QString lastError() const { return m_lastError; }

private:
    QSqlDatabase m_db;
    QString m_lastError;
};
