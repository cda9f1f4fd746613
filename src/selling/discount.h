#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

// Discount types: 1 percentage, 2 fixed amount, 3 price override; any other
// value is no discount.
enum DiscountType : int {
    DiscountNone = 0,
    DiscountPercentage = 1,
    DiscountFixed = 2,
    DiscountPrice = 3,
};

struct DiscountPreset
{
    QString name;
    int type = DiscountNone;
    double value = 0.0; // a fraction for percentages, major units for fixed amounts
};

// A discount worked out for one subtotal; amounts are major units.
struct DiscountResult
{
    int type = DiscountNone;
    double value = 0.0;  // the fraction or the requested fixed amount
    double amount = 0.0; // the discount itself
    QString label;
    QString appliedBy;
};

Q_DECLARE_METATYPE(DiscountResult)

// Discounts with a manager PIN of their own, preset discounts, a
// calculator and the DiscountLog audit table, which only exists once a
// manager has been constructed.
class DiscountManager : public QObject
{
    Q_OBJECT

public:
    DiscountManager(QSqlDatabase& database, QObject* parent = nullptr);

    // The PIN is held only as a salted hash; it starts as the installation's
    // default discount PIN.
    bool verifyPin(const QString& pin) const;
    void setPin(const QString& pin);
    QString pinHash() const { return m_pinHash; }

    void setRequirePin(bool require) { m_requirePin = require; }
    bool requirePin() const { return m_requirePin; }

    void createTableIfNotExist();
    void loadDefaultPresets();
    QList<DiscountPreset> presets() const { return m_presets; }

    DiscountResult applyPercentage(double subtotal, double fraction, const QString& appliedBy) const;
    DiscountResult applyFixedAmount(double subtotal, double amount, const QString& appliedBy) const;

    void logDiscount(int shiftId, const DiscountResult& result, const QString& cartId, double subtotal);

    // The text DiscountLog keeps for a type: "Percentage", "Fixed", "Price" or "None".
    static QString discountTypeText(int type);

signals:
    void discountApplied(DiscountResult discount);

private:
    QSqlDatabase& m_db;
    QString m_pinHash;
    bool m_requirePin = true;
    QList<DiscountPreset> m_presets;
};
