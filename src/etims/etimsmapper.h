#pragma once

#include "etims/digitaxpayload.h"

#include <QSqlDatabase>
#include <QString>

// What the mapper needs of this till and shop.
struct EtimsMapSettings
{
    QString invoicePrefix = QStringLiteral("QP");
    QString defaultClassCode = QStringLiteral("99010000");
    bool taxEnabled = true;
    bool taxInclusive = true;
    int standardRateBp = 1600;
};

// Turns a stored sale into a DigiTax sale body, and a refund of it into an
// express credit note, with this till's invoice numbers. Reads the sale
// afresh at every call.
class EtimsMapper
{
public:
    EtimsMapper(QSqlDatabase db, const EtimsMapSettings& settings);

    QString invoiceNumberFor(int saleId, bool creditNote) const;
    // The sale input as the body is built from; `found` false when the sale
    // does not exist.
    Etims::SaleInput saleInput(int saleId, bool* found = nullptr) const;
    Digitax::Body saleBody(int saleId) const;
    Digitax::Body creditNoteBody(int saleId) const;

private:
    QSqlDatabase m_db;
    EtimsMapSettings m_settings;
};
