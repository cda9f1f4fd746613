/*
 * Records sales in a test database, has EtimsMapper turn them into Digitax request bodies, and
 * compares these with golden files or with single fields. init() makes the products and catalogue
 * entries, record() stores a sale and sets its date, and the mapper then reads the sale back by
 * its id. Amounts are whole hundredths and rates are hundredths of a percent, so 8000 is 80.00 and
 * 1600 is 16%. Further tests cover sales filed under changed settings, payment codes, customers,
 * errors and invoice numbers.
 */
#include "etims/etimsmapper.h"
#include "accounting/monthfixture.h"
#include "data/salerepository.h"
#include "etims/etimscatalog.h"
#include "support/goldenfile.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Asks for the default connection on each call and keeps no copy, because init() sets up a new
// database before each test.
QSqlDatabase conn()
{
    return QSqlDatabase::database();
}

// Binds the values to the question marks in order. On failure it prints the SQL with the
// database's own error, which a failed QVERIFY around the call would not show.
bool exec(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(conn());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    qWarning() << sql << q.lastError().text();
    return false;
}

// The bind order must follow the column list: barcode comes before the rate. A null rate stores
// NULL, which means the shop's default rate.
int addProduct(const QString& name, Money price, const QVariant& rateBp, const QString& barcode)
{
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("INSERT INTO products (name, category, price, cost_price, stock_quantity, barcode, "
                             "tax_rate_bp) VALUES (?, 'General', ?, 0, 100, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(price);
    q.addBindValue(barcode);
    q.addBindValue(rateBp);
    if (!q.exec()) {
        qWarning() << q.lastError().text();
        return -1;
    }
    return q.lastInsertId().toInt();
}

// The subtotal is price times quantity before any sale discount, so 2 at 25000 give 50000. A rate
// of -1 marks a line sold at the shop's default rate.
SaleItem item(int productId, const QString& name, int qty, Money price, int rateBp)
{
    SaleItem i;
    i.productId = productId;
    i.productName = name;
    i.quantity = qty;
    i.price = price;
    i.subtotal = price * qty;
    i.taxRateBp = rateBp;
    return i;
}

// QJsonObject keeps its keys sorted, so equal bodies give equal text, and the indented form makes
// a difference from a golden file easy to find.
QByteArray pretty(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace

class TestEtimsMapper : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    int rice = 0, maize = 0, soda = 0, oil = 0;

    // Stores the sale and then overwrites its date, because the body contains the day and a golden
    // file needs a fixed one. The stamp is UTC: the default 09:15 is 12:15 in Nairobi. A failed
    // sale is printed, and its id is returned as it is for the caller to check.
    int record(const SaleRequest& request, const QString& utcStamp = QStringLiteral("2026-03-14 09:15:00"))
    {
        SaleRepository sales(conn());
        const int id = sales.recordSale(request);
        if (id <= 0)
            qWarning() << sales.getLastError();
        exec(QStringLiteral("UPDATE sales SET sale_date = ? WHERE id = ?"), {utcStamp, id});
        return id;
    }

    // The PIN is stored just as given, spaces included, so a test can pass an untidy or an empty
    // one. Returns -1 on failure.
    int addCustomer(const QString& name, const QString& pin)
    {
        QSqlQuery q(conn());
        q.prepare(QStringLiteral("INSERT INTO customers (name, tax_pin) VALUES (?, ?)"));
        q.addBindValue(name);
        q.addBindValue(pin);
        return q.exec() ? q.lastInsertId().toInt() : -1;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDatabase>();
        QVERIFY(exec(QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES ('General')")));
        // The four products differ in what the mapper must look up. Rice follows the shop rate,
        // maize is 0% and exempt, soda has a fixed 16% and no code of its own, and oil is at 8%
        // with neither barcode nor catalogue entry.
        rice = addProduct(QStringLiteral("Rice 2kg"), 25000, QVariant(), QStringLiteral("6001001"));
        maize = addProduct(QStringLiteral("Maize flour"), 20000, 0, QStringLiteral("6001002"));
        soda = addProduct(QStringLiteral("Soda 500ml"), 8000, 1600, QStringLiteral("6001003"));
        oil = addProduct(QStringLiteral("Cooking oil"), 30000, 800, QString());
        EtimsCatalog catalog(conn());
        QVERIFY(catalog.set(maize, QStringLiteral("10101501"), QStringLiteral("exempt")));
        QVERIFY(catalog.set(soda, QString(), QStringLiteral("nonvat"))); // kind only: default code
        QVERIFY(rice > 0 && oil > 0);
    }

    void cleanup() { db.reset(); }

    void bodies_data()
    {
        // The scenario name picks the branch in bodies() that fills the sale. Invoice numbers end
        // in 1 because each row runs with a new database, where its sale is the first.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("invoice");
        QTest::newRow("split tenders") << "split" << "mapper_split.json" << "QP-1";
        QTest::newRow("customer with a KRA PIN") << "customer" << "mapper_customer.json" << "QP-1";
        QTest::newRow("no stored tax split") << "nosplit" << "mapper_nosplit.json" << "QP-1";
        QTest::newRow("tax switched off") << "taxoff" << "mapper_taxoff.json" << "QP-1";
        QTest::newRow("deleted product") << "deleted" << "mapper_deleted.json" << "QP-1";
        QTest::newRow("just after local midnight") << "midnight" << "mapper_midnight.json" << "QP-1";
        QTest::newRow("prefix Till 2") << "prefix" << "mapper_prefix.json" << "Till-2-1";
    }

    void bodies()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, golden);
        QFETCH(QString, invoice);
        // Stays at its defaults unless a scenario below changes it, so the golden files also
        // depend on those defaults.
        EtimsMapSettings settings;
        SaleRequest r;
        r.cashier = QStringLiteral("cashier1");
        r.paymentMethod = QStringLiteral("Cash");
        QString stamp = QStringLiteral("2026-03-14 09:15:00");
        if (scenario == QLatin1String("split")) {
            r.items = {item(rice, "Rice 2kg", 2, 25000, -1), item(soda, "Soda 500ml", 1, 8000, 1600)};
            // A tax line is rate, net amount and tax. Here 46552 + 7448 is the total of 54000, and
            // 54000 x 16 / 116 is 7448 after rounding.
            r.taxLines = {{1600, 46552, 7448}};
            r.total = 54000;
            r.tax = 7448;
            r.paymentMethod = QStringLiteral("Split");
            r.payments = {{QStringLiteral("Cash"), 20000, {}}, {QStringLiteral("M-Pesa"), 34000, QStringLiteral("QK1")}};
        } else if (scenario == QLatin1String("customer")) {
            r.items = {item(maize, "Maize flour", 1, 20000, 0), item(rice, "Rice 2kg", 1, 25000, -1)};
            // Rice at 25000 less 10% is 22500, of which 22500 x 16 / 116 = 3103 is tax and 19397
            // is net. Maize at 20000 becomes 18000 without tax. Together they make the total of
            // 40500, and the discount is the other 4500.
            r.taxLines = {{1600, 19397, 3103}, {0, 18000, 0}}; // 10 % sale discount
            r.total = 40500;
            r.discount = 4500;
            r.tax = 3103;
            r.customerId = addCustomer(QStringLiteral("Wanjiru Hardware"), QStringLiteral(" A012345678Z "));
        } else if (scenario == QLatin1String("nosplit")) {
            // The sale has a tax total but no lines that split it by rate, so the mapper has to
            // manage without them.
            r.items = {item(rice, "Rice 2kg", 1, 25000, -1)};
            r.total = 25000;
            r.tax = 3448;
        } else if (scenario == QLatin1String("taxoff")) {
            // The lines still carry rates here, but the sale has neither tax nor tax lines.
            settings.taxEnabled = false;
            r.items = {item(rice, "Rice 2kg", 1, 25000, -1), item(oil, "Cooking oil", 1, 30000, 800)};
            r.total = 55000;
            r.paymentMethod = QStringLiteral("Credit Card");
        } else if (scenario == QLatin1String("deleted")) {
            // The name on the sale line differs from the product's name, and the product is
            // deleted further down, so the line can only be named from what the sale stored.
            r.items = {item(oil, "Cooking oil (old name)", 1, 30000, 800)};
            r.taxLines = {{800, 27778, 2222}};
            r.total = 30000;
            r.tax = 2222;
        } else if (scenario == QLatin1String("midnight")) {
            r.items = {item(soda, "Soda 500ml", 3, 8000, 1600)};
            r.taxLines = {{1600, 20690, 3310}};
            r.total = 24000;
            r.tax = 3310;
            stamp = QStringLiteral("2026-03-14 21:30:00"); // 00:30 on the 15th in Nairobi
        } else if (scenario == QLatin1String("prefix")) {
            // The outer spaces are trimmed and the inner one becomes a dash, which gives Till-2-1
            // for sale 1.
            settings.invoicePrefix = QStringLiteral(" Till 2 ");
            r.items = {item(soda, "Soda 500ml", 1, 8000, 1600)};
            r.taxLines = {{1600, 6897, 1103}};
            r.total = 8000;
            r.tax = 1103;
        }
        r.amountPaid = r.total;
        const int saleId = record(r, stamp);
        // The golden files and the expected invoice numbers are written for sale 1, so another id
        // would make them all differ.
        QCOMPARE(saleId, 1);
        if (scenario == QLatin1String("deleted")) {
            // The recorded sale line still refers to the product, so with foreign keys enforced
            // SQLite could refuse the delete or act on that line. The switch has no effect inside
            // a transaction, so it must be made outside one.
            QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
            QVERIFY(exec(QStringLiteral("DELETE FROM products WHERE id = ?"), {oil}));
            QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));
        }
        const EtimsMapper mapper(conn(), settings);
        const Digitax::Body body = mapper.saleBody(saleId);
        QVERIFY2(body.ok, qPrintable(body.error));
        QCOMPARE(body.traderInvoiceNumber, invoice);
        // The number asked for on its own must be the one in the body, or a sale could not be
        // matched with its filed invoice.
        QCOMPARE(mapper.invoiceNumberFor(saleId, false), invoice);
        QVERIFY(matchesGolden(pretty(body.json), golden));

        const Etims::SaleInput input = mapper.saleInput(saleId);
        if (scenario == QLatin1String("deleted")) {
            // Without a product row there is no barcode to read, and the item code is built from
            // the product id kept on the sale line.
            QCOMPARE(input.lines[0].itemCode, QStringLiteral("P%1").arg(oil));
            QVERIFY(input.lines[0].barcode.isEmpty());
        } else {
            QVERIFY(!input.lines[0].barcode.isEmpty() || input.lines[0].itemCode == QStringLiteral("P%1").arg(oil));
        }
    }

    // A body built again later files the sale as it was charged, whatever
    // the shop's tax mode is by then (sales of monthfixture.h).
    void bodiesFollowTheSaleNotTodaysMode_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<bool>("inclusiveNow");
        QTest::addColumn<bool>("taxOnNow");
        QTest::addColumn<int>("shopRateNow");
        // Per line: unit price, total, discount (as filed), then amount and
        // VAT in hundredths.
        QTest::addColumn<QStringList>("lines");
        // 199.99 includes the VAT: 19999 x 16 / 116 = 2758.
        const QStringList flour{"199.99 199.99 0 | 19999 2758"};
        // This sale was priced before VAT: 199.99 plus 16% is 231.99 a unit, or 463.98 for two.
        // Less the discount of 69.60 that is 394.38, and 39438 x 16 / 116 rounds to 5440. The
        // filed total is the one before the discount.
        const QStringList twoFlour{"231.99 463.98 69.6 | 39438 5440"};
        // The gas is 1080 - 90 = 990.00, with 99000 x 8 / 108 = 7333 of VAT. The milk is 2 x 60 -
        // 10 = 110.00 at 0%.
        const QStringList gasAndMilk{"1080 1080 90 | 99000 7333", "60 120 10 | 11000 0"};
        QTest::newRow("with VAT, shop now before VAT") << "s1" << false << true << 1600 << flour;
        QTest::newRow("with VAT, shop unchanged") << "s1" << true << true << 1600 << flour;
        QTest::newRow("with VAT, shop now without tax") << "s1" << true << false << 1600 << flour;
        QTest::newRow("before VAT, shop now with VAT") << "s3" << true << true << 1600 << twoFlour;
        QTest::newRow("before VAT, shop unchanged") << "s3" << false << true << 1600 << twoFlour;
        QTest::newRow("8 % with a discount, shop now before VAT") << "s2" << false << true << 1600 << gasAndMilk;
        // Flour sells at the shop's rate, charged 16 %: a new rate since
        // changes nothing the sale charged.
        QTest::newRow("with VAT, shop rate now 14 %") << "s1" << true << true << 1400 << flour;
        QTest::newRow("before VAT, shop now with VAT at 14 %") << "s3" << true << true << 1400 << twoFlour;
        QTest::newRow("8 % with a discount, shop rate now 8 %") << "s2" << true << true << 800 << gasAndMilk;
    }
    void bodiesFollowTheSaleNotTodaysMode()
    {
        QFETCH(QString, sale);
        QFETCH(bool, inclusiveNow);
        QFETCH(bool, taxOnNow);
        QFETCH(int, shopRateNow);
        QFETCH(QStringList, lines);
        // The month is added to the database that init() has already filled, so its sales are
        // found by the ids it returns and not by fixed numbers.
        const HandWorkedMonth::Month month = HandWorkedMonth::seed(db->db());
        QVERIFY(month.ok);
        const int saleId = sale == QLatin1String("s1") ? month.s1 : sale == QLatin1String("s2") ? month.s2 : month.s3;
        // These are the shop's settings at the time of filing. The sale was recorded before and
        // must not follow them.
        EtimsMapSettings settings;
        settings.taxInclusive = inclusiveNow;
        settings.taxEnabled = taxOnNow;
        settings.standardRateBp = shopRateNow;
        const Digitax::Body body = EtimsMapper(conn(), settings).saleBody(saleId);
        QVERIFY2(body.ok, qPrintable(body.error));
        const QJsonArray items = body.json.value("items").toArray();
        QStringList got;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // This name hides the item() helper inside the loop.
            const QJsonObject item = items.at(i).toObject();
            // QString::number() drops trailing zeros, so 69.60 is written 69.6 as in the table
            // above. body.lines runs parallel to the JSON items, so one index serves both.
            got << QStringLiteral("%1 %2 %3 | %4 %5")
                       .arg(QString::number(item.value("unit_price").toDouble()),
                            QString::number(item.value("total_amount").toDouble()),
                            QString::number(item.value("discount_amount").toDouble()),
                            QString::number(body.lines.at(i).amount), QString::number(body.lines.at(i).tax));
        }
        QCOMPARE(got, lines);
    }

    void saleDatesAreLocalDays()
    {
        SaleRequest r;
        r.items = {item(soda, "Soda 500ml", 1, 8000, 1600)};
        r.taxLines = {{1600, 6897, 1103}};
        r.total = r.amountPaid = 8000;
        r.paymentMethod = QStringLiteral("Cash");
        // Nairobi is three hours ahead of UTC, so this is 23:59:59 on the 14th, and the next sale,
        // one second later, is 00:00:00 on the 15th.
        const int late = record(r, QStringLiteral("2026-03-14 20:59:59"));
        const int early = record(r, QStringLiteral("2026-03-14 21:00:00"));
        const EtimsMapper mapper(conn(), EtimsMapSettings{});
        QCOMPARE(mapper.saleBody(late).json.value("sale_date").toString(), QStringLiteral("2026-03-14"));
        QCOMPARE(mapper.saleBody(early).json.value("sale_date").toString(), QStringLiteral("2026-03-15"));
    }

    void customersWithoutPinsAreLeftOut()
    {
        SaleRequest r;
        r.items = {item(soda, "Soda 500ml", 1, 8000, 1600)};
        r.taxLines = {{1600, 6897, 1103}};
        r.total = r.amountPaid = 8000;
        r.paymentMethod = QStringLiteral("Cash");
        r.customerId = addCustomer(QStringLiteral("No Pin"), QStringLiteral(""));
        const int noPin = record(r);
        // The request is used again with only the customer changed. r.customerId keeps this second
        // id, which the delete below relies on.
        r.customerId = addCustomer(QStringLiteral("Gone"), QStringLiteral("A999"));
        const int gone = record(r);
        // The sale still refers to this customer, so enforcement is off while the row is deleted,
        // as for the deleted product in bodies().
        QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
        QVERIFY(exec(QStringLiteral("DELETE FROM customers WHERE id = ?"), {r.customerId}));
        QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));
        const EtimsMapper mapper(conn(), EtimsMapSettings{});
        for (int id : {noPin, gone}) {
            const QJsonObject json = mapper.saleBody(id).json;
            // A failed mapping could give an empty object, which has no customer fields either and
            // would pass the next two checks for the wrong reason.
            QVERIFY(!json.isEmpty());
            QVERIFY(!json.contains("customer_tin"));
            QVERIFY(!json.contains("customer_name"));
        }
    }

    // A bill the customer's points paid took no money: it is filed as
    // "other", also where an older file stored it as "Cash".
    void billPaidWithPointsIsNotCash_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("code");
        // The casts matter: QFETCH needs the stored type to be exactly that of the column, and a
        // plain 0 would be an int.
        QTest::newRow("points, recorded as such") << "Loyalty Points" << qint64(0) << 800 << "07";
        // The stored method says Cash, but nothing was paid and points were redeemed, so the
        // amounts decide and the code is 07.
        QTest::newRow("points, stored as Cash") << "Cash" << qint64(0) << 800 << "07";
        QTest::newRow("cash handed over") << "Cash" << qint64(8000) << 0 << "01";
    }
    void billPaidWithPointsIsNotCash()
    {
        QFETCH(QString, method);
        QFETCH(qint64, paid);
        QFETCH(int, points);
        SaleRequest r;
        r.items = {item(soda, "Soda 500ml", 1, 8000, 1600)};
        r.taxLines = {{1600, 6897, 1103}};
        r.total = 8000;
        r.amountPaid = paid;
        r.paymentMethod = method;
        r.customerId = addCustomer(QStringLiteral("Points"), QString());
        // Gives the customer 1000 points before the sale is recorded, enough for the 800 redeemed.
        QVERIFY(exec(QStringLiteral("UPDATE customers SET loyalty_points = 1000 WHERE id = ?"), {r.customerId}));
        r.loyaltyPointsRedeemed = points;
        const int id = record(r);
        QVERIFY(id > 0);
        const EtimsMapper mapper(conn(), EtimsMapSettings{});
        QTEST(mapper.saleBody(id).json.value("payment_type_code").toString(), "code");
    }

    void equalTendersTakeTheFirst()
    {
        SaleRequest r;
        r.items = {item(soda, "Soda 500ml", 1, 8000, 1600)};
        r.taxLines = {{1600, 6897, 1103}};
        r.total = r.amountPaid = 8000;
        r.paymentMethod = QStringLiteral("Split");
        // Both payments are 4000, so the amount cannot decide. The first one, M-Pesa, gives 06; if
        // a later equal amount could win, the result would be 01 for cash.
        r.payments = {{QStringLiteral("M-Pesa"), 4000, QStringLiteral("R1")}, {QStringLiteral("Cash"), 4000, {}}};
        const int id = record(r);
        const EtimsMapper mapper(conn(), EtimsMapSettings{});
        QCOMPARE(mapper.saleBody(id).json.value("payment_type_code").toString(), QStringLiteral("06"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("rateBp");
        QTest::addColumn<int>("storedRate");
        QTest::addColumn<QString>("error");
        // The line and the split agree on 1250, so the only thing wrong is that no tax class
        // exists for 12.5%.
        QTest::newRow("12.5 %") << 1250 << 1250
                                << "'Soda 500ml' is taxed at 12.5%, which KRA has no tax class for (only 16%, 8% and 0% exist).";
        // 8% has a tax class, but the sale's only tax line is for 16%, so there is no total to
        // file this line under.
        QTest::newRow("rate not in the split") << 800 << 1600
                                               << "The sale's tax totals do not cover the 8% rate used by 'Soda 500ml'.";
    }

    void failures()
    {
        QFETCH(int, rateBp);
        QFETCH(int, storedRate);
        QFETCH(QString, error);
        SaleRequest r;
        r.items = {item(soda, "Soda 500ml", 1, 8000, rateBp)};
        // 7000 and 1000 add up to the total but are not worked out from the rate, as the mapping
        // is expected to fail anyway.
        r.taxLines = {{storedRate, 7000, 1000}};
        r.total = r.amountPaid = 8000;
        r.paymentMethod = QStringLiteral("Cash");
        const int id = record(r);
        const Digitax::Body body = EtimsMapper(conn(), EtimsMapSettings{}).saleBody(id);
        QVERIFY(!body.ok);
        QCOMPARE(body.error, error);
    }

    void missingSale()
    {
        const Digitax::Body body = EtimsMapper(conn(), EtimsMapSettings{}).saleBody(999);
        QVERIFY(!body.ok);
        QCOMPARE(body.error, QStringLiteral("Sale #999 was not found."));
    }

    // Lines stored at the shop default file at the rate the sale charged.
    void shopRateLinesFileAtTheChargedRate_data()
    {
        QTest::addColumn<QList<int>>("split");
        QTest::addColumn<QList<int>>("ownRates");
        QTest::addColumn<int>("shopRate");
        QTest::addColumn<int>("expected");
        // The rows set this rule: take the rates in the sale's split and remove those used by
        // lines with a rate of their own. A single rate left over is the one charged. If several
        // are left, the shop's present rate is used if it is among them, otherwise the answer is
        // -1 for undecided. Without a split the present rate is all there is.
        QTest::newRow("charged 16, shop now 8") << QList<int>{1600} << QList<int>{} << 800 << 1600;
        QTest::newRow("charged 16 beside 0-rated lines") << QList<int>{1600, 0} << QList<int>{0} << 800 << 1600;
        // 800 belongs to the lines with their own rate, which leaves 1600, although the shop's
        // rate is 800 by now.
        QTest::newRow("charged 16 beside 8 lines") << QList<int>{1600, 800} << QList<int>{800} << 800 << 1600;
        QTest::newRow("untaxed shop") << QList<int>{0} << QList<int>{} << 1600 << 0;
        QTest::newRow("shop rate among two") << QList<int>{1600, 800} << QList<int>{} << 1600 << 1600;
        QTest::newRow("two rates, neither the shop's") << QList<int>{1600, 800} << QList<int>{} << 0 << -1;
        QTest::newRow("no split stored") << QList<int>{} << QList<int>{} << 800 << 800;
    }

    void shopRateLinesFileAtTheChargedRate()
    {
        QFETCH(QList<int>, split);
        QFETCH(QList<int>, ownRates);
        QFETCH(int, shopRate);
        // A static method that works on the lists alone, so these rows record no sale.
        QTEST(EtimsMapper::chargedDefaultRate(split, ownRates, shopRate), "expected");
    }

    void invoiceNumbers_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("credit");
        // A blank prefix falls back to QP here as well, and a credit note puts CN between the
        // prefix and the sale's id.
        QTest::newRow("blank") << "  " << "QP-57" << "QP-CN-57";
        QTest::newRow("Till 2") << " Till 2 " << "Till-2-57" << "Till-2-CN-57";
        // Numbers are cut at 50 characters. 48 letters and "-57" would be 51, so the 7 is lost,
        // and of "-CN-57" only "-C" is left.
        QTest::newRow("long") << QString(48, 'A') << QString(48, 'A') + "-5" << QString(48, 'A') + "-C";
    }

    void invoiceNumbers()
    {
        QFETCH(QString, prefix);
        EtimsMapSettings s;
        s.invoicePrefix = prefix;
        const EtimsMapper mapper(conn(), s);
        QTEST(mapper.invoiceNumberFor(57, false), "sale");
        QTEST(mapper.invoiceNumberFor(57, true), "credit");
    }

    void creditNote()
    {
        // No sale 57 is recorded in this test: the credit note is built from the id and the
        // settings alone.
        const Digitax::Body body = EtimsMapper(conn(), EtimsMapSettings{}).creditNoteBody(57);
        QVERIFY(body.ok);
        const QJsonObject expected{{"sale_id", "pending"},
                                   {"return_date", QDate::currentDate().toString(Qt::ISODate)},
                                   {"trader_invoice_number", "QP-CN-57"},
                                   {"credit_note_reason", "06"},
                                   {"invoice_details", "Refund of sale QP-57"}};
        // Compares the whole object, so an extra field fails the test just as a missing one does.
        QCOMPARE(body.json, expected);
    }
};

QUORVANE_TEST_MAIN(TestEtimsMapper)
#include "tst_etimsmapper.moc"
