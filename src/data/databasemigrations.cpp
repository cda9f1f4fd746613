/*
 * Upgrades an existing SQLite file in place: numbered schema steps add columns, tables and
 * indexes, and a separate one-time pass turns decimal money amounts into whole cents. The steps
 * come as a list of callbacks; the runner compares each number with the version stored in
 * schema_meta and commits each newer step together with its number. The cents pass has its own
 * marker row in the same table and must come after the steps, because its statements name columns
 * they add. Both work on the shared m_db connection and leave the reason for a failure in
 * m_lastError.
 */
#include "database.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Names inserted by migration 6. A file already past version 6 does not run that step again, so a
// name added here later reaches it only through a new migration.
const QStringList newCategories = {
    QStringLiteral("Fish & Seafood"),         QStringLiteral("Cereals & Grains"),
    QStringLiteral("Cooking Oil & Fats"),     QStringLiteral("Rice, Pasta & Noodles"),
    QStringLiteral("Sugar & Baking Supplies"), QStringLiteral("Spices & Condiments"),
    QStringLiteral("Canned & Packaged Foods"), QStringLiteral("Health & Beauty"),
    QStringLiteral("Personal Care"),          QStringLiteral("Baby Care"),
    QStringLiteral("Feminine Care"),          QStringLiteral("Cleaning Supplies"),
    QStringLiteral("Kitchenware & Utensils"), QStringLiteral("Electronics"),
    QStringLiteral("Stationery & Office"),    QStringLiteral("Clothing & Apparel"),
    QStringLiteral("Footwear"),               QStringLiteral("Toys & Games"),
    QStringLiteral("Sports & Outdoor"),       QStringLiteral("Automotive"),
    QStringLiteral("Hardware & Tools"),       QStringLiteral("Pet Supplies"),
    QStringLiteral("Alcohol & Spirits"),      QStringLiteral("Tobacco"),
    QStringLiteral("Pharmacy"),               QStringLiteral("Mobile & Airtime"),
    QStringLiteral("Gifts & Party Supplies"), QStringLiteral("Books & Magazines"),
};

// Columns the users rebuild copies when the old table has them; the first
// six are required.
const QStringList wanted = {
    QStringLiteral("id"),        QStringLiteral("username"),   QStringLiteral("password_hash"),
    QStringLiteral("full_name"), QStringLiteral("email"),      QStringLiteral("role"),
    QStringLiteral("is_active"), QStringLiteral("created_date"), QStringLiteral("last_login"),
    QStringLiteral("created_by"), QStringLiteral("must_change_password"),
};
// Counts from the front of `wanted`, so the order of that list matters: id to role are indexes 0
// to 5, and is_active at index 6 is the first optional one. A required column added further down
// would be treated as optional.
constexpr int kRequiredUserColumns = 6;

// ROUND comes before CAST because CAST cuts the fraction off: 19.99*100 is held as 1998.9999…,
// which would become 1998 instead of 1999. NULL amounts stay NULL. The statements cannot be
// repeated: a second pass would turn 1999 into 199900.
const QStringList updates = {
    QStringLiteral("UPDATE products SET price=CAST(ROUND(price*100) AS INTEGER), "
                   "cost_price=CAST(ROUND(cost_price*100) AS INTEGER)"),
    QStringLiteral("UPDATE sales SET subtotal=CAST(ROUND(subtotal*100) AS INTEGER), "
                   "tax=CAST(ROUND(tax*100) AS INTEGER), "
                   "discount=CAST(ROUND(discount*100) AS INTEGER), "
                   "total=CAST(ROUND(total*100) AS INTEGER), "
                   "amount_paid=CAST(ROUND(amount_paid*100) AS INTEGER), "
                   "change_due=CAST(ROUND(change_due*100) AS INTEGER)"),
    QStringLiteral("UPDATE sale_items SET price=CAST(ROUND(price*100) AS INTEGER), "
                   "cost_price=CAST(ROUND(cost_price*100) AS INTEGER), "
                   "subtotal=CAST(ROUND(subtotal*100) AS INTEGER)"),
    // The refund's split columns are added (and the money part copied from
    // the total) by the migrations, which run before this conversion.
    QStringLiteral("UPDATE refunds SET total_refunded=CAST(ROUND(total_refunded*100) AS INTEGER), "
                   "money_refunded=CAST(ROUND(money_refunded*100) AS INTEGER), "
                   "store_credit_returned=CAST(ROUND(store_credit_returned*100) AS INTEGER)"),
};

} // namespace

// Returns 0 both when no version is stored and when the query fails, for example because
// schema_meta does not exist. Zero makes runMigrations try every step from 1 on.
int Database::schemaVersion()
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT value FROM schema_meta WHERE key = 'schema_version'"));
    if (query.exec() && query.next())
        return query.value(0).toString().toInt(); // a non-number reads as 0
    return 0;
}

