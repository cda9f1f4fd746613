/*
 * Checks the step between the till's sale data and DigiTax: cleaned invoice numbers, receipt
 * addresses, JSON bodies for sales and credit notes, and the reading of replies. The tests call
 * free functions and inspect what they return, with no server or database involved. Where a slot
 * has a partner ending in _data, QTest fills a table from the partner and runs the slot once per
 * row. Body tests compare the whole JSON with a stored golden file, and the sale test then
 * recomputes the money in cents. Amounts go in as whole cents and tax rates as basis points, so
 * 1600 is 16 %.
 */
#include "etims/digitaxpayload.h"
#include "support/goldenfile.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Digitax;
using Etims::Line;
using Etims::SaleInput;
using Etims::ZeroKind;

namespace {

// Price is per unit in cents, before any discount. A line at rate 0 counts as zero-rated unless
// the caller passes another kind, so an exempt line has to say so.
Line line(const QString& code, const QString& name, qint64 qty, Money price, int rateBp,
          ZeroKind kind = ZeroKind::ZeroRated)
{
    Line l;
    l.itemCode = code;
    l.classCode = QStringLiteral("99010000");
    l.name = name;
    l.barcode = QStringLiteral("6001234567890");
    l.quantity = qty;
    l.unitPrice = price;
    l.taxRateBp = rateBp;
    l.zeroKind = kind;
    return l;
}

// The caller must still add lines and rate totals; without lines the body is refused. The blanks
// around the number make each body test cover trimming as well, and 23:50 is close enough to
// midnight that a small forward time shift would turn the date into the 15th.
SaleInput baseSale()
{
    SaleInput s;
    s.invoiceNumber = QStringLiteral(" QP-57 ");
    s.saleDate = QDateTime(QDate(2026, 3, 14), QTime(23, 50));
    return s;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in which the builder
// inserted them and can be compared with a file.
QByteArray pretty(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace

// Test table columns are stored and fetched by metatype, so the structs used in addColumn and
// QFETCH are declared here. The macro specialises a Qt template and therefore has to stand outside
// the anonymous namespace.
Q_DECLARE_METATYPE(Etims::SaleInput)
Q_DECLARE_METATYPE(Digitax::CreditNote)
Q_DECLARE_METATYPE(QList<Digitax::CreditLine>)

class TestDigitaxPayload : public QObject
{
    Q_OBJECT

private slots:
    // Outer blanks are trimmed first, then each character that is not allowed turns into one dash:
    // "  QP 12/3  " becomes "QP 12/3" and then "QP-12-3".
    void invoiceNumbers_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slash and space") << "  QP 12/3  " << "QP-12-3";
        QTest::newRow("allowed marks kept") << "A_b,c-d.9" << "A_b,c-d.9";
        QTest::newRow("plain") << "QP-CN-57" << "QP-CN-57";
        // The replacement works on characters, not on UTF-8 bytes. The é and the # give one dash
        // each, so two in total; counting bytes would give three.
        QTest::newRow("non-ASCII one for one") << "Café#1" << "Caf--1";
        QTest::newRow("cut at 50") << QString(60, 'x') << QString(50, 'x');
        // Blank input gives an empty number instead of a row of dashes, which lets the body
        // builder recognise a missing number.
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("quote and tab") << "a\"b\tc" << "a-b-c";
    }

    void invoiceNumbers()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(traderInvoiceNumber(input), expected);
    }

    void receiptUrls_data()
    {
        QTest::addColumn<QString>("businessId");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected");
        // The expected addresses are built from the constant, so the rows stay valid when the
        // default site changes. It must not end in a slash, since "/r/" is appended to it
        // directly.
        const QString site = kReceiptSiteRoot;
        QTest::newRow("plain") << " biz_42 " << "QP-57" << site << site + "/r/biz_42/QP-57";
        // The business id is one path segment: slashes, '?' and '#' cannot
        // steer the address elsewhere.
        QTest::newRow("hostile id") << "../x?y#z" << "QP 57" << site << site + "/r/..%2Fx%3Fy%23z/QP-57";
        QTest::newRow("space in id") << "my shop" << "QP-1" << site << site + "/r/my%20shop/QP-1";
        // A trailing slash on the root is dropped before "/r/" is added, otherwise the address
        // would contain a double slash.
        QTest::newRow("https root, slash") << "b1" << "QP-1" << "https://r.example.test/" << "https://r.example.test/r/b1/QP-1";
        // A root that is not https does not produce an error or an empty address. The function
        // falls back to the built-in site, so a wrong setting still leaves a usable link.
        QTest::newRow("http root refused") << "b1" << "QP-1" << "http://r.example.test" << site + "/r/b1/QP-1";
        QTest::newRow("junk root refused") << "b1" << "QP-1" << "javascript:alert(1)" << site + "/r/b1/QP-1";
    }

    void receiptUrls()
    {
        QFETCH(QString, businessId);
        QFETCH(QString, invoice);
        QFETCH(QString, root);
        QFETCH(QString, expected);
        QCOMPARE(offlineReceiptUrl(businessId, invoice, root), expected);
        // The result equals the expected text by now, so this also proves that the produced
        // address is https, including the rows that fall back to kReceiptSiteRoot.
        QVERIFY(expected.startsWith(QLatin1String("https://")));
    }

    void saleBodies_data()
    {
        QTest::addColumn<SaleInput>("input");
        QTest::addColumn<QString>("golden");

        SaleInput discounted = baseSale();
        discounted.lines = {line("P1", "Rice 2kg", 1, 5000, 1600), line("P2", "  Sugar  ", 3, 3334, 1600),
                            line("P3", "Maize flour", 2, 2000, 0, ZeroKind::Exempt)};
        // Each entry is rate, net, tax. Rice and sugar come to 5000 + 3 x 3334 = 15002; less 10 %
        // that is 13502, of which 1862 is tax at 16 % and 11640 net. Flour goes from 4000 to 3600
        // without tax. The lines carry full prices, so the builder has to spread the discount over
        // them itself.
        discounted.rateTotals = {{1600, 11640, 1862}, {0, 3600, 0}}; // 10 % off the sale
        discounted.paymentTypeCode = QStringLiteral("06");
        QTest::newRow("discount, two rates") << discounted << "digitax_sale_discounted.json";

        SaleInput customer = baseSale();
        customer.lines = {line("P9", "Cement 50kg", 2, 85000, 1600)};
        // No discount here: 2 x 85000 = 170000, and 146552 + 23448 gives the same sum, so the
        // gross and the allocated amount agree.
        customer.rateTotals = {{1600, 146552, 23448}};
        customer.customerTin = QStringLiteral(" A012345678Z ");
        customer.customerName = QStringLiteral(" Wanjiru Hardware ");
        QTest::newRow("customer with PIN") << customer << "digitax_sale_customer.json";

        SaleInput exclusive = baseSale();
        // With prices that exclude tax, the net column matches the lines and the tax comes on top:
        // 3 x 3333 = 9999 with 1600 tax, and 6000 at 8 % with 480. Leaving the flag at its default
        // would make these totals mean something else.
        exclusive.pricesIncludeTax = false;
        exclusive.lines = {line("P4", "Soap", 3, 3333, 1600), line("P5", "Milk", 1, 6000, 800)};
        exclusive.rateTotals = {{1600, 9999, 1600}, {800, 6000, 480}};
        QTest::newRow("prices without tax") << exclusive << "digitax_sale_exclusive.json";
    }

    void saleBodies()
    {
        QFETCH(SaleInput, input);
        QFETCH(QString, golden);
        const Body body = buildSaleBody(input, QString());
        // QVERIFY2 prints the builder's own error text, which says more than a golden mismatch on
        // an empty body would.
        QVERIFY2(body.ok, qPrintable(body.error));
        QCOMPARE(body.traderInvoiceNumber, QStringLiteral("QP-57"));
        QVERIFY(matchesGolden(pretty(body.json), golden));
        // Every item: total minus discount is exactly the allocated amount.
        const QJsonArray items = body.json.value("items").toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            // The JSON holds decimal currency units. Multiplying a double by 100 can land just
            // under the whole cent, so the value is rounded, not cut, before the exact comparison.
            const qint64 total = qRound64(item.value("total_amount").toDouble() * 100);
            const qint64 discount = qRound64(item.value("discount_amount").toDouble() * 100);
            // body.lines runs parallel to the items array: entry i holds the cents allocated to
            // item i. Builder changes that skip or reorder items have to keep the two in step.
            QCOMPARE(total - discount, body.lines[i].amount);
            // A unit price that was rounded down would need a negative discount to reach the
            // allocated amount.
            QVERIFY(discount >= 0);
        }
    }

