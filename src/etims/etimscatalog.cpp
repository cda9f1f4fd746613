/*
 * Keeps a product's classification code and 0 % tax kind in etims_item and turns the stored kind
 * into the value used for filing. set() trims and checks both texts before it touches the
 * database, while get() answers a failed query just as it answers a product without a row: with
 * two empty texts.
 */
#include "etims/etimscatalog.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

EtimsCatalog::EtimsCatalog(QSqlDatabase db)
    : m_db(std::move(db))
{
}

EtimsItemInfo EtimsCatalog::get(int productId) const
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT class_code, zero_kind FROM etims_item WHERE product_id = ?")))
        return {};
    q.addBindValue(productId);
    if (!q.exec() || !q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

// Empty or unknown text counts as zero-rated, so a product without an entry needs no special case.
Etims::ZeroKind EtimsCatalog::zeroKindFrom(const QString& text)
{
    const QString kind = text.trimmed().toLower();
    if (kind == QLatin1String("exempt"))
        return Etims::ZeroKind::Exempt;
    if (kind == QLatin1String("nonvat"))
        return Etims::ZeroKind::NonVat;
    return Etims::ZeroKind::ZeroRated;
}

bool EtimsCatalog::isValidClassCode(const QString& text)
{
    // The trim works on a copy, so a caller that stores the code must trim it too, as set() does.
    // "99010000" passes with 8 digits, "9901000" fails with 7.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8,10}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

bool EtimsCatalog::set(int productId, const QString& classCode, const QString& zeroKind)
{
    const QString code = classCode.trimmed();
    if (!code.isEmpty() && !isValidClassCode(code)) {
        m_lastError = QCoreApplication::translate("EtimsCatalog", "A KRA classification code is 8 to 10 digits.");
        return false;
    }
    const QString kind = zeroKind.trimmed().toLower();
    if (!kind.isEmpty() && kind != QLatin1String("zero") && kind != QLatin1String("exempt")
        && kind != QLatin1String("nonvat")) {
        m_lastError = QCoreApplication::translate("EtimsCatalog", "Unknown tax kind '%1'.").arg(zeroKind);
        return false;
    }
    QSqlQuery q(m_db);
    bool ok = false;
    // Removing an entry that does not exist also succeeds.
    if (code.isEmpty() && kind.isEmpty()) {
        ok = q.prepare(QStringLiteral("DELETE FROM etims_item WHERE product_id = ?"));
        if (ok) {
            q.addBindValue(productId);
            ok = q.exec();
        }
    } else {
        // The upsert relies on product_id being unique in the table. Both columns are replaced
        // together, so a caller changing one value must pass the other as well.
        ok = q.prepare(QStringLiteral("INSERT INTO etims_item (product_id, class_code, zero_kind) VALUES (?, ?, ?) "
                                      "ON CONFLICT(product_id) DO UPDATE SET class_code = excluded.class_code, "
                                      "zero_kind = excluded.zero_kind"));
        if (ok) {
            q.addBindValue(productId);
            // Qt binds a null QString as SQL NULL, so null texts are replaced before binding.
            q.addBindValue(code.isNull() ? QStringLiteral("") : code);
            q.addBindValue(kind.isNull() ? QStringLiteral("") : kind);
            ok = q.exec();
        }
    }
    if (!ok) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}