// Called inside the transaction of the step it records, so a rollback takes the number back as
// well. On failure the reason is in m_lastError and the caller must not commit.
bool Database::setSchemaVersion(int version)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('schema_version', ?)"));
    query.addBindValue(QString::number(version));
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

bool Database::ensureColumn(const QString& table, const QString& column, const QString& definition)
{
    QSqlQuery info(m_db);
    if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        while (info.next()) {
            if (info.value(1).toString() == column)
                return true;
        }
    }
    info.finish();

    // SQLite accepts a NOT NULL column here only with a non-NULL default, as in "INTEGER NOT NULL
    // DEFAULT 20"; existing rows then read that default.
    QSqlQuery alter(m_db);
    if (alter.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition)))
        return true;
    m_lastError = alter.lastError().text();
    qDebug() << "[Database] Migration failed for" << table << column << ":" << m_lastError;
    return false;
}

// Builds a new table with the wider CHECK, copies the rows and gives it the old name. It opens no
// transaction itself and relies on runMigrations for one: a failure between DROP and RENAME would
// otherwise leave the file without a users table. Foreign key enforcement must be off, since
// dropping a table with it on first deletes its rows and so touches the rows that refer to them.
// Columns not named in `wanted` are not carried over.
bool Database::rebuildUsersTableForAccountantRole()
{
    QSqlQuery query(m_db);
    auto run = [&](const QString& sql) {
        if (query.exec(sql))
            return true;
        m_lastError = query.lastError().text();
        return false;
    };

    if (!run(QStringLiteral("PRAGMA table_info(users)")))
        return false;
    QStringList present;
    while (query.next())
        present << query.value(1).toString();
    query.finish();

    QStringList kept;
    // Decides what to copy before anything is changed. A table without last_login (index 8) just
    // leaves it out and the new table fills in its default; one without email (index 4) stops here
    // with the old table untouched.
    for (int i = 0; i < wanted.size(); ++i) {
        const QString& name = wanted.at(i);
        if (present.contains(name)) {
            kept << name;
        } else if (i < kRequiredUserColumns) {
            m_lastError = QStringLiteral("users table has no column ") + name;
            return false;
        }
    }
    const QString columns = kept.join(QStringLiteral(", "));

    // The chain stops at the first failure. The old table is dropped and the new one renamed,
    // rather than the old one renamed away first, because foreign keys in other tables could
    // follow that rename. The same column list on both sides of the copy keeps values aligned and
    // carries the ids over. A row whose role is outside the five, or with NULL in a NOT NULL
    // column, fails the copy and so the migration. The indexes vanished with the old table and are
    // made again.
    return run(QStringLiteral("DROP TABLE IF EXISTS users_v10"))
        && run(QStringLiteral(
            "CREATE TABLE users_v10 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "username TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL, "
            "full_name TEXT NOT NULL, email TEXT UNIQUE NOT NULL, "
            "role TEXT NOT NULL DEFAULT 'Cashier', is_active INTEGER DEFAULT 1, "
            "created_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, last_login TIMESTAMP, "
            "created_by TEXT, must_change_password INTEGER DEFAULT 0, "
            "CHECK (role IN ('Admin', 'Manager', 'Cashier', 'Viewer', 'Accountant')))"))
        && run(QStringLiteral("INSERT INTO users_v10 (%1) SELECT %1 FROM users").arg(columns))
        && run(QStringLiteral("DROP TABLE users"))
        && run(QStringLiteral("ALTER TABLE users_v10 RENAME TO users"))
        && run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_users_username ON users(username)"))
        && run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_users_email ON users(email)"));
}