    void saleBodyLineFigures()
    {
        // Three units allocated 100.00 from a gross of 100.00: the unit price
        // rounds up and the two cents become the discount.
        SaleInput s = baseSale();
        s.lines = {line("P1", "Soap", 3, 3333, 1600)};
        // The allocation is 8621 + 1379 = 10000 cents. Divided by 3 that is 3333.33, which goes up
        // to 3334; three of those are 10002, and the 2 cents above the allocation are sent as
        // discount.
        s.rateTotals = {{1600, 8621, 1379}}; // 100.00 stored against a gross of 99.99
        Body body = buildSaleBody(s, QString());
        QVERIFY(body.ok);
        QJsonObject item = body.json.value("items").toArray().at(0).toObject();
        QCOMPARE(item.value("unit_price").toDouble(), 33.34);
        QCOMPARE(item.value("total_amount").toDouble(), 100.02);
        QCOMPARE(item.value("discount_amount").toDouble(), 0.02);
        // 0.02 / 100.02 is 0.00019996, so the expected 0.0002 shows that the rate is rounded
        // before it goes into the body.
        QCOMPARE(item.value("discount_rate").toDouble(), 0.0002);

        s.lines = {line("P1", "Tea", 1, 5000, 1600)};
        // Now the allocation, 3879 + 621 = 4500, lies below the list price of 5000. The unit price
        // stays at 50.00 and the missing 5.00 becomes the discount.
        s.rateTotals = {{1600, 3879, 621}};
        body = buildSaleBody(s, QStringLiteral("  https://cb.example.test/x  "));
        QVERIFY(body.ok);
        item = body.json.value("items").toArray().at(0).toObject();
        QCOMPARE(item.value("unit_price").toDouble(), 50.0);
        QCOMPARE(item.value("discount_amount").toDouble(), 5.0);
        // The rate is a fraction, not a percentage, and its base is the amount before discount: 5
        // / 50 = 0.1, where 5 / 45 would give 0.11.
        QCOMPARE(item.value("discount_rate").toDouble(), 0.1);
        QCOMPARE(body.json.value("callback_url").toString(), QStringLiteral("https://cb.example.test/x"));
    }

