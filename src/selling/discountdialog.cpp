/*
 * Lets the user type a discount as a percentage or an amount and shows the discount and the new
 * total while typing. Each change of text or type runs calculateDiscount, which hands the raw text
 * to discountFor and keeps the result in discountValue; the labels and getDiscountAmount both read
 * from there. Applying adds the reason, asks once more if a real discount has none, and accepts
 * the dialog. Amounts are held as doubles in major units and turned back into Money for display
 * and for the caller.
 */
#include "selling/discountdialog.h"

#include "access/moneyformat.h"
#include "app/moneyspinbox.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounding is needed because a product can fall just under the whole number: 19.99 * 100.0 is
// slightly less than 1999 in a double, and a plain cast would cut it to 1998. The argument must be
// finite.
Money toMoney(double major)
{
    return static_cast<Money>(std::llround(major * 100.0));
}

} // namespace

DiscountDialog::DiscountDialog(Money amount, QWidget* parent)
    : BaseDialog(tr("Apply Discount"), parent, QSize(400, 350), QSize(-1, -1))
    , subtotal(static_cast<double>(amount) / 100.0)
{
    // The widgets must exist before the first calculation reads them. That call is made by hand
    // because the field gets its opening text before its signals are connected, so without it both
    // result labels would stay blank.
    setupUI();
    calculateDiscount();
}

double DiscountDialog::discountFor(double subtotal, bool percentage, const QString& typed)
{
    // A fixed amount reads as a money field reads it, symbol and grouping
    // and all ("1.500" is fifteen hundred where the point groups); a text
    // the field would refuse is no number, save the words for infinity and
    // not-a-number. A percentage is a plain decimal with the shop's decimal
    // mark and no group marks ("7,125" is no number where the comma groups).
    bool ok = false;
    double v = 0.0;
    if (percentage)
        v = readShopDecimal(typed, &ok);
    else
        ok = readShopAmount(typed, v);
    const bool holdsDigits = std::any_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isDigit(); });
    if (!ok && !percentage && !holdsDigits)
        v = typed.toDouble(&ok);
    // Not-a-number has to stop here, because every comparison with it is false: std::min below
    // would then return the subtotal, and "nan" would give the whole cart away.
    if (!ok || std::isnan(v))
        v = 0.0; // not a number: no discount
    // With a subtotal of 20.00, typing 25 gives 20.00 and typing -5 gives 0. Infinity also ends at
    // the subtotal.
    if (!percentage)
        return std::max(0.0, std::min(subtotal, v));
    // Catches infinity too, so moneyPercent is given just values from 0 to 100. For example, 12.5
    // on a subtotal of 80.00 gives 10.00.
    if (v > 100.0)
        return subtotal;
    if (v < 0.0)
        return 0.0;
    return moneyToMajor(moneyPercent(toMoney(subtotal), v));
}

void DiscountDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);

    auto* subtotalLabel = new QLabel(tr("Subtotal: ") + formatMoney(toMoney(subtotal)));
    subtotalLabel->setProperty("role", QStringLiteral("banner"));
    subtotalLabel->setProperty("kind", QStringLiteral("info"));
    subtotalLabel->setProperty("textScale", QStringLiteral("xl"));
    subtotalLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtotalLabel);
    layout->addSpacing(10);

    auto* typeBox = new QGroupBox(tr("Discount Type"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    auto* percentage = new QRadioButton(tr("Percentage (%)"));
    percentage->setObjectName(QStringLiteral("percentageRadio"));
    percentage->setProperty("textScale", QStringLiteral("md"));
    percentage->setAccessibleName(tr("Discount as a percentage"));
    // Checked before it joins the group, so the group already reports id 0 when the constructor
    // calculates for the first time.
    percentage->setChecked(true);
    auto* fixed = new QRadioButton(tr("Fixed Amount (%1)").arg(currencySymbolStore()));
    fixed->setObjectName(QStringLiteral("fixedRadio"));
    fixed->setProperty("textScale", QStringLiteral("md"));
    fixed->setAccessibleName(tr("Discount as a fixed amount"));
    typeGroup = new QButtonGroup(this);
    // The ids carry meaning: calculateDiscount takes 0 for a percentage and anything else for a
    // fixed amount.
    typeGroup->addButton(percentage, 0);
    typeGroup->addButton(fixed, 1);
    typeLayout->addWidget(percentage);
    typeLayout->addWidget(fixed);
    layout->addWidget(typeBox);

    auto* valueBox = new QGroupBox(tr("Discount Value"));
    auto* valueRow = new QHBoxLayout(valueBox);
    valueRow->addWidget(new QLabel(tr("Value:")));
    valueField = new QLineEdit(QStringLiteral("0"));
    valueField->setObjectName(QStringLiteral("valueField"));
    valueField->setPlaceholderText(tr("Enter discount value"));
    valueField->setProperty("textScale", QStringLiteral("lg"));
    valueField->setAccessibleName(tr("Discount value"));
    valueRow->addWidget(valueField);
    layout->addWidget(valueBox);

    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(new QLabel(tr("Reason:")));
    reasonField = new QLineEdit;
    reasonField->setObjectName(QStringLiteral("reasonField"));
    reasonField->setPlaceholderText(tr("Optional: Enter reason for discount"));
    reasonRow->addWidget(reasonField);
    layout->addLayout(reasonRow);
    layout->addSpacing(10);

    discountLabel = new QLabel;
    discountLabel->setObjectName(QStringLiteral("discountLabel"));
    discountLabel->setProperty("kind", QStringLiteral("warning"));
    discountLabel->setProperty("textScale", QStringLiteral("lg"));
    discountLabel->setProperty("bold", QStringLiteral("true"));
    layout->addWidget(discountLabel);
    newTotalLabel = new QLabel;
    newTotalLabel->setObjectName(QStringLiteral("newTotalLabel"));
    newTotalLabel->setProperty("kind", QStringLiteral("success"));
    newTotalLabel->setProperty("textScale", QStringLiteral("xl"));
    newTotalLabel->setProperty("bold", QStringLiteral("true"));
    layout->addWidget(newTotalLabel);
    layout->addSpacing(10);

    QPushButton* apply = addFooter(layout, tr("Apply Discount"), BaseDialog::Cancel);
    apply->setObjectName(QStringLiteral("applyButton"));
    connect(apply, &QPushButton::clicked, this, &DiscountDialog::onApplyClicked);
    connect(typeGroup, &QButtonGroup::idClicked, this, &DiscountDialog::onDiscountTypeChanged);
    // textChanged also fires when the program sets the text, so the preview follows the zero
    // stripping below. That stripping hangs on textEdited, which fires for user edits alone, so
    // its own setText does not call it again.
    connect(valueField, &QLineEdit::textChanged, this, &DiscountDialog::onDiscountValueChanged);
    // The field opens on "0": a digit typed after it replaces it, so 10
    // reads "10", never "010" (a decimal such as "0.5" keeps its zero).
    connect(valueField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Counts the zeros that have another digit behind them, so the last character always
        // stays: "007" becomes "7", "00" becomes "0", and "0.5" is left as it is.
        qsizetype zeros = 0;
        while (zeros + 1 < text.size() && text.at(zeros) == QLatin1Char('0') && text.at(zeros + 1).isDigit())
            ++zeros;
        if (zeros == 0)
            return;
        // Read before setText, which moves the cursor to the end. It then shifts left by the zeros
        // removed: "05" with the cursor at 2 becomes "5" with the cursor at 1. The lower bound of
        // 0 covers a cursor that stood before those zeros.
        const int cursor = valueField->cursorPosition();
        valueField->setText(text.mid(zeros));
        valueField->setCursorPosition(std::max(0, cursor - int(zeros)));
    });
    valueField->selectAll();
    valueField->setFocus();
}

void DiscountDialog::onDiscountTypeChanged()
{
    // The text stays and is read anew, so a typed 10 changes from 10 percent to an amount of 10.
    calculateDiscount();
}

void DiscountDialog::onDiscountValueChanged()
{
    calculateDiscount();
}

void DiscountDialog::calculateDiscount()
{
    discountValue = discountFor(subtotal, typeGroup->checkedId() == 0, valueField->text());
    discountLabel->setText(tr("Discount Amount: ") + formatMoney(toMoney(discountValue)));
    // Both sides are rounded to Money before subtracting, so the new total is exactly the
    // displayed subtotal less the displayed discount.
    newTotalLabel->setText(tr("New Total: ") + formatMoney(toMoney(subtotal) - toMoney(discountValue)));
}

Money DiscountDialog::getDiscountAmount() const
{
    // Returns the last preview whether or not the dialog was accepted, so the caller must check
    // the dialog's result first.
    return toMoney(discountValue);
}

void DiscountDialog::onApplyClicked()
{
    reason = reasonField->text().trimmed();
    // The reason was trimmed above, so blanks alone count as none. A discount of 0 is accepted
    // without asking.
    if (discountValue > 0 && reason.isEmpty()) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("No Reason Provided"),
                        QStringLiteral("You haven't provided a reason for this discount. Continue anyway?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setDefaultButton(static_cast<QPushButton*>(nullptr));
        // Any answer but Yes leaves the dialog open with the typed values, so a reason can still
        // be added.
        if (ask.exec() != QMessageBox::Yes)
            return;
    }
    accept();
}
