/*
 * Checks what a first start puts into the database, namely eight categories, 36 sample products
 * and one administrator, and what a later start or a second seeding leaves alone. The sample
 * products are read once into m_seeded and then compared row by row, while the other tests seed a
 * database of their own and query it. The helpers scalar() and column() use Qt's default
 * connection, so they see whichever database is open there at that moment. The signed-in user and
 * the installation password outlast a single test, which is why cleanup() resets both.
 */
#include "access/usermanager.h"
#include "data/database.h"
#include "data/productrepository.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// A failed query or an empty result gives an invalid QVariant, whose toInt() is 0. The counts and
// ids expected in this file are all above 0, so such a failure can't pass as a match.
QVariant scalar(const QString& sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

// The QSqlQuery constructor runs the statement at once. If it fails, next() is false and the list
// stays empty.
QStringList column(const QString& sql)
{
    QStringList values;
    QSqlQuery q(sql);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// In the order in which they are seeded, since the ids are compared in this order. The reseed test
// also takes from here the names whose inserts it expects to fail.
const QStringList kSeedCategories = {"Beverages", "Snacks", "Bakery", "Dairy",
                                     "Meat",      "Produce", "Frozen", "Household"};

// An invalid QVariant removes the key; a valid one is stored, even when it holds an empty string.
// The tests need both cases, so the check is on isValid() and not on the text.
void setInstallationPassword(const QVariant& value)
{
    QSettings settings(QStringLiteral("QuorvanePOS"), QStringLiteral("QuorvanePOS"));
    if (value.isValid())
        settings.setValue(QStringLiteral("install/startingAdminPassword"), value);
    else
        settings.remove(QStringLiteral("install/startingAdminPassword"));
    // Writes the change out now instead of leaving it to a later moment.
    settings.sync();
}

} // namespace

class TestSeed : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds initTestCase() and cleanup() by name: the first runs once before all tests,
    // the second after each test and each data row. Under another name they would run as ordinary
    // tests.
    void initTestCase();
    void cleanup();
    void categoriesFollowTheMigratedOnes();
    void sampleProducts_data();
    void sampleProducts();
    void sampleProductsTakeColumnDefaults();
    void firstAdministratorMustChangeThePassword();
    void startingPasswordComesFromTheInstallation();
    void secondStartSeedsNothing();
    void existingUsersGetNoSecondAdministrator();
    void reseedAfterProductsWereEmptied();
    void startWithoutAnyUserCreatesTheAdministrator();

private:
    // Every seeded product by barcode, read from one freshly seeded file.
    QHash<QString, QVariantList> m_seeded;
};

void TestSeed::initTestCase()
{
    // The rows are copied into memory once, so the 36 runs of sampleProducts() need no seeding of
    // their own.
    TestDatabase t(true, true);
    QSqlQuery q(QStringLiteral("SELECT barcode, name, category, cost_price, profit_margin, price, stock_quantity, "
                               "typeof(price), typeof(cost_price) FROM products"));
    // The barcode becomes the key, so each remaining column moves down by one: name is index 0,
    // price index 4 and the two typeof results are 6 and 7.
    while (q.next())
        m_seeded.insert(q.value(0).toString(), {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
                                                q.value(6), q.value(7), q.value(8)});
    // Inserting an existing key replaces its entry, so two products with the same barcode would
    // also bring this below 36. A failure here keeps the other tests from running.
    QCOMPARE(m_seeded.size(), 36);
}

// A failed check may leave someone signed in or the installation value set.
void TestSeed::cleanup()
{
    UserManager::instance()->logout();
    setInstallationPassword({});
}

void TestSeed::categoriesFollowTheMigratedOnes()
{
    TestDatabase t(true, true);
    QCOMPARE(scalar("SELECT COUNT(*) FROM categories").toInt(), 36);
    // The eight seeded ones come after the 28 that the migrations add.
    QCOMPARE(column("SELECT name FROM categories WHERE id > 28 ORDER BY id"), kSeedCategories);
    // The lowest id with this name is 29, so none of the 28 migrated categories is called
    // Beverages and the seeded ones follow without a gap.
    QCOMPARE(scalar("SELECT MIN(id) FROM categories WHERE name = 'Beverages'").toInt(), 29);
}

