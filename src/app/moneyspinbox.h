#pragma once

#include <QDoubleSpinBox>

// A number as the shop writes it (its decimal mark, its group marks, blanks)
// made plain: group marks and blanks taken out, the decimal mark a point.
// Without the shop's decimal mark, a last mark that cannot group is read as
// the decimal mark ("1500.5" in a comma-decimal shop).
QString plainShopNumber(const QString& text);
// The same for an amount copied from a money text: the currency symbol in
// front of the number or after it is taken off first.
QString plainShopAmount(const QString& text);
// An amount written as one text (typed or pasted elsewhere) read as a money
// field reads it once its edit is finished: symbol and grouping taken off, a
// short group after the last mark ending the units where the shop shows no
// decimals. False, the amount untouched, for a text the field would refuse
// (no amount, more decimals than the shop shows).
bool readShopAmount(const QString& text, double& amount);

// An amount field that writes its amount as every other money text is
// written: the shop's digit grouping, decimal mark and number of decimals
// (money formatter). What is typed may hold the grouping or leave it out;
// the field regroups it when the edit is finished. Whatever the shop shows,
// the amount behind the field is whole hundredths. A paste the field cannot
// take leaves the amount as it was and says why (pasteRefused and a tip at
// the field); a refused key stays quiet.
class MoneySpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit MoneySpinBox(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void pasteRefused(const QString& message);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void onInputRejected();
    // Why a refused text was not taken: not an amount, cents in a shop of
    // whole units, too many decimals, below zero or outside the field's range.
    QString refusalOf(const QString& text) const;
    QValidator::State validateNumber(const QString& input) const;
    // The same for the number made plain (a point for the decimal mark).
    QValidator::State plainNumberState(const QString& plain) const;

    bool m_focusedBefore = false;
    // The field's last text that was taken, and the last one refused, so
    // that a refusal can tell a paste (several characters at once) from a key.
    mutable QString m_lastTaken;
    mutable QString m_lastRefused;

    // The typed number as written: prefix, suffix, currency symbol and the
    // blanks around it taken off.
    QString amountText(const QString& text) const;
    // The typed number alone: prefix, suffix, currency symbol, blanks and
    // group marks taken out, the decimal mark made a point.
    QString plainNumber(const QString& text) const;
};

// A small box asking for one amount in a money field (symbol before it,
// from 0 to maximum, typed over); false when cancelled.
bool askMoneyAmount(QWidget* parent, const QString& title, const QString& label, double maximum, double& amount);