    // Optional fields that are blank must be absent from the JSON, not present as empty strings,
    // which is why the test asks contains() and does not compare values.
    void saleBodyLeavesOutBlankCustomer()
    {
        SaleInput s = baseSale();
        s.lines = {line("P1", "Tea", 1, 5000, 1600)};
        s.rateTotals = {{1600, 4310, 690}};
        s.customerTin = QStringLiteral("   ");
        // A name alone is not enough: without a tax number the whole customer part is left out,
        // even though this name is filled in.
        s.customerName = QStringLiteral("Known name");
        const Body body = buildSaleBody(s, QStringLiteral("  "));
        QVERIFY(body.ok);
        QVERIFY(!body.json.contains("customer_tin"));
        QVERIFY(!body.json.contains("customer_name"));
        QVERIFY(!body.json.contains("callback_url"));
        // Only the calendar day is sent, and a sale at 23:50 keeps its own day.
        QCOMPARE(body.json.value("sale_date").toString(), QStringLiteral("2026-03-14"));
    }

    // The first sale has two faults at once, a blank number and no lines, which fixes the order of
    // the checks. Once the number is set, the second fault comes to light. In both cases the JSON
    // stays empty, so a caller that overlooks ok has no half-built body to send.
    void saleBodyFailures()
    {
        SaleInput s = baseSale();
        s.invoiceNumber = QStringLiteral("   ");
        // The missing number is reported before the allocation's fault.
        Body body = buildSaleBody(s, QString());
        QVERIFY(!body.ok);
        QCOMPARE(body.error, QStringLiteral("The sale has no invoice number."));
        QVERIFY(body.json.isEmpty());
        s.invoiceNumber = QStringLiteral("QP-1");
        body = buildSaleBody(s, QString());
        QCOMPARE(body.error, QStringLiteral("The sale has no items."));
        QVERIFY(body.json.isEmpty());
    }