void TestSeed::sampleProducts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<qint64>("costPrice");
    QTest::addColumn<double>("margin");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<int>("stock");
    QTest::addColumn<QString>("barcode");
    // Cost and price are in hundredths and margin is a percentage on top of cost: 5000 plus 33 %
    // is 6650, and 24500 plus 30 % is 31850. A changed cost or margin therefore needs a changed
    // price as well.
    struct Row { const char* name; const char* category; qint64 cost; double margin; qint64 price; int stock; const char* barcode; };
    // The category is compared as plain text. Personal Care, used by one product, is not among the
    // eight in kSeedCategories.
    const Row rows[] = {
        {"Coca-Cola 500ml", "Beverages", 5000, 33, 6650, 100, "CC500"},
        {"Pepsi 500ml", "Beverages", 5000, 33, 6650, 100, "PP500"},
        {"Water 1L", "Beverages", 5000, 33, 6650, 150, "W1L"},
        {"Orange Juice 1L", "Beverages", 24500, 30, 31850, 50, "OJ1L"},
        {"Coffee", "Beverages", 18000, 28, 23040, 80, "COFFEE"},
        {"Old Spice", "Personal Care", 12000, 85, 22200, 45, "50001740033451"},
        {"Chips - BBQ", "Snacks", 14000, 30, 18200, 75, "CHIP001"},
        {"Chips - Salt & Vinegar", "Snacks", 14000, 30, 18200, 75, "CHIP002"},
        {"Chocolate Bar", "Snacks", 8500, 32, 11220, 120, "CHOC001"},
        {"Cookies", "Snacks", 21500, 28, 27520, 60, "COOK001"},
        {"Nuts Mix", "Snacks", 32500, 28, 41600, 40, "NUTS001"},
        {"White Bread", "Bakery", 18000, 28, 23040, 50, "BREAD001"},
        {"Wheat Bread", "Bakery", 19500, 29, 25155, 50, "BREAD002"},
        {"Croissant", "Bakery", 10500, 30, 13650, 30, "CROIS001"},
        {"Donut", "Bakery", 7000, 30, 9100, 40, "DONUT001"},
        {"Muffin", "Bakery", 14000, 30, 18200, 35, "MUFF001"},
        {"Milk 1L", "Dairy", 18000, 28, 23040, 60, "MILK1L"},
        {"Cheese 500g", "Dairy", 40000, 27, 50800, 40, "CHEESE500"},
        {"Yogurt", "Dairy", 10500, 30, 13650, 80, "YOG001"},
        {"Butter 250g", "Dairy", 25000, 28, 32000, 50, "BUTT250"},
        {"Eggs (12)", "Dairy", 21500, 28, 27520, 70, "EGG12"},
        {"Chicken Breast 1kg", "Meat", 62000, 27, 78740, 30, "CHICK1K"},
        {"Ground Beef 500g", "Meat", 43000, 28, 55040, 25, "BEEF500"},
        {"Salmon Fillet", "Meat", 88000, 27, 111760, 20, "SAL001"},
        {"Bacon 250g", "Meat", 39500, 28, 50560, 35, "BAC250"},
        {"Apples 1kg", "Produce", 25000, 28, 32000, 100, "APP1K"},
        {"Bananas 1kg", "Produce", 18000, 28, 23040, 120, "BAN1K"},
        {"Tomatoes 500g", "Produce", 14000, 30, 18200, 80, "TOM500"},
        {"Lettuce", "Produce", 10500, 30, 13650, 60, "LET001"},
        {"Carrots 1kg", "Produce", 12500, 29, 16125, 90, "CAR1K"},
        {"Ice Cream 1L", "Frozen", 32000, 28, 40960, 40, "ICE1L"},
        {"Frozen Pizza", "Frozen", 43000, 28, 55040, 50, "PIZ001"},
        {"Frozen Vegetables", "Frozen", 21500, 28, 27520, 60, "FVEG001"},
        {"Dish Soap", "Household", 25000, 28, 32000, 50, "SOAP001"},
        {"Paper Towels", "Household", 28500, 29, 36765, 40, "TOWEL001"},
        {"Toilet Paper (4)", "Household", 36000, 28, 46080, 60, "TP004"},
    };
    for (const Row& r : rows) {
        // The product name doubles as the row's tag, so a failure names the product it concerns.
        QTest::newRow(r.name) << QString::fromUtf8(r.name) << QString::fromUtf8(r.category) << r.cost
                              << r.margin << r.price << r.stock << QString::fromUtf8(r.barcode);
    }
}

