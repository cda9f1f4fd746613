#pragma once

#include "app/dialogkit.h"
#include "data/money.h"

#include <QString>

class QButtonGroup;
class QLabel;
class QLineEdit;

// Works out a discount on the cart's subtotal, as a percentage or a fixed
// amount, with a live preview. It only returns the discount.
class DiscountDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit DiscountDialog(Money subtotal, QWidget* parent = nullptr);

    Money getDiscountAmount() const;
    QString getDiscountReason() const { return reason; }

    // The discount in major units for a typed value; never below 0 nor
    // above the subtotal. Text that is no finite number counts as 0.
    static double discountFor(double subtotal, bool percentage, const QString& typed);

public slots:
    void onDiscountTypeChanged();
    void onDiscountValueChanged();
    void onApplyClicked();

private:
    void setupUI();
    void calculateDiscount();

    double subtotal = 0.0;
    double discountValue = 0.0;
    QString reason;

    QButtonGroup* typeGroup = nullptr;
    QLineEdit* valueField = nullptr;
    QLineEdit* reasonField = nullptr;
    QLabel* discountLabel = nullptr;
    QLabel* newTotalLabel = nullptr;
};
