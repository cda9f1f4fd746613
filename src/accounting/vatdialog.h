#pragma once

#include "accounting/vatperiod.h"
#include "app/dialogkit.h"

class ProductTaxCodeModel;
class QDateEdit;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableView;

// The Kenyan VAT window: the VAT-3 figures of a period with the payment of
// the net VAT, and the VAT treatment of every active product.
class VatDialog : public BaseDialog
{
    Q_OBJECT

public:
    VatDialog(Vat* vat, QWidget* parent = nullptr);

    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QLabel* valueLabel(int row) const { return m_values[row]; }
    QLabel* rateLabel() const { return m_rate; }
    QLabel* warningLabel() const { return m_warning; }
    QPushButton* paymentButton() const { return m_pay; }
    QFormLayout* summaryForm() const { return m_summary; }
    QTableView* productTable() const { return m_products; }
    ProductTaxCodeModel* productModel() const { return m_model; }
    const Vat3Period& period() const { return m_period; }

public slots:
    void computeReturn();
    void recordPayment();
    void refreshProducts();

private:
    void periodChanged();
    void updatePaymentButton();
    void showOtherRates(const QList<Vat3Line>& lines);

    Vat* m_vat;
    Vat3Period m_period;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QFormLayout* m_summary = nullptr;
    QLabel* m_values[7] = {};
    QList<QLabel*> m_otherRates; // value labels of the rows after Output VAT
    QLabel* m_rate = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_pay = nullptr;
    QTableView* m_products = nullptr;
    ProductTaxCodeModel* m_model = nullptr;
};