    void creditNotes_data()
    {
        QTest::addColumn<CreditNote>("note");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QString>("golden");
        // The members are filled by position: id of the original sale, date, credit note number,
        // payment code, reason and one more text. Several are plain strings, so reordering the
        // struct would still compile and put values in the wrong fields.
        CreditNote full{QStringLiteral("pending"), QDate(2026, 3, 15), QStringLiteral("QP-CN-57"),
                        QStringLiteral("06"), QStringLiteral("Refund of sale QP-57"), QString()};
        QTest::newRow("express") << full << false << "digitax_credit_express.json";
        // Blanks appear around the sale id, inside the number and as the entire content of
        // optional fields, so one golden file covers trimming, cleaning and leaving out.
        CreditNote bare{QStringLiteral(" 8f2c-11 "), QDate(2026, 3, 15), QStringLiteral("QP CN 57"), QStringLiteral(" "),
                        QString(), QStringLiteral("  ")};
        QTest::newRow("express, blanks left out") << bare << false << "digitax_credit_bare.json";
        // The same note goes through both builders, so the two golden files differ only by what a
        // partial credit adds or changes.
        QTest::newRow("partial") << full << true << "digitax_credit_partial.json";
    }

    void creditNotes()
    {
        QFETCH(CreditNote, note);
        QFETCH(bool, partial);
        QFETCH(QString, golden);
        // Each line is item id, quantity, unit price and discount, the last for the whole line.
        // The first credits 2 x 5000 less 1000; the second is discounted by its full 3000, the
        // highest value allowed. The express builder takes no lines.
        const QList<CreditLine> lines{{QStringLiteral(" P1 "), 2, 5000, 1000}, {QStringLiteral("P2"), 1, 3000, 3000}};
        const Body body = partial ? buildPartialCreditNoteBody(note, lines) : buildExpressCreditNoteBody(note);
        QVERIFY2(body.ok, qPrintable(body.error));
        // Allocated lines belong to sale bodies; credit notes leave the list empty even when they
        // carry items.
        QVERIFY(body.lines.isEmpty());
        QVERIFY(matchesGolden(pretty(body.json), golden));
    }

