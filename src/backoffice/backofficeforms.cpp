/*
 * Tidies supplier and customer records in place and tests the form of a tax PIN. Normalizing a
 * customer does not test the PIN; isKraPinForm() is a separate step.
 */
#include "backoffice/backofficeforms.h"

#include "data/customerrepository.h"
#include "data/supplierrepository.h"

#include <QRegularExpression>

namespace BackofficeForms {

bool normalizeSupplier(Supplier& supplier, QString* error)
{
    // Tested before anything is changed, so a refused record stays as it was. The error pointer
    // may be null.
    if (supplier.name.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Supplier name is required.");
        return false;
    }
    supplier.name = supplier.name.trimmed();
    supplier.contactPerson = supplier.contactPerson.trimmed();
    supplier.phone = supplier.phone.trimmed();
    supplier.email = supplier.email.trimmed();
    supplier.address = supplier.address.trimmed();
    return true;
}

bool normalizeCustomer(Customer& customer, QString* error)
{
    if (customer.name.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Customer name is required.");
        return false;
    }
    customer.name = customer.name.trimmed();
    customer.phone = customer.phone.trimmed();
    customer.email = customer.email.trimmed();
    customer.address = customer.address.trimmed();
    // " p051234567x " becomes "P051234567X", which isKraPinForm() accepts.
    customer.taxPin = customer.taxPin.trimmed().toUpper();
    return true;
}

bool isKraPinForm(const QString& pin)
{
    // Lower-case letters and an empty PIN do not match. The expression is built once and reused.
    static const QRegularExpression form(QStringLiteral("^[A-Z][0-9]{9}[A-Z]$"));
    return form.match(pin).hasMatch();
}

} // namespace BackofficeForms
