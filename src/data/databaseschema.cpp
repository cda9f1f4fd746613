#include "database.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The core tables and indexes, in the order they are created. Columns that
// later releases added come from the migrations, not from these statements.
const char* const kCoreStatements[] = {
    "CREATE TABLE IF NOT EXISTS schema_meta ("
    "key TEXT PRIMARY KEY, "
    "value TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS categories ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT UNIQUE NOT NULL, "
    "description TEXT)",

    "CREATE TABLE IF NOT EXISTS products ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "category TEXT NOT NULL, "
    "price INTEGER NOT NULL, "
    "cost_price INTEGER NOT NULL DEFAULT 0, "
    "profit_margin REAL NOT NULL DEFAULT 0, "
    "stock_quantity INTEGER DEFAULT 0, "
    "reorder_level INTEGER NOT NULL DEFAULT 20, "
    "barcode TEXT UNIQUE, "
    "is_active INTEGER DEFAULT 1, "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (category) REFERENCES categories(name))",

    "CREATE TABLE IF NOT EXISTS sales ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "subtotal INTEGER NOT NULL, "
    "tax INTEGER DEFAULT 0, "
    "discount INTEGER DEFAULT 0, "
    "total INTEGER NOT NULL, "
    "payment_method TEXT DEFAULT 'Cash', "
    "amount_paid INTEGER DEFAULT 0, "
    "change_due INTEGER DEFAULT 0)",

    "CREATE TABLE IF NOT EXISTS sale_items ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "product_id INTEGER NOT NULL, "
    "product_name TEXT NOT NULL, "
    "quantity INTEGER NOT NULL, "
    "price INTEGER NOT NULL, "
    "cost_price INTEGER NOT NULL DEFAULT 0, "
    "subtotal INTEGER NOT NULL, "
    "FOREIGN KEY (sale_id) REFERENCES sales(id), "
    "FOREIGN KEY (product_id) REFERENCES products(id))",

    "CREATE TABLE IF NOT EXISTS sale_payments ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "method TEXT NOT NULL, "
    "amount INTEGER NOT NULL, "
    "reference TEXT, "
    "FOREIGN KEY (sale_id) REFERENCES sales(id))",

    "CREATE TABLE IF NOT EXISTS users ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "username TEXT UNIQUE NOT NULL, "
    "password_hash TEXT NOT NULL, "
    "full_name TEXT NOT NULL, "
    "email TEXT UNIQUE NOT NULL, "
    "role TEXT NOT NULL DEFAULT 'Cashier', "
    "is_active INTEGER DEFAULT 1, "
    "created_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "last_login TIMESTAMP, "
    "created_by TEXT, "
    "must_change_password INTEGER DEFAULT 0, "
    "CHECK (role IN ('Admin', 'Manager', 'Cashier', 'Viewer', 'Accountant')))",

    "CREATE TABLE IF NOT EXISTS user_activity_log ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "user_id INTEGER NOT NULL, "
    "username TEXT NOT NULL, "
    "action TEXT NOT NULL, "
    "details TEXT, "
    "timestamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (user_id) REFERENCES users(id))",

    "CREATE INDEX IF NOT EXISTS idx_products_category ON products(category, is_active)",
    "CREATE INDEX IF NOT EXISTS idx_users_username ON users(username)",
    "CREATE INDEX IF NOT EXISTS idx_users_email ON users(email)",
    "CREATE INDEX IF NOT EXISTS idx_activity_log_user ON user_activity_log(user_id)",
    "CREATE INDEX IF NOT EXISTS idx_activity_log_timestamp ON user_activity_log(timestamp)",

    "CREATE TABLE IF NOT EXISTS stock_adjustments ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "product_id INTEGER NOT NULL, "
    "product_name TEXT NOT NULL, "
    "change_qty INTEGER NOT NULL, "
    "old_qty INTEGER NOT NULL, "
    "new_qty INTEGER NOT NULL, "
    "reason TEXT NOT NULL DEFAULT 'Manual Adjustment', "
    "adjusted_by TEXT NOT NULL DEFAULT 'System', "
    "adjusted_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (product_id) REFERENCES products(id))",

    "CREATE INDEX IF NOT EXISTS idx_adj_product ON stock_adjustments(product_id)",
    "CREATE INDEX IF NOT EXISTS idx_adj_time ON stock_adjustments(adjusted_at)",

    "CREATE TABLE IF NOT EXISTS refunds ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "refund_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "total_refunded INTEGER NOT NULL, "
    "reason TEXT, "
    "processed_by TEXT, "
    "FOREIGN KEY (sale_id) REFERENCES sales(id))",

    "CREATE TABLE IF NOT EXISTS suppliers ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "contact_person TEXT, "
    "phone TEXT, "
    "email TEXT, "
    "address TEXT, "
    "is_active INTEGER DEFAULT 1, "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",

    "CREATE TABLE IF NOT EXISTS purchase_orders ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "supplier_id INTEGER NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'Pending', "
    "order_date TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "received_date TIMESTAMP, "
    "notes TEXT, "
    "created_by TEXT, "
    "total INTEGER NOT NULL DEFAULT 0, "
    "FOREIGN KEY (supplier_id) REFERENCES suppliers(id), "
    "CHECK (status IN ('Pending', 'Received', 'Cancelled')))",

    "CREATE TABLE IF NOT EXISTS purchase_order_items ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "po_id INTEGER NOT NULL, "
    "product_id INTEGER NOT NULL, "
    "product_name TEXT NOT NULL, "
    "quantity INTEGER NOT NULL, "
    "unit_cost INTEGER NOT NULL, "
    "subtotal INTEGER NOT NULL, "
    "FOREIGN KEY (po_id) REFERENCES purchase_orders(id), "
    "FOREIGN KEY (product_id) REFERENCES products(id))",

    "CREATE INDEX IF NOT EXISTS idx_po_supplier ON purchase_orders(supplier_id)",
    "CREATE INDEX IF NOT EXISTS idx_po_status ON purchase_orders(status)",
    "CREATE INDEX IF NOT EXISTS idx_po_items_po ON purchase_order_items(po_id)",

    "CREATE TABLE IF NOT EXISTS expense_categories ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT UNIQUE NOT NULL, "
    "is_active INTEGER DEFAULT 1)",

    "CREATE TABLE IF NOT EXISTS expenses ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "category_id INTEGER NOT NULL, "
    "amount INTEGER NOT NULL, "
    "description TEXT, "
    "date TEXT NOT NULL, "
    "recorded_by TEXT, "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (category_id) REFERENCES expense_categories(id))",

    "CREATE INDEX IF NOT EXISTS idx_expenses_date ON expenses(date)",
    "CREATE INDEX IF NOT EXISTS idx_expenses_category ON expenses(category_id)",

    "CREATE TABLE IF NOT EXISTS customers ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "phone TEXT UNIQUE, "
    "email TEXT, "
    "address TEXT, "
    "loyalty_points INTEGER DEFAULT 0, "
    "store_credit INTEGER DEFAULT 0, "
    "is_active INTEGER DEFAULT 1, "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",

    "CREATE INDEX IF NOT EXISTS idx_customers_phone ON customers(phone)",

    "CREATE TABLE IF NOT EXISTS till_reconciliations ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "reconciliation_date TEXT NOT NULL, "
    "cashier_name TEXT, "
    "opening_float INTEGER NOT NULL DEFAULT 0, "
    "cash_sales INTEGER NOT NULL DEFAULT 0, "
    "expected_cash INTEGER NOT NULL DEFAULT 0, "
    "counted_cash INTEGER NOT NULL DEFAULT 0, "
    "variance INTEGER NOT NULL DEFAULT 0, "
    "signed_off_by TEXT, "
    "signed_off_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",

    "CREATE INDEX IF NOT EXISTS idx_till_date ON till_reconciliations(reconciliation_date)",
};

