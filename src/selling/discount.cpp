/*
 * Works out percentage and fixed discounts, checks a PIN of their own and keeps an audit row for a
 * discount in DiscountLog. The two apply methods only calculate and return a DiscountResult;
 * nothing is stored or announced until that result is handed to logDiscount, which writes the row
 * and then emits discountApplied. Construction creates the table and fills the presets, so both
 * are ready for the first call. The database connection is held by reference and must outlive the
 * manager.
 */
#include "selling/discount.h"

#include "access/installationsettings.h"
#include "access/moneyformat.h"
#include "access/passwordhasher.h"
#include "data/money.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {

// An empty PIN means none is set: nothing verifies against an empty hash.
QString hashedPin(const QString& pin)
{
    return pin.isEmpty() ? QString() : PasswordHasher::hash(pin);
}

} // namespace

// The PIN is hashed in the initializer list, so verifyPin works from the start. Registering
// DiscountResult by name lets discountApplied carry it through queued connections.
DiscountManager::DiscountManager(QSqlDatabase& database, QObject* parent)
    : QObject(parent)
    , m_db(database)
    , m_pinHash(hashedPin(InstallationSettings::defaultDiscountPin()))
{
    qRegisterMetaType<DiscountResult>("DiscountResult");
    createTableIfNotExist();
    loadDefaultPresets();
}

bool DiscountManager::verifyPin(const QString& pin) const
{
    return PasswordHasher::verify(pin, m_pinHash);
}

void DiscountManager::setPin(const QString& pin)
{
    m_pinHash = hashedPin(pin); // an empty PIN stays "none set", never a PIN of nothing
}

void DiscountManager::createTableIfNotExist()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DiscountLog ("
                          "LogID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "ShiftID INTEGER, "
                          "CartID TEXT, "
                          "DiscountType TEXT NOT NULL, "
                          "DiscountValue REAL NOT NULL, "
                          "DiscountAmount REAL NOT NULL, "
                          "Subtotal REAL NOT NULL, "
                          "AppliedBy TEXT, "
                          "AppliedAt TEXT NOT NULL)"));
}

void DiscountManager::loadDefaultPresets()
{
    // The currency symbol is baked into the preset names here, so a changed symbol shows only
    // after another call. The list is assigned as a whole, so calling again replaces the presets
    // and never doubles them.
    const QString symbol = currencySymbolStore();
    m_presets = {
        {QStringLiteral("5% Off"), DiscountPercentage, 0.05},
        {QStringLiteral("10% Off"), DiscountPercentage, 0.10},
        {QStringLiteral("15% Off"), DiscountPercentage, 0.15},
        {QStringLiteral("20% Off"), DiscountPercentage, 0.20},
        {QStringLiteral("Staff 25%"), DiscountPercentage, 0.25},
        {QStringLiteral("%1 2 Off").arg(symbol), DiscountFixed, 2.0},
        {QStringLiteral("%1 5 Off").arg(symbol), DiscountFixed, 5.0},
        {QStringLiteral("%1 10 Off").arg(symbol), DiscountFixed, 10.0},
    };
}

DiscountResult DiscountManager::applyPercentage(double subtotal, double fraction, const QString& appliedBy) const
{
    DiscountResult result;
    result.type = DiscountPercentage;
    result.value = fraction;
    // The fraction is 0.15 for 15 percent, not 15. Going through Money keeps the discount in whole
    // hundredths: 15 percent of 80.00 is 12.00.
    result.amount = moneyToMajor(moneyFraction(moneyFromMajor(subtotal), fraction));
    // std::lround rounds halves away from zero: 12.5 % shows as 13 %.
    result.label = QStringLiteral("%1% Off").arg(std::lround(fraction * 100.0));
    result.appliedBy = appliedBy;
    return result;
}

DiscountResult DiscountManager::applyFixedAmount(double subtotal, double amount, const QString& appliedBy) const
{
    DiscountResult result;
    result.type = DiscountFixed;
    result.value = amount;
    // The discount stops at the subtotal, while value and label keep what was asked for: 10 off a
    // subtotal of 7.50 gives an amount of 7.50 and a value of 10.
    result.amount = std::min(amount, subtotal);
    result.label = QStringLiteral("%1 Off").arg(formatMoney(moneyFromMajor(amount)));
    result.appliedBy = appliedBy;
    return result;
}

QString DiscountManager::discountTypeText(int type)
{
    switch (type) {
    case DiscountPercentage:
        return QStringLiteral("Percentage");
    case DiscountFixed:
        return QStringLiteral("Fixed");
    case DiscountPrice:
        return QStringLiteral("Price");
    default:
        return QStringLiteral("None");
    }
}

void DiscountManager::logDiscount(int shiftId, const DiscountResult& result, const QString& cartId, double subtotal)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO DiscountLog (ShiftID, CartID, DiscountType, DiscountValue, DiscountAmount, "
                             "Subtotal, AppliedBy, AppliedAt) "
                             "VALUES (:sid, :cart, :type, :val, :amt, :sub, :by, :at)"));
    q.bindValue(QStringLiteral(":sid"), shiftId);
    q.bindValue(QStringLiteral(":cart"), cartId);
    q.bindValue(QStringLiteral(":type"), discountTypeText(result.type));
    // The unit depends on the type column: 0.15 for a 15 percent discount, but 5.0 for a fixed
    // 5.00. Readers of the table must look at DiscountType first.
    q.bindValue(QStringLiteral(":val"), result.value);
    q.bindValue(QStringLiteral(":amt"), result.amount);
    q.bindValue(QStringLiteral(":sub"), subtotal);
    q.bindValue(QStringLiteral(":by"), result.appliedBy);
    // Local time to the second, without a UTC offset.
    q.bindValue(QStringLiteral(":at"), QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!q.exec())
        qDebug() << "[DiscountManager] log failed:" << q.lastError().text();
    // The discount stands whether or not the audit row could be written.
    emit discountApplied(result);
}