// Only builds the list; nothing touches the database until a step is called. The steps outlive
// this function, so they capture the local helpers by copy, and `this` must stay alive while they
// are used. Keep versions ascending and add new ones at the end: the runner takes the list as it
// stands and stores each number as it goes, so a lower one placed last would be the version left
// in the file.
std::vector<Database::Migration> Database::migrationList()
{
    auto execute = [this](const QString& sql) {
        QSqlQuery query(m_db);
        if (query.exec(sql))
            return true;
        m_lastError = query.lastError().text();
        return false;
    };
    auto ensure = [this](const char* table, const char* column, const char* definition) {
        return ensureColumn(QString::fromLatin1(table), QString::fromLatin1(column),
                            QString::fromLatin1(definition));
    };

    return {
        {1, "sales: amount_paid / change_due / customer_id / store_credit_used",
         [=, this] {
             return ensure("sales", "amount_paid", "INTEGER DEFAULT 0")
                 && ensure("sales", "change_due", "INTEGER DEFAULT 0")
                 && ensure("sales", "customer_id", "INTEGER DEFAULT 0")
                 && ensure("sales", "store_credit_used", "INTEGER DEFAULT 0");
         }},
        {2, "users: must_change_password",
         [=, this] { return ensure("users", "must_change_password", "INTEGER DEFAULT 0"); }},
        {3, "products: reorder_level",
         [=, this] { return ensure("products", "reorder_level", "INTEGER NOT NULL DEFAULT 20"); }},
        {4, "sales: cashier / shift_id (audit context)",
         [=, this] {
             return ensure("sales", "cashier", "TEXT DEFAULT ''")
                 && ensure("sales", "shift_id", "INTEGER DEFAULT 0");
         }},
        {5, "sales: external_ref (mobile offline-sync idempotency key)",
         [=, this] {
             // Has no default, so earlier sales hold NULL. A unique index lets NULL repeat,
             // whereas a default of '' would make the second old sale a duplicate and the index
             // could not be created.
             return ensure("sales", "external_ref", "TEXT")
                 && execute(QStringLiteral(
                     "CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_external_ref ON sales(external_ref)"));
         }},
        {6, "categories: broaden the seed list past the original 8 small-shop categories for "
            "larger-format stores",
         [this] {
             // OR IGNORE passes over a name that a unique constraint refuses, so a category the
             // shop already has does not fail the step.
             QSqlQuery insert(m_db);
             insert.prepare(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)"));
             for (const QString& name : newCategories) {
                 insert.bindValue(0, name);
                 if (!insert.exec()) {
                     m_lastError = insert.lastError().text();
                     return false;
                 }
             }
             return true;
         }},
        {7, "sales: terminal_id / terminal_name (multi-terminal audit) + pending_sync / synced_at "
            "(client-side outbox, populated once a terminal-mode till exists)",
         [=, this] {
             return ensure("sales", "terminal_id", "TEXT DEFAULT ''")
                 && ensure("sales", "terminal_name", "TEXT DEFAULT ''")
                 && ensure("sales", "pending_sync", "INTEGER DEFAULT 0")
                 && ensure("sales", "synced_at", "TEXT");
         }},
        {8, "per-product tax rates: products.tax_rate_bp / sale_items.tax_rate_bp (basis points, "
            "NULL = shop default) + sale_tax (tax split by rate)",
         [=, this] {
             // Without a default, existing rows read NULL and keep following the shop's rate; a
             // default of 0 would turn them all into 0% items. In basis points, 1600 is 16%.
             return ensure("products", "tax_rate_bp", "INTEGER")
                 && ensure("sale_items", "tax_rate_bp", "INTEGER")
                 && execute(QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS sale_tax (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "sale_id INTEGER NOT NULL, rate_bp INTEGER NOT NULL, net INTEGER NOT NULL, "
                     "tax INTEGER NOT NULL, FOREIGN KEY (sale_id) REFERENCES sales(id))"))
                 && execute(QStringLiteral(
                     "CREATE INDEX IF NOT EXISTS idx_sale_tax_sale ON sale_tax(sale_id)"));
         }},
        {9, "KRA eTIMS: customers.tax_pin (buyer's KRA PIN for business invoices) + etims_item "
            "(per-product KRA classification code and how a 0% rate is classed)",
         [=, this] {
             // With product_id as the primary key, a product has at most one row here.
             return ensure("customers", "tax_pin", "TEXT")
                 && execute(QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS etims_item (product_id INTEGER PRIMARY KEY, "
                     "class_code TEXT NOT NULL DEFAULT '', zero_kind  TEXT NOT NULL DEFAULT '')"));
         }},
        {10, "users: allow the Accountant role (SQLite cannot change a CHECK in place, so the table "
             "is rebuilt with every existing row and its id kept)",
         [this] { return rebuildUsersTableForAccountantRole(); }},
        {11, "loyalty kept with each sale (points earned / redeemed) and the split of each refund "
             "(money paid out, store credit returned, points given back / taken back)",
         [=, this] {
             // All columns must exist before the UPDATEs below name them, so a failed ensure skips
             // both. customer_id is ensured again because the first UPDATE filters on it.
             const bool columns = ensure("sales", "customer_id", "INTEGER DEFAULT 0")
                 && ensure("sales", "loyalty_points_earned", "INTEGER DEFAULT 0")
                 && ensure("sales", "loyalty_points_redeemed", "INTEGER DEFAULT 0")
                 && ensure("refunds", "money_refunded", "INTEGER DEFAULT 0")
                 && ensure("refunds", "store_credit_returned", "INTEGER DEFAULT 0")
                 && ensure("refunds", "points_returned", "INTEGER DEFAULT 0")
                 && ensure("refunds", "points_reversed", "INTEGER DEFAULT 0");
             // Earlier sales earned one point per full 100.00 of a customer's sale.
             return columns
                 && execute(QStringLiteral("UPDATE sales SET loyalty_points_earned = total / 10000 "
                                           "WHERE customer_id > 0 AND total > 0 AND loyalty_points_earned = 0"))
                 && execute(QStringLiteral("UPDATE refunds SET money_refunded = total_refunded "
                                           "WHERE money_refunded = 0"));
         }},
        {12, "refunds: the part of the money paid out in cash from the drawer (empty on earlier "
             "refunds, which count all their money as cash)",
         [=, this] { return ensure("refunds", "cash_refunded", "INTEGER"); }},
    };
}

