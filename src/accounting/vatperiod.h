#pragma once

#include "accounting/vat.h"

#include <QDate>
#include <QString>

// The VAT-3 window's state: the figures of the period last computed and
// the payment that may follow them. Changing the period clears the figures,
// so a payment always matches the period it is dated by.
class Vat3Period
{
public:
    explicit Vat3Period(Vat* vat) : m_vat(vat) {}

    void compute(const QDate& from, const QDate& to);
    // The pickers moved: the computed net VAT no longer holds.
    void clear();

    bool computed() const { return m_computed; }
    const Vat3Return& figures() const { return m_figures; }
    const Vat3Checks& checks() const { return m_checks; }
    // Output VAT less input VAT of the last computation (0 before one).
    Money netVat() const { return m_net; }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    bool payable() const { return m_computed && m_net > 0; }

    // Settlements already posted for the computed period; -1 when unknown.
    int priorSettlements() const;
    // Posts the net VAT paid from the bank, dated the period's last day, and
    // logs it for the signed-in user; the entry id or -1 (see lastError()).
    int recordPayment();
    QString lastError() const { return m_error; }

private:
    Vat* m_vat;
    bool m_computed = false;
    Vat3Return m_figures;
    Vat3Checks m_checks;
    Money m_net = 0;
    QDate m_from;
    QDate m_to;
    QString m_error;
};

// What the window says under the figures of a period; empty when nothing
// needs saying.
QString vat3WarningText(const Vat3Checks& checks);

// The rows the return shows for each positive rate other than the standard
// one, highest rate first: its net sales, then its VAT.
struct Vat3Line
{
    QString caption;
    Money amount = 0;
};
QList<Vat3Line> vat3OtherRateLines(const Vat3Return& figures);

// "  (payable)" / "  (refund/credit)" after the amount.
QString vat3NetText(Money net);
// "Standard rate: 16%  (from Settings > Preferences > Tax)".
QString vatRateText(double rate);

// A product's tax code changed from the window: needs Manage Finance,
// writes through the engine and logs the change; false with *error.
bool changeProductTaxCode(Vat& vat, int productId, const QString& productName, TaxCode from, TaxCode to,
                          QString* error);
