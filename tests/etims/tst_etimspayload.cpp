/*
 * Checks how a sale is turned into the lines, codes and JSON that go to KRA's device, and how the
 * device's replies are read back. The helpers line() and sale() build the inputs, and most tests
 * take them from a data table whose columns the slot of the same name fetches. The central rule is
 * in the allocation cases: the net and tax stored per rate are fixed, and allocateLines() spreads
 * them over the lines without losing a cent. The buildSaleJson() tests rest on that result,
 * compare it with golden files and pin which error comes first. The tests share no state.
 */
#include "etims/etimspayload.h"
#include "support/goldenfile.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Etims;

namespace {

// Prices are in cents and rates in basis points, so 100000 means 1000.00 and 1600 means 16%. The
// kind only matters at rate 0, where it picks the tax letter; a 16% line gets B whatever its kind.
Line line(const QString& name, qint64 qty, Money price, int rateBp, ZeroKind kind = ZeroKind::ZeroRated)
{
    Line l;
    // The code is made from the length of the name, so "Rice" and "Soap" both become P4. Lines can
    // share a code, and no test may use it to tell them apart.
    l.itemCode = QStringLiteral("P%1").arg(name.size());
    l.classCode = QStringLiteral("99010000");
    l.name = name;
    l.quantity = qty;
    l.unitPrice = price;
    l.taxRateBp = rateBp;
    l.zeroKind = kind;
    return l;
}

// Each total is rate, net, tax. Nothing here derives the totals from the lines, which lets a case
// store totals that disagree with its prices.
SaleInput sale(QList<Line> lines, QList<RateTotal> totals, bool inclusive = true)
{
    SaleInput s;
    s.invoiceNumber = QStringLiteral("QP-1");
    // A fixed moment, because the payloads are compared with golden files and a current date would
    // make them differ from run to run.
    s.saleDate = QDateTime(QDate(2026, 3, 14), QTime(12, 30, 5));
    s.lines = std::move(lines);
    s.rateTotals = std::move(totals);
    s.pricesIncludeTax = inclusive;
    return s;
}

using Amounts = QList<QList<qint64>>; // per line: gross, discount, amount, tax

} // namespace

// Test columns carry their values in a QVariant, so both types need a metatype. The macro
// specialises a Qt template and has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Etims::SaleInput)
Q_DECLARE_METATYPE(Amounts)