    void creditNoteFailures_data()
    {
        QTest::addColumn<CreditNote>("note");
        QTest::addColumn<QList<CreditLine>>("lines");
        QTest::addColumn<QString>("error");
        // A valid note and a valid line serve as the base for the rows, so in most of them a
        // single broken value explains the error.
        const CreditNote ok{QStringLiteral("pending"), QDate(2026, 3, 15), QStringLiteral("QP-CN-1"), {}, {}, {}};
        const QList<CreditLine> one{{QStringLiteral("P1"), 1, 100, 0}};
        const QString never = "The original sale was never sent to eTIMS, so it cannot be credited there.";
        // Sale id and number are both blank here, and the sale id is reported. A sale that never
        // reached eTIMS cannot be credited whatever number the note has.
        QTest::newRow("no sale id, no number") << CreditNote{" ", QDate(2026, 3, 15), " ", {}, {}, {}} << one << never;
        QTest::newRow("no number") << CreditNote{"s1", QDate(2026, 3, 15), "", {}, {}, {}} << one
                                   << "The credit note needs an invoice number and a date.";
        QTest::newRow("no date") << CreditNote{"s1", QDate(), "QP-CN-1", {}, {}, {}} << one
                                 << "The credit note needs an invoice number and a date.";
        QTest::newRow("nothing to credit") << ok << QList<CreditLine>{} << "There is nothing to credit.";
        QTest::newRow("blank item") << ok << QList<CreditLine>{{" ", 1, 100, 0}}
                                    << "A credited item is missing its identifier, quantity or price.";
        QTest::newRow("zero quantity") << ok << QList<CreditLine>{{"P1", 0, 100, 0}}
                                       << "A credited item is missing its identifier, quantity or price.";
        QTest::newRow("negative price") << ok << QList<CreditLine>{{"P1", 1, -1, 0}}
                                        << "A credited item is missing its identifier, quantity or price.";
        // The limit is quantity times price: 2 x 100 = 200, so 201 fails by one cent while
        // fullDiscountIsAccepted shows that exactly 200 passes.
        QTest::newRow("discount one cent over") << ok << QList<CreditLine>{{"P1", 2, 100, 201}}
                                                << "A credited item has a discount larger than its amount.";
        // A negative discount shares the message of one that is too large, so the text alone does
        // not tell the two apart.
        QTest::newRow("negative discount") << ok << QList<CreditLine>{{"P1", 2, 100, -1}}
                                           << "A credited item has a discount larger than its amount.";
    }

    void creditNoteFailures()
    {
        QFETCH(CreditNote, note);
        QFETCH(QList<CreditLine>, lines);
        QFETCH(QString, error);
        const Body body = buildPartialCreditNoteBody(note, lines);
        QVERIFY(!body.ok);
        QCOMPARE(body.error, error);
        QVERIFY(body.json.isEmpty());
        // Faults in the note itself must give the same message from the express builder. Faults in
        // the items cannot, because that builder never sees any, so the rows are picked by how
        // their message begins.
        if (error.startsWith(QLatin1String("The original")) || error.startsWith(QLatin1String("The credit note")))
            QCOMPARE(buildExpressCreditNoteBody(note).error, error);
    }