// Taken from the list itself, so a new entry raises it without a second number to maintain; with
// the entries above it is 12.
int Database::latestSchemaVersion()
{
    int latest = 0;
    for (const Migration& migration : migrationList())
        latest = std::max(latest, migration.version);
    return latest;
}

// Each step has its own transaction, so a failure keeps the steps before it. With 9 stored, if 10
// commits and 11 fails, the file stays at 10 and the next run resumes at 11. Must not be called
// inside an open transaction.
bool Database::runMigrations()
{
    const std::vector<Migration> migrations = migrationList();

    // Enforcement must be off while tables are rebuilt; the pragma is a no-op
    // inside a transaction, so it is switched around the whole run.
    bool restoreForeignKeys = false;
    {
        QSqlQuery fk(m_db);
        if (fk.exec(QStringLiteral("PRAGMA foreign_keys")) && fk.next() && fk.value(0).toInt() != 0) {
            fk.finish();
            fk.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
            restoreForeignKeys = true;
        }
    }

    const int stored = schemaVersion();
    bool ok = true;
    for (const Migration& migration : migrations) {
        if (migration.version <= stored)
            continue;
        const QString number = QString::number(migration.version);
        if (!m_db.transaction()) {
            m_lastError = QStringLiteral("Migration ") + number
                + QStringLiteral(" could not start a transaction: ") + m_db.lastError().text();
            ok = false;
            break;
        }
        // The number is written only if the step succeeded, and both are committed together, so an
        // interruption leaves either both or neither.
        if (migration.step() && setSchemaVersion(migration.version)) {
            if (!m_db.commit()) {
                m_lastError = QStringLiteral("Migration ") + number
                    + QStringLiteral(" could not commit: ") + m_db.lastError().text();
                // A refused commit can leave the transaction open; rolling back frees the
                // connection for later work.
                m_db.rollback();
                ok = false;
                break;
            }
            qDebug() << "[Database] Applied schema migration" << migration.version
                     << migration.description;
            continue;
        }
        // The step or setSchemaVersion left its cause in m_lastError; it is wrapped with the
        // number and description, ending for example in "failed: users table has no column email".
        const QString reason = m_lastError;
        m_db.rollback();
        m_lastError = QStringLiteral("Migration ") + number + QStringLiteral(" (")
            + QString::fromUtf8(migration.description) + QStringLiteral(") failed: ") + reason;
        ok = false;
        break;
    }

    if (restoreForeignKeys) {
        QSqlQuery fk(m_db);
        fk.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    return ok;
}

// Any file without the marker row is multiplied by 100, so a file that already holds cents must
// carry the marker before this is called. Returns true without touching anything when the marker
// exists.
bool Database::migrateMoneyToCents()
{
    {
        QSqlQuery marker(m_db);
        // The row's presence counts, not its value. If schema_meta is missing this reads as not
        // converted, but writing the marker then fails too and the amounts are rolled back.
        marker.prepare(QStringLiteral("SELECT value FROM schema_meta WHERE key = 'money_in_cents'"));
        if (marker.exec() && marker.next())
            return true;
    }

    if (!m_db.transaction()) {
        m_lastError = QStringLiteral("Money migration failed: ") + m_db.lastError().text();
        return false;
    }
    for (const QString& statement : updates) {
        QSqlQuery query(m_db);
        if (!query.exec(statement)) {
            m_lastError = QStringLiteral("Money migration failed: ") + query.lastError().text();
            qDebug() << "[Database]" << m_lastError;
            query.finish();
            m_db.rollback();
            return false;
        }
    }
    {
        // Written in the same transaction as the amounts. Committed separately, an interruption in
        // between would let the next start multiply them again.
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral(
                "INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('money_in_cents', '1')"))) {
            m_lastError = QStringLiteral("Money migration failed: ") + query.lastError().text();
            query.finish();
            m_db.rollback();
            return false;
        }
    }
    if (!m_db.commit()) {
        m_lastError = QStringLiteral("Money migration failed: ") + m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}