void TestSeed::sampleProducts()
{
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(qint64, costPrice);
    QFETCH(double, margin);
    QFETCH(qint64, price);
    QFETCH(int, stock);
    QFETCH(QString, barcode);

    // Must come before the row is read: value() gives an empty list for an unknown barcode, and
    // indexing that would be out of range.
    QVERIFY(m_seeded.contains(barcode));
    const QVariantList row = m_seeded.value(barcode);
    QCOMPARE(row[0].toString(), name);
    QCOMPARE(row[1].toString(), category);
    QCOMPARE(row[2].toLongLong(), costPrice);
    QCOMPARE(row[3].toDouble(), margin);
    QCOMPARE(row[4].toLongLong(), price);
    QCOMPARE(row[5].toInt(), stock);
    // Exact hundredths, not reals that happen to print the same.
    QCOMPARE(row[6].toString(), QStringLiteral("integer"));
    QCOMPARE(row[7].toString(), QStringLiteral("integer"));
}

void TestSeed::sampleProductsTakeColumnDefaults()
{
    TestDatabase t(true, true);
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    // The conditions are counted together, so 36 means that every product has all of these values;
    // a single exception would give 35.
    QCOMPARE(scalar("SELECT COUNT(*) FROM products WHERE reorder_level = 20 AND is_active = 1 "
                    "AND tax_rate_bp IS NULL AND created_at IS NOT NULL").toInt(), 36);
    // The first and last ids match the first and last rows of sampleProducts_data(). The count of
    // 36 above ensures that the lists aren't empty, which first() and last() require.
    QCOMPARE(column("SELECT name FROM products ORDER BY id").first(), QStringLiteral("Coca-Cola 500ml"));
    QCOMPARE(column("SELECT name FROM products ORDER BY id").last(), QStringLiteral("Toilet Paper (4)"));
}

void TestSeed::firstAdministratorMustChangeThePassword()
{
    TestDatabase t(true, true);
    QCOMPARE(scalar("SELECT COUNT(*) FROM users").toInt(), 1);
    QSqlQuery q(QStringLiteral("SELECT username, full_name, role, is_active, created_by, must_change_password, "
                               "email FROM users"));
    // The count above already showed a single user, so one row is all there is to read.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("System Administrator"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Admin"));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toString(), QStringLiteral("System"));
    QCOMPARE(q.value(5).toInt(), 1);

    UserManager* users = UserManager::instance();
    // The placeholder address must survive the user editor's own check.
    QVERIFY(users->validateEmail(q.value(6).toString(), users->getUserByUsername("admin").id));

    // The wrong password is tried first, so the success that follows shows that the password is
    // really compared.
    QVERIFY(!users->login(QStringLiteral("admin"), QStringLiteral("wrong")));
    // Asks for the password in force instead of spelling it out, so the test doesn't depend on the
    // built-in text.
    QVERIFY(users->login(QStringLiteral("admin"), Database::startingAdminPassword()));
    // The first login succeeds with the duty to change the password still set, and the account
    // already holds the right to manage users.
    QVERIFY(users->getCurrentUser().mustChangePassword);
    QVERIFY(users->getCurrentUser().passwordHash.startsWith(QLatin1String("pbkdf2-sha256$")));
    QVERIFY(users->hasPermission(Permission::ManageUsers));
    users->logout(); // while the file is still open
}