    // The upper edge of the discount check: 2 x 100 less 200 leaves nothing to pay, and the rate
    // is 200 / 200 = 1.0.
    void fullDiscountIsAccepted()
    {
        const CreditNote note{"s1", QDate(2026, 3, 15), "QP-CN-1", {}, {}, {}};
        const Body body = buildPartialCreditNoteBody(note, {{"P1", 2, 100, 200}});
        QVERIFY(body.ok);
        QCOMPARE(body.json.value("items").toArray().at(0).toObject().value("discount_rate").toDouble(), 1.0);
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("id");
        // The kind travels through the table as an int, so the enum needs no metatype of its own.
        auto k = [](ResultKind kind) { return static_cast<int>(kind); };
        // Status 0 stands for no reply at all. It wins over the body, so even a complete sale in
        // it is ignored and the result stays transient.
        QTest::newRow("no reply") << 0 << QByteArray(R"({"id":"x","status":"COMPLETED"})") << k(ResultKind::Transient)
                                  << "Could not reach DigiTax (no internet, or the service is down)." << "";
        // The status word is trimmed and compared without regard to case.
        QTest::newRow("completed, odd case") << 201 << QByteArray(R"({"id":"s-1","status":"  completed "})")
                                             << k(ResultKind::Accepted) << "" << "s-1";
        QTest::newRow("pending") << 200 << QByteArray(R"({"id":"s-1","status":"PENDING"})") << k(ResultKind::Waiting)
                                 << "Waiting for KRA to confirm the invoice." << "s-1";
        // A missing status counts as waiting, not as failure, and the id is kept so that the sale
        // can still be asked about later.
        QTest::newRow("no status") << 200 << QByteArray(R"({"id":"s-1"})") << k(ResultKind::Waiting)
                                   << "DigiTax did not say whether KRA has accepted the invoice yet." << "s-1";
        QTest::newRow("failed") << 200 << QByteArray(R"({"id":"s-1","status":"FAILED"})") << k(ResultKind::Rejected)
                                << "KRA rejected the invoice." << "s-1";
        QTest::newRow("submitted") << 200 << QByteArray(R"({"id":"s-1","status":"SUBMITTED"})")
                                   << k(ResultKind::NeedsSupport)
                                   << "KRA has the invoice but DigiTax has no final data; contact DigiTax support."
                                   << "s-1";
        QTest::newRow("whole-number id") << 200 << QByteArray(R"({"id":4711,"status":"COMPLETED"})")
                                         << k(ResultKind::Accepted) << "" << "4711";
        // A success code without a usable id gets its own kind. DigiTax may already hold the
        // invoice, so it is neither a rejection nor the same as getting no reply.
        const QString unreadable = "DigiTax accepted the request but its reply could not be read.";
        QTest::newRow("no id") << 200 << QByteArray(R"({"status":"COMPLETED"})") << k(ResultKind::Unreadable)
                               << unreadable << "";
        QTest::newRow("empty id") << 200 << QByteArray(R"({"id":"","status":"COMPLETED"})")
                                  << k(ResultKind::Unreadable) << unreadable << "";
        // The id later becomes part of a request path such as /sales/dt-QP-1, where a slash would
        // lead to another address.
        QTest::newRow("id with a slash") << 201 << QByteArray(R"({"id":"../admin","status":"PENDING"})")
                                         << k(ResultKind::Unreadable) << unreadable << "";
        // 65 characters are already too many. The status is missing as well, but the bad id
        // decides the result.
        QTest::newRow("id too long") << 201 << QByteArray("{\"id\":\"" + QByteArray(65, 'a') + "\"}")
                                     << k(ResultKind::Unreadable) << unreadable << "";
        QTest::newRow("fractional id") << 201 << QByteArray(R"({"id":1.5})") << k(ResultKind::Unreadable)
                                       << unreadable << "";
        QTest::newRow("not JSON 200") << 200 << QByteArray("<html>portal</html>") << k(ResultKind::Unreadable)
                                      << unreadable << "";
        QTest::newRow("empty 201") << 201 << QByteArray() << k(ResultKind::Unreadable) << unreadable << "";
        QTest::newRow("array 200") << 200 << QByteArray("[1]") << k(ResultKind::Unreadable) << unreadable << "";
        // For refusals, a message from DigiTax takes precedence over the built-in text; the 404
        // row shows the fallback with the HTTP code.
        QTest::newRow("400 own message") << 400 << QByteArray(R"({"message":"bad pin"})") << k(ResultKind::Rejected)
                                         << "bad pin" << "";
        QTest::newRow("404") << 404 << QByteArray() << k(ResultKind::Rejected) << "DigiTax rejected the data (HTTP 404)."
                             << "";
        QTest::newRow("422 own message") << 422 << QByteArray(R"({"message":"item_class_code invalid","code":"V1"})")
                                         << k(ResultKind::Rejected) << "item_class_code invalid" << "";
        QTest::newRow("422 not JSON") << 422 << QByteArray("oops") << k(ResultKind::Rejected)
                                      << "DigiTax rejected the data (HTTP 422)." << "";
        // A refused key is kept apart from rejected data, because the fault lies in the settings
        // and not in this sale.
        QTest::newRow("401") << 401 << QByteArray() << k(ResultKind::KeyRefused) << "DigiTax rejected the API key." << "";
        QTest::newRow("403 no body") << 403 << QByteArray() << k(ResultKind::KeyRefused)
                                     << "DigiTax rejected the API key." << "";
        // The message is a number, not a text, so it is passed over and the standard wording is
        // used.
        QTest::newRow("409") << 409 << QByteArray(R"({"message":5})") << k(ResultKind::Duplicate)
                             << "DigiTax already has an invoice with this number." << "";
        QTest::newRow("500") << 500 << QByteArray() << k(ResultKind::Transient) << "DigiTax is unavailable (HTTP 500)."
                             << "";
        QTest::newRow("500 own message") << 500 << QByteArray(R"({"message":"maintenance"})")
                                         << k(ResultKind::Transient) << "maintenance" << "";
        QTest::newRow("302") << 302 << QByteArray() << k(ResultKind::Transient) << "DigiTax is unavailable (HTTP 302)."
                             << "";
        // Even with a completed sale in the body, 204 is not taken as success; the success rows in
        // this table use 200 and 201.
        QTest::newRow("204") << 204 << QByteArray(R"({"id":"s-1","status":"COMPLETED"})") << k(ResultKind::Transient)
                             << "DigiTax is unavailable (HTTP 204)." << "";
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, id);
        const Result r = interpret(status, body);
        // QTEST compares with the table column of that name. The id is fetched separately because
        // it also decides the check of sale.ok below: a sale counts as read exactly when an id is
        // expected.
        QTEST(static_cast<int>(r.kind), "kind");
        QTEST(r.message, "message");
        QCOMPARE(r.sale.id, id);
        QCOMPARE(r.sale.ok, !id.isEmpty());
    }

    void saleFields()
    {
        // receipt_number comes as the text "57" and invoice_number as a plain number; both forms
        // must end up as integers.
        const Sale s = parseSale(QByteArray(R"({"id":"s-9","serial_number":"KRACU0100000001","receipt_number":"57",)")
                                 + R"("invoice_number":1203,"internal_data":"ID7","receipt_signature":"SIG",)"
                                 + R"("etims_url":"https://etims.example.test/v?x=1","status":"COMPLETED",)"
                                 + R"("offline_url":"https://r.example.test/r/b/QP-1",)"
                                 + R"("sales_tax_summary":{"taxable_amount_b":1.15,"tax_rate_b":16,)"
                                 + R"("tax_amount_b":0.18,"taxable_amount_a":"9"}})");
        QVERIFY(s.ok);
        QCOMPARE(s.receiptNumber, 57);
        QCOMPARE(s.invoiceNumber, 1203);
        QCOMPARE(s.serialNumber, QStringLiteral("KRACU0100000001"));
        // The array index follows the letter in the field name, _a at 0 and _b at 1. As a double,
        // 1.15 x 100 is 114.99999999999999, so cutting would lose a cent.
        QCOMPARE(s.taxSummary[1].taxable, 115); // 1.15 x 100 rounded, not cut
        QCOMPARE(s.taxSummary[1].tax, 18);
        QCOMPARE(s.taxSummary[1].rate, 16.0);
        QCOMPARE(s.taxSummary[0].taxable, 0); // a text is not a number
        QCOMPARE(s.status, SaleStatus::Completed);

        // Only the id is required. An object, the text "12a" and a number where a text belongs
        // fall back to 0 or empty without spoiling the sale, and "12a" is not read as 12.
        const Sale odd = parseSale(R"({"id":"s","receipt_number":{"n":1},"invoice_number":"12a","serial_number":7})");
        QVERIFY(odd.ok);
        QCOMPARE(odd.receiptNumber, 0);
        QCOMPARE(odd.invoiceNumber, 0);
        QVERIFY(odd.serialNumber.isEmpty());
        for (const TaxBucket& b : odd.taxSummary)
            QCOMPARE(b.taxable, 0);
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included at the end for the
// slots to link.
QUORVANE_TEST_MAIN(TestDigitaxPayload)
#include "tst_digitaxpayload.moc"