// Indexes that serve the reads of sales by time, customer, sale and tender
// reference, and of the catalogue by category. They come after the numbered
// migrations (the columns they cover may be added there) and leave the schema
// version alone. They only make reads faster, so a file that cannot take one
// still opens.
const char* const kReadIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_sales_date ON sales(sale_date)",
    "CREATE INDEX IF NOT EXISTS idx_sales_customer ON sales(customer_id, sale_date)",
    "CREATE INDEX IF NOT EXISTS idx_sales_pending ON sales(sale_date) WHERE pending_sync = 1",
    "CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items(sale_id)",
    "CREATE INDEX IF NOT EXISTS idx_sale_payments_sale ON sale_payments(sale_id)",
    "CREATE INDEX IF NOT EXISTS idx_sale_payments_reference ON sale_payments(reference COLLATE NOCASE)",
    // The stock valuation lists the catalogue by category and name.
    "CREATE INDEX IF NOT EXISTS idx_products_category_name ON products(category, name)",
};

void createReadIndexes(QSqlDatabase& db)
{
    for (const char* statement : kReadIndexes) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(statement)))
            qWarning() << "[Database] Read index not created:" << query.lastError().text();
    }
}

} // namespace

bool Database::createTables()
{
    for (const char* statement : kCoreStatements) {
        QSqlQuery query(m_db);
        if (!query.exec(QString::fromLatin1(statement))) {
            m_lastError = QStringLiteral("Failed to create table: ") + query.lastError().text();
            qDebug() << "[Database]" << m_lastError;
            return false;
        }
    }
    if (!runMigrations() || !migrateMoneyToCents())
        return false;
    createReadIndexes(m_db);
    return true;
}
