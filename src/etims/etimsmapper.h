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
    // does not exist. *error (when given) tells why the lines' rates could
    // not be matched to what the sale was charged.
    Etims::SaleInput saleInput(int saleId, bool* found = nullptr, QString* error = nullptr) const;
    // The body under this till's number for the sale, or under `number` (a
    // queued row keeps the number it was queued with).
    Digitax::Body saleBody(int saleId, const QString& number = QString()) const;
    // `saleNumber` is the number the sale's invoice went out under (this
    // till's number for it when empty).
    Digitax::Body creditNoteBody(int saleId, const QString& number = QString(),
                                 const QString& saleNumber = QString()) const;

    // The rate of a sale's lines stored at the shop default: the rate the
    // sale was charged at, from its tax split (rates in basis points), not
    // today's shop rate; -1 when the split cannot tell which rate it was.
    static int chargedDefaultRate(const QList<int>& splitRates, const QList<int>& lineRates, int shopRate);

    // Whether a stored sale's prices included its tax, from its own totals
    // (inclusive: total = subtotal - discount; exclusive: that plus the tax),
    // so a body is built as the sale was charged whatever the shop's mode is
    // now. A sale without tax reads either way: `shopInclusive` then.
    static bool chargedTaxInclusive(Money subtotal, Money discount, Money tax, Money total, bool shopInclusive);

private:
    QSqlDatabase m_db;
    EtimsMapSettings m_settings;
};