class TestEtimsPayload : public QObject
{
    Q_OBJECT

private slots:
    // Each rate is split by itself, in proportion to the line gross, and leftover cents go to the
    // largest remainders. In the case with several rates, 16% stores 2585 + 413 = 2998 for Bread
    // (1000) and Jam (2000). The shares are 999.33 and 1998.67, cut to 999 and 1998, and the spare
    // cent goes to Jam. The tax of 413 splits over those amounts into 137.62 and 275.38, so this
    // time Bread gets the cent and ends at 138. Maize and Salt have different letters but share
    // the single total of rate 0.
    void allocation_data()
    {
        QTest::addColumn<SaleInput>("input");
        QTest::addColumn<Amounts>("expected");
        QTest::addColumn<QStringList>("letters");

        // 1000.00 at 16 % with a 10 % sale discount: stored 775.86 + 124.14.
        QTest::newRow("one line discounted")
            << sale({line("Rice", 1, 100000, 1600)}, {{1600, 77586, 12414}})
            << Amounts{{100000, 10000, 90000, 12414}} << QStringList{"B"};
        // Three equal lines share 1.00: the first wins the tie.
        QTest::newRow("equal remainders")
            << sale({line("A", 1, 1, 1600), line("B", 1, 1, 1600), line("C", 1, 1, 1600)}, {{1600, 86, 14}})
            << Amounts{{34, 0, 34, 5}, {33, 0, 33, 5}, {33, 0, 33, 4}} << QStringList{"B", "B", "B"};
        // With every price at zero there is no gross to weigh the lines by, so the 5 cents are
        // split evenly and the odd one goes to the first line. Gross is raised to the amount,
        // which keeps the discount at 0.
        QTest::newRow("free items over a stored total")
            << sale({line("Gift", 1, 0, 0), line("Bag", 1, 0, 0)}, {{0, 5, 0}})
            << Amounts{{3, 0, 3, 0}, {2, 0, 2, 0}} << QStringList{"C", "C"};
        // A stored total of zero leaves nothing to spread, so each line keeps its gross and shows
        // all of it as discount.
        QTest::newRow("rate stored as nothing")
            << sale({line("Milk", 2, 5000, 800), line("Tea", 1, 3000, 800)}, {{800, 0, 0}})
            << Amounts{{10000, 10000, 0, 0}, {3000, 3000, 0, 0}} << QStringList{"E", "E"};
        // When prices exclude tax, the gross is made by adding it: 3 x 3333 = 9999, times 1.16 is
        // 11598.84, rounded to 11599. That equals the stored 9999 + 1600, so no discount appears.
        QTest::newRow("prices without tax round half a cent up")
            << sale({line("Soap", 3, 3333, 1600)}, {{1600, 9999, 1600}}, false)
            << Amounts{{11599, 0, 11599, 1600}} << QStringList{"B"};
        // The rate is 0 as for exempt goods, and only the NonVat kind turns the letter into D.
        QTest::newRow("tax switched off")
            << sale({line("Pen", 2, 2500, 0, ZeroKind::NonVat), line("Ink", 1, 1000, 0, ZeroKind::NonVat)},
                    {{0, 6000, 0}})
            << Amounts{{5000, 0, 5000, 0}, {1000, 0, 1000, 0}} << QStringList{"D", "D"};
        // Two rates and exempt/zero lines; an uneven discount of 3.33 spread.
        QTest::newRow("several rates, uneven discount")
            << sale({line("Bread", 1, 1000, 1600), line("Maize", 1, 2000, 0, ZeroKind::Exempt),
                     line("Jam", 2, 1000, 1600), line("Salt", 1, 1001, 0, ZeroKind::ZeroRated),
                     line("Oil", 1, 700, 800)},
                    {{1600, 2586 - 1, 413}, {800, 601, 48}, {0, 2668, 0}})
            << Amounts{{1000, 1, 999, 138}, {2000, 222, 1778, 0}, {2000, 1, 1999, 275}, {1001, 111, 890, 0},
                       {700, 51, 649, 48}}
            << QStringList{"B", "A", "B", "C", "E"};
        // The stored 1000 + 160 is more than the 1000 the line is priced at. The gross is lifted
        // to 1160, since a discount of -160 would break the rule that discounts are never
        // negative.
        QTest::newRow("stored total above the lines")
            << sale({line("Cake", 1, 1000, 1600)}, {{1600, 1000, 160}})
            << Amounts{{1160, 0, 1160, 160}} << QStringList{"B"};
        // The shares of the single cent are 0.5, 0.3 and 0.2, so all are cut to 0 and the largest
        // remainder takes it. The other two lines become pure discount.
        QTest::newRow("one cent over three lines")
            << sale({line("A", 1, 500, 1600), line("B", 1, 300, 1600), line("C", 1, 200, 1600)}, {{1600, 1, 0}})
            << Amounts{{500, 499, 1, 0}, {300, 300, 0, 0}, {200, 200, 0, 0}} << QStringList{"B", "B", "B"};
        // The entries of one rate replace each other and are not added up. Only 862 + 138 = 1000
        // counts, which matches the price and leaves no discount.
        QTest::newRow("later duplicate rate entry wins")
            << sale({line("Tea", 1, 1000, 1600)}, {{1600, 1, 1}, {1600, 862, 138}})
            << Amounts{{1000, 0, 1000, 138}} << QStringList{"B"};
    }

