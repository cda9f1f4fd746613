#include "database.h"

#include "access/installationsettings.h"

#include "access/passwordhasher.h"
#include "data/productrepository.h"
#include "data/writetransaction.h"

#include <QDebug>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace {

struct SampleProduct
{
    const char* name;
    const char* category;
    double cost; // major units
    double margin; // percent
    int stock;
    const char* barcode;
};

const char* const kSampleCategories[] = {
    "Beverages", "Snacks", "Bakery", "Dairy", "Meat", "Produce", "Frozen", "Household",
};

// "Old Spice" is a personal-care article; it goes under the existing
// "Personal Care" category so that every sample product can be stored.
const SampleProduct kSampleProducts[] = {
    {"Coca-Cola 500ml", "Beverages", 50, 33, 100, "CC500"},
    {"Pepsi 500ml", "Beverages", 50, 33, 100, "PP500"},
    {"Water 1L", "Beverages", 50, 33, 150, "W1L"},
    {"Orange Juice 1L", "Beverages", 245, 30, 50, "OJ1L"},
    {"Coffee", "Beverages", 180, 28, 80, "COFFEE"},
    {"Old Spice", "Personal Care", 120, 85, 45, "50001740033451"},
    {"Chips - BBQ", "Snacks", 140, 30, 75, "CHIP001"},
    {"Chips - Salt & Vinegar", "Snacks", 140, 30, 75, "CHIP002"},
    {"Chocolate Bar", "Snacks", 85, 32, 120, "CHOC001"},
    {"Cookies", "Snacks", 215, 28, 60, "COOK001"},
    {"Nuts Mix", "Snacks", 325, 28, 40, "NUTS001"},
    {"White Bread", "Bakery", 180, 28, 50, "BREAD001"},
    {"Wheat Bread", "Bakery", 195, 29, 50, "BREAD002"},
    {"Croissant", "Bakery", 105, 30, 30, "CROIS001"},
    {"Donut", "Bakery", 70, 30, 40, "DONUT001"},
    {"Muffin", "Bakery", 140, 30, 35, "MUFF001"},
    {"Milk 1L", "Dairy", 180, 28, 60, "MILK1L"},
    {"Cheese 500g", "Dairy", 400, 27, 40, "CHEESE500"},
    {"Yogurt", "Dairy", 105, 30, 80, "YOG001"},
    {"Butter 250g", "Dairy", 250, 28, 50, "BUTT250"},
    {"Eggs (12)", "Dairy", 215, 28, 70, "EGG12"},
    {"Chicken Breast 1kg", "Meat", 620, 27, 30, "CHICK1K"},
    {"Ground Beef 500g", "Meat", 430, 28, 25, "BEEF500"},
    {"Salmon Fillet", "Meat", 880, 27, 20, "SAL001"},
    {"Bacon 250g", "Meat", 395, 28, 35, "BAC250"},
    {"Apples 1kg", "Produce", 250, 28, 100, "APP1K"},
    {"Bananas 1kg", "Produce", 180, 28, 120, "BAN1K"},
    {"Tomatoes 500g", "Produce", 140, 30, 80, "TOM500"},
    {"Lettuce", "Produce", 105, 30, 60, "LET001"},
    {"Carrots 1kg", "Produce", 125, 29, 90, "CAR1K"},
    {"Ice Cream 1L", "Frozen", 320, 28, 40, "ICE1L"},
    {"Frozen Pizza", "Frozen", 430, 28, 50, "PIZ001"},
    {"Frozen Vegetables", "Frozen", 215, 28, 60, "FVEG001"},
    {"Dish Soap", "Household", 250, 28, 50, "SOAP001"},
    {"Paper Towels", "Household", 285, 29, 40, "TOWEL001"},
    {"Toilet Paper (4)", "Household", 360, 28, 60, "TP004"},
};

} // namespace

QString Database::startingAdminPassword()
{
    return InstallationSettings::startingAdminPassword();
}

// First-run data for a brand-new till (categories, sample products and the
// first administrator), in one transaction so a start that dies part way
// leaves all or nothing. An insert that fails is logged and the rest still
// goes in.
void Database::insertSampleData()
{
    qDebug() << "[Database] Starting insertSampleData()";
    QString beginError;
    const bool inTransaction = beginWriteTransaction(m_db, &beginError);
    if (!inTransaction)
        qWarning() << "[Database] Sample data goes in without a transaction:" << beginError;

    for (const char* name : kSampleCategories) {
        QSqlQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO categories (name) VALUES (?)"));
        insert.addBindValue(QString::fromUtf8(name));
        if (!insert.exec())
            qDebug() << "[Database] Failed to insert category:" << name << insert.lastError().text();
    }
    qDebug() << "[Database] Categories inserted";

    for (const SampleProduct& product : kSampleProducts) {
        const qint64 costPrice = std::llround(product.cost * 100.0);
        const qint64 price = derivedSellingPrice(costPrice, product.margin, 0);
        QSqlQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, price, "
                                      "stock_quantity, barcode) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        insert.addBindValue(QString::fromUtf8(product.name));
        insert.addBindValue(QString::fromUtf8(product.category));
        insert.addBindValue(costPrice);
        insert.addBindValue(product.margin);
        insert.addBindValue(price);
        insert.addBindValue(product.stock);
        insert.addBindValue(QString::fromUtf8(product.barcode));
        if (!insert.exec())
            qDebug() << "[Database] Failed to insert product:" << product.name << insert.lastError().text();
    }

    ensureFirstAdministrator();

    if (inTransaction && !m_db.commit()) {
        qWarning() << "[Database] Sample data could not be committed:" << m_db.lastError().text();
        m_db.rollback();
    }
    qDebug() << "[Database] Finished inserting" << int(std::size(kSampleProducts)) << "products";
}

bool Database::ensureFirstAdministrator()
{
    QSqlQuery count(m_db);
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM users")) && count.next() && count.value(0).toInt() == 0) {
        count.finish();
        qDebug() << "[Database] Creating default admin user...";
        QSqlQuery admin(m_db);
        admin.prepare(QStringLiteral(
            "INSERT INTO users (username, password_hash, full_name, email, role, is_active, created_by, "
            "must_change_password) VALUES ('admin', ?, 'System Administrator', 'admin@quorvane.local', "
            "'Admin', 1, 'System', 1)"));
        admin.addBindValue(PasswordHasher::hash(startingAdminPassword()));
        if (admin.exec()) {
            const QString rule(43, QLatin1Char('='));
            qDebug().noquote() << "[Database]" << rule;
            qDebug() << "[Database] DEFAULT ADMIN USER CREATED";
            qDebug() << "[Database] Username: admin";
            qDebug() << "[Database] A new password is required at first login.";
            qDebug().noquote() << "[Database]" << rule;
            return true;
        }
        qDebug() << "[Database] Failed to create default admin user:" << admin.lastError().text();
    }
    return false;
}