void TestSeed::startingPasswordComesFromTheInstallation()
{
    // Without an installation value: the built-in one, eight letters and digits.
    const QString fallback = Database::startingAdminPassword();
    // The anchors on both ends make this exactly eight characters. It relies on no installation
    // value being set, which cleanup() ensures after each earlier test.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(fallback).hasMatch());

    setInstallationPassword(QStringLiteral("Shop2024"));
    QCOMPARE(Database::startingAdminPassword(), QStringLiteral("Shop2024"));
    // Seeded only after the value was set, because the administrator gets the password that
    // applies at that moment. The built-in one must then be refused.
    TestDatabase t(true, true);
    UserManager* users = UserManager::instance();
    QVERIFY(!users->login(QStringLiteral("admin"), fallback));
    QVERIFY(users->login(QStringLiteral("admin"), QStringLiteral("Shop2024")));
    users->logout(); // while the file is still open

    // A null QString still makes a valid QVariant, so the key stays in place with empty text,
    // unlike the removal in cleanup().
    setInstallationPassword(QString());
    QCOMPARE(Database::startingAdminPassword(), fallback); // an empty value is no value
}

void TestSeed::secondStartSeedsNothing()
{
    // Left unopened so that the test makes the first initialize(true) call itself and can repeat
    // the very same call later.
    TestDatabase t(false);
    QVERIFY(t->initialize(true));
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    // A second start on the same file: close and open again.
    t->connection().close();
    // Makes sure that the next initialize() really has to open the file again.
    QVERIFY(!t->isOpen());
    QVERIFY(t->initialize(true));
    // Seeding twice would show as 72 products or 44 categories.
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    QCOMPARE(scalar("SELECT COUNT(*) FROM categories").toInt(), 36);
    QCOMPARE(scalar("SELECT COUNT(*) FROM users").toInt(), 1);
}

void TestSeed::existingUsersGetNoSecondAdministrator()
{
    // Starts without sample data, so that the owner's account is already there when
    // insertSampleData() runs.
    TestDatabase t(true, false);
    QVERIFY(t->executeQuery(QStringLiteral(
        "INSERT INTO users (username, password_hash, full_name, email, role) "
        "VALUES ('owner', 'x', 'Shop Owner', 'owner@shop.example', 'Admin')")));
    t->insertSampleData();
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    // The products were added, but the account list is untouched: no admin appears beside the
    // owner.
    QCOMPARE(column("SELECT username FROM users"), QStringList{"owner"});
}

void TestSeed::reseedAfterProductsWereEmptied()
{
    TestDatabase t(true, true);
    // Only the products go; the categories and the administrator stay, so the second seeding runs
    // into existing rows.
    QVERIFY(t->executeQuery(QStringLiteral("DELETE FROM products")));
    // Qt Test fails a test when an announced message does not arrive, so this also demands one
    // failed insert for each of the eight names. escape() keeps characters in a name from acting
    // as a pattern.
    for (const QString& name : kSeedCategories)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(
            QStringLiteral("^\\[Database\\] Failed to insert category: %1 ").arg(QRegularExpression::escape(name))));
    t->insertSampleData();
    // The categories stay at 36 instead of growing to 44, the products are back, and there is
    // still one user.
    QCOMPARE(scalar("SELECT COUNT(*) FROM categories").toInt(), 36);
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    QCOMPARE(scalar("SELECT COUNT(*) FROM users").toInt(), 1);
}

// A till whose products are in but whose accounts are not (a first start
// that died part way in an older release): the next start lets the owner in.
void TestSeed::startWithoutAnyUserCreatesTheAdministrator()
{
    TestDatabase t(true, true);
    QVERIFY(t->executeQuery(QStringLiteral("DELETE FROM users")));
    QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 36);
    // The path is handed back to the same Database, so initialize() starts again on the file that
    // has products but no users.
    const QString file = t.path();
    t->configureForTesting(file);
    QVERIFY2(t->initialize(true), qPrintable(t->getLastError()));
    QSqlQuery q(t->connection());
    QVERIFY(q.exec(QStringLiteral("SELECT username, role, must_change_password FROM users")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Admin"));
    QCOMPARE(q.value(2).toInt(), 1);
    // A second row would mean that more than one account was created.
    QVERIFY(!q.next());
    // The products are neither lost nor seeded a second time, although initialize() was again
    // asked for sample data.
    QCOMPARE(t->products()->getAllProducts().size(), 36);
}

QUORVANE_TEST_MAIN(TestSeed)
#include "tst_seed.moc"