    // Compares each line with its table row, then tests rules that hold for every row: the totals
    // are the sums of the lines, and the lines of a rate add up to its stored split.
    void allocation()
    {
        QFETCH(SaleInput, input);
        QFETCH(Amounts, expected);
        QFETCH(QStringList, letters);
        const BuildResult r = allocateLines(input);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.lines.size(), expected.size());
        Money amount = 0;
        Money tax = 0;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const LineAmounts& a = r.lines[i];
            // The extra parentheses keep the commas of the braced list from being read as separate
            // macro arguments.
            QCOMPARE((QList<qint64>{a.gross, a.discount, a.amount, a.tax}), expected[i]);
            QCOMPARE(a.taxType, letters[i]);
            QVERIFY(a.discount >= 0);
            amount += a.amount;
            tax += a.tax;
        }
        QCOMPARE(r.totalAmount, amount);
        QCOMPARE(r.totalTax, tax);
        // Per rate the lines add up to the stored split exactly.
        QMap<int, RateTotal> stored;
        // Later entries overwrite earlier ones here as well, so the check below follows the same
        // rule for duplicates as the allocation.
        for (const RateTotal& t : input.rateTotals)
            stored[t.rateBp] = t;
        QMap<int, QPair<Money, Money>> sums;
        for (qsizetype i = 0; i < input.lines.size(); ++i) {
            sums[input.lines[i].taxRateBp].first += r.lines[i].amount;
            sums[input.lines[i].taxRateBp].second += r.lines[i].tax;
        }
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            // The amounts include tax, so they are held against net plus tax. The loop runs over
            // the rates the lines use.
            QCOMPARE(it.value().first, stored[it.key()].net + stored[it.key()].tax);
            QCOMPARE(it.value().second, stored[it.key()].tax);
        }
    }

    // Each row breaks one thing and keeps the rest valid, so that the expected message can have
    // only one cause. The 12.5% row, for example, does store a total for 1250, which rules out the
    // message about uncovered rates.
    void allocationFailures_data()
    {
        QTest::addColumn<SaleInput>("input");
        QTest::addColumn<QString>("error");
        QTest::newRow("no items") << sale({}, {{1600, 1, 1}}) << "The sale has no items.";
        QTest::newRow("12.5 %") << sale({line("Beer", 1, 100, 1250)}, {{1250, 1, 1}})
                               << "'Beer' is taxed at 12.5%, which KRA has no tax class for (only 16%, 8% and 0% exist).";
        Line unregistered = line("Nails", 1, 100, 1600);
        // Clearing the class code alone is enough for the refusal; the item code is still P5.
        unregistered.classCode.clear();
        QTest::newRow("no class code") << sale({unregistered}, {{1600, 1, 1}})
                                       << "'Nails' is not registered with KRA yet (item code and classification are missing).";
        QTest::newRow("zero quantity") << sale({line("Eggs", 0, 100, 1600)}, {{1600, 1, 1}})
                                       << "'Eggs' has a zero or negative quantity.";
        // Every line is checked in turn: the first line's fault is reported.
        QTest::newRow("first fault wins")
            << sale({line("Eggs", -1, 100, 1600), line("Beer", 1, 100, 1250)}, {{1600, 1, 1}})
            << "'Eggs' has a zero or negative quantity.";
        QTest::newRow("uncovered rate") << sale({line("Oil", 1, 100, 800)}, {{1600, 86, 14}})
                                        << "The sale's tax totals do not cover the 8% rate used by 'Oil'.";
        // The price fits into 64 bits, but four times half the maximum does not. The product has
        // to be caught and reported, because signed overflow is undefined in C++.
        QTest::newRow("overflow") << sale({line("Gold", 4, std::numeric_limits<qint64>::max() / 2, 1600)},
                                          {{1600, 1, 1}})
                                  << "An amount is too large to send.";
    }

    void allocationFailures()
    {
        QFETCH(SaleInput, input);
        QFETCH(QString, error);
        const BuildResult r = allocateLines(input);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
    }

    void taxTypes()
    {
        QCOMPARE(taxType(1600, ZeroKind::NonVat), QStringLiteral("B"));
        QCOMPARE(taxType(800, ZeroKind::Exempt), QStringLiteral("E"));
        QCOMPARE(taxType(0, ZeroKind::ZeroRated), QStringLiteral("C"));
        QCOMPARE(taxType(0, ZeroKind::Exempt), QStringLiteral("A"));
        QCOMPARE(taxType(0, ZeroKind::NonVat), QStringLiteral("D"));
        // A rate without a tax class gives an empty letter, which is how a caller can tell it from
        // a valid one.
        QVERIFY(taxType(1400, ZeroKind::ZeroRated).isEmpty());
        QCOMPARE(taxRatePercent(QStringLiteral("B")), 16.0);
        QCOMPARE(taxRatePercent(QStringLiteral("E")), 8.0);
        // Letters are matched by exact case, and one that is not known counts as 0%.
        QCOMPARE(taxRatePercent(QStringLiteral("b")), 0.0);
        QCOMPARE(taxRatePercent(QStringLiteral("A")), 0.0);
    }

    // Names are matched without regard to case or outer blanks. Anything not recognised falls back
    // to 07, and so does an empty name.
    void paymentCodes_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");
        QTest::newRow("cash padded") << "  Cash " << "01";
        QTest::newRow("card") << "CARD" << "05";
        QTest::newRow("credit card") << "Credit Card" << "05";
        QTest::newRow("bank check") << "Bank Check" << "04";
        QTest::newRow("cheque") << "cheque" << "04";
        QTest::newRow("airtel") << "Airtel Money" << "06";
        QTest::newRow("paybill") << "M-PESA Paybill" << "06";
        QTest::newRow("pochi") << "Pochi la Biashara" << "06";
        QTest::newRow("voucher") << "Voucher" << "07";
        QTest::newRow("empty") << "" << "07";
    }

    void paymentCodes()
    {
        QFETCH(QString, method);
        QFETCH(QString, code);
        QCOMPARE(paymentCode(method), code);
    }

    // The code of the largest part stands for the whole payment, and the part listed first wins a
    // tie. An empty list gives 01, unlike an empty method name, which gives 07.
    void splitPaymentCodes()
    {
        QCOMPARE(paymentCodeForSplit({}), QStringLiteral("01"));
        QCOMPARE(paymentCodeForSplit({{"Cash", 50000}, {"M-Pesa", 50000}}), QStringLiteral("01"));
        QCOMPARE(paymentCodeForSplit({{"M-Pesa", 50000}, {"Cash", 50000}}), QStringLiteral("06"));
        QCOMPARE(paymentCodeForSplit({{"Cash", 10000}, {"Card", 90000}}), QStringLiteral("05"));
    }

    void devicePayloads_data()
    {
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("golden");
        QTest::newRow("sale") << false << "kra_sale.json";
        QTest::newRow("credit note") << true << "kra_credit_note.json";
    }

    void devicePayloads()
    {
        QFETCH(bool, credit);
        QFETCH(QString, golden);
        // Soap is 3 x 3334 = 10002 against a stored 8622 + 1378 = 10000, so the golden files also
        // cover a line with a discount of 2 cents.
        SaleInput s = sale({line("Soap bar", 3, 3334, 1600), line("Maize flour 2kg", 1, 20000, 0, ZeroKind::Exempt)},
                           {{1600, 8622, 1378}, {0, 20000, 0}});
        s.shopPin = QStringLiteral("P051234567X");
        s.invoiceSeq = 57;
        // Set for both rows, so only the credit note flag differs between the two golden files.
        s.originalInvoiceSeq = 41;
        s.isCreditNote = credit;
        s.customerTin = QStringLiteral("A012345678Z");
        s.customerName = QStringLiteral("  Wanjiru Stores  ");
        s.registrantId = QStringLiteral("admin");
        s.registrantName = QStringLiteral("Admin");
        s.tradeName = QStringLiteral("A very long trade name for the till");
        s.lines[0].barcode = QStringLiteral("6001234567890");
        const BuildResult r = buildSaleJson(s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(matchesGolden(QJsonDocument(r.json).toJson(QJsonDocument::Indented), golden));
        // The device wants the truncated unit price; gross 100.02 / 3.
        QCOMPARE(r.json.value("itemList").toArray().at(0).toObject().value("prc").toDouble(), 33.34);
    }

    // A PIN of blanks counts as not set. The sale has no lines in either call, which proves that
    // the PIN is checked before the items.
    void devicePayloadNeedsPin()
    {
        SaleInput s = sale({}, {});
        s.shopPin = QStringLiteral("   ");
        QCOMPARE(buildSaleJson(s).error, QStringLiteral("The shop's KRA PIN is not set."));
        s.shopPin = QStringLiteral("P1");
        QCOMPARE(buildSaleJson(s).error, QStringLiteral("The sale has no items."));
    }

    void deviceUnitPriceTruncates()
    {
        // Gross 100.00 over three units: the device gets 33.33, cut not rounded.
        SaleInput s = sale({line("Soap", 3, 3333, 1600)}, {{1600, 8621, 1379}});
        // The lines come to 9999 but the stored total is 10000, so the gross is raised first. The
        // device price is then 10000 / 3, cut to 3333 cents.
        s.shopPin = QStringLiteral("P1");
        const BuildResult r = buildSaleJson(s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.lines[0].gross, 10000);
        QCOMPARE(r.json.value("itemList").toArray().at(0).toObject().value("prc").toDouble(), 33.33);
    }

    void itemCodesAndStamps()
    {
        Item item;
        item.originCountry = QStringLiteral("KE");
        item.packagingUnit = QStringLiteral("NT");
        item.quantityUnit = QStringLiteral("U");
        // The code joins country, a digit for the type (2 here, 3 for a service), packaging, unit
        // and the number padded to seven digits. A longer number is kept whole, as the nine digits
        // below show.
        QCOMPARE(makeItemCode(item, 42), QStringLiteral("KE2NTU0000042"));
        item.isService = true;
        QCOMPARE(makeItemCode(item, 123456789), QStringLiteral("KE3NTU123456789"));
        const QDateTime t(QDate(2026, 1, 2), QTime(21, 4, 5));
        QCOMPARE(timestamp(t), QStringLiteral("20260102210405"));
        QCOMPARE(dateOnly(t), QStringLiteral("20260102"));
        item.name = QStringLiteral("  Consulting  ");
        item.barcode = QString();
        item.defaultPrice = 250;
        const QJsonObject json = buildItemJson("P1", "00", item, "admin", "Admin");
        QCOMPARE(json.value("itemNm").toString(), QStringLiteral("Consulting"));
        // A missing key would read as undefined and not as null, so this also proves that the
        // field is sent.
        QVERIFY(json.value("bcd").isNull());
        QCOMPARE(json.value("dftPrc").toDouble(), 2.5);
        QCOMPARE(json.value("itemTyCd").toString(), QStringLiteral("3"));
        // The default of -1 tells a missing price apart from one sent as 0.
        QCOMPARE(json.value("grpPrcL5").toInt(-1), 0);
    }

    // Replies that cannot be read or have no code are given 894, the same code as a busy device,
    // so they are tried again. A duplicate is neither ok nor retryable.
    void deviceReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("retryable");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok without data") << QByteArray(R"({"resultCd":"000","resultMsg":"It is succeeded"})") << true
                                         << "000" << false << false << "It is succeeded";
        QTest::newRow("retryable") << QByteArray(R"({"resultCd":"894","resultMsg":"busy"})") << false << "894"
                                   << true << false << "busy";
        QTest::newRow("duplicate") << QByteArray(R"({"resultCd":"994"})") << false << "994" << false << true << "";
        QTest::newRow("plain text") << QByteArray("Bad gateway") << false << "894" << true << false
                                    << "KRA's reply could not be read.";
        QTest::newRow("no code") << QByteArray(R"({"resultMsg":"x"})") << false << "894" << true << false
                                 << "KRA's reply had no result code.";
    }

    void deviceReplies()
    {
        QFETCH(QByteArray, body);
        const Response r = parseResponse(body);
        QTEST(r.ok, "ok");
        QTEST(r.resultCode, "code");
        QTEST(r.retryable, "retryable");
        QTEST(r.duplicate, "duplicate");
        QTEST(r.resultMessage, "message");
        // None of these bodies has a data object, so the receipt fields have to stay at zero and
        // empty.
        QCOMPARE(r.receiptNumber, 0);
        QVERIFY(r.internalData.isEmpty());
    }

    void deviceReplyData()
    {
        // One receipt number arrives as text and the other as a number; both must end up as
        // integers.
        const Response r = parseResponse(
            R"({"resultCd":"000","data":{"rcptNo":"57","totRcptNo":99,"intrlData":"ID","rcptSign":"SIG","sdcId":"KRACU1","mrcNo":"M1","VSCURcptPbctDate":"20260314"}})");
        QVERIFY(r.ok);
        QCOMPARE(r.receiptNumber, 57);
        QCOMPARE(r.totalReceiptNumber, 99);
        QCOMPARE(r.receiptSignature, QStringLiteral("SIG"));
        QCOMPARE(r.receiptDate, QStringLiteral("20260314"));
        QCOMPARE(r.sdcId, QStringLiteral("KRACU1"));
    }
};

QUORVANE_TEST_MAIN(TestEtimsPayload)
#include "tst_etimspayload.moc"
