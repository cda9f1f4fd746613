// Scan to cart and the whole checkout over a 50,000-product catalogue, run
// alternately with their baselines in the same process:
//   - addBarcodeToCart against one indexed barcode lookup prepared once, and
//     against the same lookup through the C API (goal: within 3x of that);
//   - finalizeSale of a 5-line cart without a receipt printer against the raw
//     C-API recording of the same sale with its journal entry and activity
//     row in one transaction (goal: within 2x).
//
//   bench_checkout [--runs K]
//
// Prints the medians and ratios and exits with 1 when a goal is missed or
// any measured work failed (an unknown code, a failed sale, a warning).
#include "benchtiming.h"
#include "rawsqlite.h"
#include "salesfill.h"

#include "access/passwordhasher.h"
#include "access/settingsmanager.h"
#include "access/usermanager.h"
#include "data/database.h"
#include "data/salejournal.h"
#include "selling/barcodescan.h"
#include "selling/cartservice.h"
#include "selling/carttotals.h"
#include "selling/checkoutservice.h"
#include "selling/inventorymanager.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int kProducts = 50000;

bool run(Database& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db.connection());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

QString barcodeOf(int productId)
{
    return QStringLiteral("600%1").arg(productId, 9, 10, QLatin1Char('0'));
}

// The request the checkout builds from a cart, for the raw side.
SaleRequest requestOf(const Cart& cart, const CartTotals& totals, const QList<SalePayment>& payments)
{
    SaleRequest r;
    r.items = saleItemsOf(cart);
    r.taxLines = totals.taxes;
    r.subtotal = totals.subtotal;
    r.tax = totals.tax;
    r.total = totals.total;
    r.paymentMethod = QStringLiteral("Cash + Card");
    r.amountPaid = totals.total;
    r.customerId = 1;
    r.cashier = QStringLiteral("bench");
    r.payments = payments;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    // The checkout's ledger and activity log use the default connection,
    // which opens the till's file under the data folder; both that and the
    // settings the carts write stay in a scratch folder.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8() + "/config");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    BenchTiming::failOnWarnings();
    int runs = 400;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    Database db;
    if (!db.initialize(false)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.getLastError()));
        return 2;
    }
    SalesFillOptions fill;
    fill.products = kProducts;
    fill.sales = 0;
    fill.customers = 10;
    const SalesFillResult filled = fillSalesDatabase(db, fill);
    if (!filled.ok || !run(db, QStringLiteral("UPDATE products SET barcode = printf('600%09d', id)"))) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(filled.error));
        return 2;
    }

    // The cashier whose activity rows the checkout writes.
    const QString password = QStringLiteral("Bench-pass1");
    if (!run(db,
             QStringLiteral("INSERT INTO users (username, password_hash, full_name, email, role, is_active) "
                            "VALUES ('bench', ?, 'Bench Cashier', 'bench@shop.example', 'Cashier', 1)"),
             {PasswordHasher::hash(password)})
        || !UserManager::instance()->login(QStringLiteral("bench"), password)) {
        std::fprintf(stderr, "no cashier\n");
        return 2;
    }

    Raw raw(db.databasePath());
    {
        QSqlQuery q(db.connection());
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            raw.exec(QStringLiteral("PRAGMA synchronous = %1").arg(q.value(0).toInt()).toUtf8().constData());
    }
    std::printf("catalogue: %d products\n", kProducts);

    InventoryManager inventory(db);
    CartService carts;
    QRandomGenerator random(17);

    // Scan to cart; the cart is emptied every 20 scans, as sales end.
    std::vector<QString> codes;
    for (int i = 0; i < 2 * runs; ++i)
        codes.push_back(barcodeOf(1 + static_cast<int>(random.bounded(kProducts))));
    // Baseline: the indexed barcode SELECT, prepared once on the till's own
    // connection (as the catalogue's timings use it); the C-API figure of
    // the same lookup is printed beside it for reference.
    const char* const lookupSql = "SELECT id, name, category, price, cost_price, profit_margin, stock_quantity, "
                                  "reorder_level, barcode, is_active, tax_rate_bp FROM products WHERE barcode = ?";
    QSqlQuery prepared(db.connection());
    prepared.prepare(QString::fromLatin1(lookupSql));
    sqlite3_stmt* lookup = raw.prepare(lookupSql);
    int added = 0, unknown = 0;
    const auto scan = [&](int i) {
        if (i % 20 == 0)
            carts.clearCurrent();
        const int status = addBarcodeToCart(codes[i], db, inventory, carts).status;
        added += status == BarcodeAddResult::Added;
        unknown += status == BarcodeAddResult::UnknownBarcode;
    };
    compare("scan a barcode into the cart", runs, scan, [&](int i) {
        prepared.addBindValue(codes[i]);
        prepared.exec();
        if (prepared.next()) {
            (void)prepared.value(1).toString();
            (void)prepared.value(3).toLongLong();
        }
        prepared.finish();
    });
    const double scanRatio = compare("  (against the C-API lookup)", runs, [&](int i) { scan(runs + i); }, [&](int i) {
        bindText(lookup, 1, codes[runs + i].toUtf8());
        if (sqlite3_step(lookup) == SQLITE_ROW) {
            (void)sqlite3_column_text(lookup, 1);
            (void)sqlite3_column_int64(lookup, 3);
        }
        sqlite3_reset(lookup);
    });

    // The whole checkout of a 5-line cart, without a receipt printer.
    OperatorContext cashier{QStringLiteral("bench"), QStringLiteral("Bench Cashier"),
                            [](const QString& action, const QString& details) {
                                UserManager::instance()->logUserAction(action, details);
                            }};
    CheckoutService checkout(db, &inventory, nullptr, cashier);
    BusinessSettings vat;
    vat.taxEnabled = true;
    vat.taxRate = 0.16;
    struct PaidCart
    {
        Cart cart;
        CartTotals totals;
        QList<SalePayment> payments;
        SaleRequest raw;
        QList<GLLine> journal;
    };
    std::vector<PaidCart> sales;
    for (int i = 0; i < runs; ++i) {
        carts.clearCurrent();
        for (int l = 0; l < 5; ++l)
            addBarcodeToCart(barcodeOf(1 + static_cast<int>(random.bounded(kProducts))), db, inventory, carts);
        PaidCart p;
        p.cart = *carts.current();
        p.totals = computeCartTotals(p.cart.taxInputs(), 0, vat);
        p.payments = {{QStringLiteral("Cash"), p.totals.total / 2, QString()},
                      {QStringLiteral("Card"), p.totals.total - p.totals.total / 2, QString()}};
        p.raw = requestOf(p.cart, p.totals, p.payments);
        SaleJournalFacts facts;
        facts.total = p.totals.total;
        facts.tax = p.totals.tax;
        facts.paymentMethod = p.raw.paymentMethod;
        for (const SalePayment& pay : p.payments)
            facts.payments.append({pay.method, pay.amount});
        facts.amountPaid = p.totals.total;
        for (const CartItem& line : p.cart.items)
            facts.costOfGoods += line.costPrice * line.quantity;
        p.journal = buildSaleJournal(facts);
        sales.push_back(p);
    }
    RawSaleWriter rawWriter(raw);
    int failed = 0;
    const double checkoutRatio = compare(
        "finalize a 5-line sale", runs,
        [&](int i) {
            const PaidCart& p = sales[i];
            failed += !checkout.finalizeSale(p.cart, p.totals, QStringLiteral("Cash + Card"), QString(),
                                             p.totals.total, 0, 1, 0, p.payments, QString(), QString())
                           .ok;
        },
        [&](int i) {
            rawWriter.recordWithJournal(sales[i].raw, sales[i].journal, UserManager::instance()->getCurrentUser().id,
                                        "bench");
        });

    UserManager::instance()->logout();
    std::printf("\n(%d scans added, %d sales failed)\n", added, failed);
    BenchTiming::expect(unknown == 0 && added > 0, "a scan found no product or none was added");
    BenchTiming::expect(failed == 0, "a sale was refused or failed");
    const bool scanOk = scanRatio <= 3.0;
    const bool checkoutOk = checkoutRatio <= 2.0;
    std::printf("scan to cart within 3x of the C-API lookup: %s\n",
                BenchTiming::verdict(unknown == 0 && added > 0, scanOk));
    std::printf("checkout within 2x of the raw sale with its journal and activity row: %s\n",
                BenchTiming::verdict(failed == 0, checkoutOk));
    return BenchTiming::exitCode(scanOk && checkoutOk);
}
