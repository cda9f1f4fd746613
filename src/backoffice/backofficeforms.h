#pragma once

#include <QString>

struct Customer;
struct Supplier;

// Checks and tidies what the supplier and customer forms hand over, before
// the stores write it: surrounding blanks go, a name is required, a KRA PIN
// is upper case.
namespace BackofficeForms {

// False with "Supplier name is required." when the name is blank; otherwise
// every text field trimmed.
bool normalizeSupplier(Supplier& supplier, QString* error);

// False with "Customer name is required." when the name is blank; otherwise
// name, phone, e-mail and address trimmed and the PIN trimmed in upper case.
bool normalizeCustomer(Customer& customer, QString* error);

// The KRA PIN form: a letter, nine digits, a letter (eleven characters).
bool isKraPinForm(const QString& pin);

} // namespace BackofficeForms
