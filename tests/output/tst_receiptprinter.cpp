#include "access/moneyformat.h"
#include "bytesink.h"
#include "support/goldenfile.h"
#include "output/receiptoutput.h"
#include "output/receiptprinter.h"
#include "support/smalldisk.h"
#include "support/testenv.h"
#include "zbardecode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

CartItem item(const QString& name, Money price, int qty, int rateBp)
{
    CartItem i;
    i.productId = qHash(name) % 1000;
    i.productName = name;
    i.price = price;
    i.quantity = qty;
    i.taxRateBp = rateBp;
    return i;
}

// A fixed sale: four lines, a discount with its reason, cash tendered.
Receipt fixedSale(bool twoRates)
{
    Receipt r;
    r.saleId = 1042;
    r.dateTime = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    r.items = {item(QStringLiteral("Maziwa Fresh 500ml"), 6500, 2, -1),
               item(QStringLiteral("Unga wa Ngano Premium Baking Flour 2kg"), 21000, 1, 1600),
               item(QStringLiteral("Crème brûlée & <tart>"), 35050, 3, twoRates ? 0 : -1),
               item(QStringLiteral("Sukari"), 18000, 12, 1600)};
    r.subtotal = 6500 * 2 + 21000 + 35050 * 3 + 18000 * 12;
    r.discount = 5000;
    r.discountReason = QStringLiteral("Loyal customer");
    if (twoRates) {
        r.taxes = {{1600, 215000, 34400}, {0, 105150, 0}};
        r.taxTotal = 34400;
    } else {
        r.taxes = {{1600, 304440, 48710}};
        r.taxTotal = 48710;
    }
    r.defaultRateBp = 1600;
    r.total = r.subtotal - r.discount;
    r.paymentMethod = QStringLiteral("Cash + M-Pesa");
    r.paymentReference = QStringLiteral("QK7H2X9ZPL");
    r.amountPaid = 400000;
    r.changeDue = 400000 - r.total;
    r.customerName = QStringLiteral("Wanjiku Kamau");
    r.cashierName = QStringLiteral("Otieno");
    return r;
}

// A sale whose amounts reach 1,234,567.89, with a line break in a product's
// and in the customer's name.
Receipt bigSale(bool twoRates)
{
    Receipt r;
    r.saleId = 2077;
    r.dateTime = QDateTime(QDate(2026, 3, 14), QTime(18, 30, 5));
    r.items = {item(QStringLiteral("Mchele Pishori\nLong Grain 25kg"), 110000000, 1, 1600),
               item(QStringLiteral("Sukari"), 1000000, 12, 1600),
               item(QStringLiteral("Maziwa"), 6500, 2, twoRates ? 0 : -1),
               item(QStringLiteral("Ketepa Tea Bags Catering Pack 500"), 1443789, 1, -1)};
    r.subtotal = 123456789;
    r.discount = 56789;
    r.discountReason = QStringLiteral("Bulk order");
    if (twoRates) {
        r.taxes = {{1600, 123387000, 17018897}, {0, 13000, 0}};
        r.taxTotal = 17018897;
    } else {
        r.taxes = {{1600, 123400000, 17020690}};
        r.taxTotal = 17020690;
    }
    r.defaultRateBp = 1600;
    r.total = r.subtotal - r.discount;
    r.paymentMethod = QStringLiteral("Cash");
    r.amountPaid = 130000000;
    r.changeDue = r.amountPaid - r.total;
    r.customerName = QStringLiteral("Wanjiku\nKamau");
    r.cashierName = QStringLiteral("Otieno");
    return r;
}

// The printable text of a stream without QR code: what lies between the
// reset and code page commands and the closing feed and cut.
QList<QByteArray> printedLines(const QByteArray& stream)
{
    const QByteArray head = QByteArray::fromHex("1b401b7413");
    const QByteArray tail = QByteArray::fromHex("0a0a0a1d564200");
    if (!stream.startsWith(head) || !stream.endsWith(tail))
        return {};
    return stream.mid(head.size(), stream.size() - head.size() - tail.size()).split('\n');
}

// The fixed sale with part of the bill on store credit and points:
// 3,000.00 handed over - 1.20 change + 300.00 credit + 202.70 = 3,501.50.
Receipt creditAndPointsSale()
{
    Receipt r = fixedSale(false);
    r.paymentMethod = QStringLiteral("Cash");
    r.paymentReference.clear();
    r.storeCreditUsed = 30000;
    r.loyaltyPointsRedeemed = 2027;
    r.loyaltyPointsValue = 20270;
    r.amountPaid = 300000;
    r.changeDue = 120;
    return r;
}

TaxInvoiceInfo invoice()
{
    return {{QStringLiteral("KRA eTIMS Invoice"), QStringLiteral("CU No: KRACU0100000001"),
             QStringLiteral("Invoice No: 0100000001/42")},
            QStringLiteral("https://etims.kra.go.ke/common/link/etims/receipt/indexEtimsReceiptData?Data=P0000000001042")};
}

QString firstItemLine(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype rule = lines.indexOf(QRegularExpression(QStringLiteral("^-+$")));
    return rule >= 0 && rule + 1 < lines.size() ? lines.at(rule + 1) : QString();
}

QString receiptsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/QuorvanePOS/Receipts");
}

void saveConfig(int mode, int link, quint16 port, bool alsoPdf, bool drawer = false, int columns = 42)
{
    PrinterConfig c;
    c.mode = mode;
    c.link = link;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.alsoPdf = alsoPdf;
    c.openDrawer = drawer;
    c.columns = columns;
    c.save();
}

// A 32-column thermal printer on the network, not saved to the store.
PrinterConfig thermalOverNetwork(const QString& host, quint16 port)
{
    PrinterConfig c;
    c.mode = 1;
    c.link = 2;
    c.host = host;
    c.port = port;
    c.columns = 32;
    return c;
}

// Makes the receipts folder impossible to create.
void blockReceiptsFolder()
{
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/QuorvanePOS");
    QDir(parent).removeRecursively();
    QFile blocker(parent);
    blocker.open(QIODevice::WriteOnly);
}

void unblockReceiptsFolder()
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/QuorvanePOS"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PDF's text laid out as on the page, through pdftotext.
QString pdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QFile::Permissions modeOf(const QString& path)
{
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class TestReceiptPrinter : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReceiptPrinter> printer_;

    // Lays out at a given width the way printReceipt does (it takes the
    // width from the saved configuration).
    QString textAt(const Receipt& r, int columns)
    {
        saveConfig(1, 3, 0, false, false, columns); // no such link: nothing goes out
        printer_->printReceipt(r);
        return printer_->generateReceiptText(r);
    }

private slots:
    void init()
    {
        TestEnv::clearSettings();
        unblockReceiptsFolder();
        QDir(receiptsFolder()).removeRecursively();
        moneyFormatStore() = MoneyFormat{2, QLatin1Char('.'), QLatin1Char(','), false};
        currencySymbolStore() = QStringLiteral("KSh");
        printer_ = std::make_unique<ReceiptPrinter>();
        printer_->setCompanyInfo(QStringLiteral("Duka Bora Supermarket"), QStringLiteral("Moi Avenue 12, Nairobi"),
                                 QStringLiteral("+254 700 000 111"), QStringLiteral("P051234567X"));
        printer_->setReceiptFooter(QStringLiteral("Asante sana!\nKaribu tena"));
        printer_->taxLabel = QStringLiteral("VAT");
    }

    void textLayoutMatchesGolden_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("twoRates");
        QTest::addColumn<bool>("withInvoice");
        QTest::addColumn<QString>("golden");
        QTest::newRow("42 one rate") << 42 << false << false << "receipt_42_one_rate.txt";
        QTest::newRow("42 two rates, invoice") << 42 << true << true << "receipt_42_two_rates.txt";
        QTest::newRow("24 one rate") << 24 << false << false << "receipt_24_one_rate.txt";
        QTest::newRow("32 two rates") << 32 << true << false << "receipt_32_two_rates.txt";
        QTest::newRow("64 two rates, invoice") << 64 << true << true << "receipt_64_two_rates.txt";
    }

    void textLayoutMatchesGolden()
    {
        QFETCH(int, columns);
        QFETCH(bool, twoRates);
        QFETCH(bool, withInvoice);
        QFETCH(QString, golden);
        if (withInvoice)
            printer_->taxInvoiceProvider = [](int) { return invoice(); };
        QVERIFY(matchesGolden(textAt(fixedSale(twoRates), columns).toUtf8(), golden));
    }

    void columnHeadsFillTheWidth()
    {
        const QString text = textAt(fixedSale(false), 42);
        QVERIFY(text.contains(QStringLiteral("\nItem                    Qty   Total       \n")));
        QVERIFY(!text.contains(QLatin1Char('\r')));
    }

    void namesAreCutOnCharacterBoundaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("twoRates");
        QTest::addColumn<QString>("printed");
        QTest::newRow("30 chars, one rate") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234") << false
                                            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTU...");
        QTest::newRow("exactly 24") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX") << false
                                    << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX2     ");
        QTest::newRow("two rates cut at 22") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << true
                                             << QStringLiteral("ABCDEFGHIJKLMNOPQRS...2     ");
        // The 21st character is outside the BMP (two UTF-16 units).
        QTest::newRow("surrogate pair at the cut")
            << QStringLiteral("Chai ya Tangawizi ya\U0001F375 moto sana") << false
            << QStringLiteral("Chai ya Tangawizi ya\U0001F375...2     ");
        // The 21st character is a letter with a combining accent.
        QTest::newRow("combining accent at the cut")
            << QStringLiteral("Cafe au lait grande e\u0301tude") << false
            << QStringLiteral("Cafe au lait grande e\u0301...2     ");
        // 24 characters in 27 UTF-16 units fit the column whole.
        QTest::newRow("accents counted as one")
            << QStringLiteral("Cre\u0300me bru\u0302le\u0301e aux fraises") << false
            << QStringLiteral("Cre\u0300me bru\u0302le\u0301e aux fraises2     ");
    }

    void namesAreCutOnCharacterBoundaries()
    {
        QFETCH(QString, name);
        QFETCH(bool, twoRates);
        QFETCH(QString, printed);
        Receipt r = fixedSale(twoRates);
        r.items = {item(name, 100, 2, 1600)};
        QVERIFY2(firstItemLine(textAt(r, 42)).startsWith(printed), qPrintable(firstItemLine(textAt(r, 42))));
    }

    void rateLetters_data()
    {
        QTest::addColumn<int>("rateBp");
        QTest::addColumn<QString>("ending");
        QTest::newRow("shop rate takes the default's letter") << -1 << " A";
        QTest::newRow("second rate") << 0 << " B";
        QTest::newRow("rate not on the receipt") << 800 << " ";
    }

    void rateLetters()
    {
        QFETCH(int, rateBp);
        QFETCH(QString, ending);
        Receipt r = fixedSale(true);
        r.items = {item(QStringLiteral("Tea"), 100, 1, rateBp)};
        const QString line = firstItemLine(textAt(r, 42));
        QVERIFY2(line.endsWith(ending) && line.size() == 40 + ending.size(), qPrintable(line));
    }

    void rateTexts_data()
    {
        QTest::addColumn<int>("rateBp");
        QTest::addColumn<QString>("label");
        QTest::newRow("whole") << 1600 << "A = VAT 16%:";
        QTest::newRow("zero") << 0 << "A = VAT 0%:";
        QTest::newRow("one decimal") << 1650 << "A = VAT 16.5%:";
        QTest::newRow("two decimals") << 1625 << "A = VAT 16.25%:";
        QTest::newRow("small") << 805 << "A = VAT 8.05%:";
    }

    void rateTexts()
    {
        QFETCH(int, rateBp);
        QFETCH(QString, label);
        Receipt r = fixedSale(true);
        r.taxes[0].rateBp = rateBp;
        QVERIFY(textAt(r, 42).contains(QLatin1Char('\n') + label));
    }

    void taxIdLabelFollowsTheExactLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("line");
        QTest::newRow("VAT") << "VAT" << "VAT No: P051234567X";
        QTest::newRow("vat") << "vat" << "TAX ID: P051234567X";
        QTest::newRow("Tax") << "Tax" << "TAX ID: P051234567X";
    }

    void taxIdLabelFollowsTheExactLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, line);
        printer_->taxLabel = label;
        QVERIFY(textAt(fixedSale(false), 42).contains(line));
        QVERIFY(printer_->generateReceiptHTML(fixedSale(false)).contains(line));
    }

    void optionalLinesAreLeftOut()
    {
        Receipt r = fixedSale(false);
        r.customerName.clear();
        r.cashierName.clear();
        r.paymentReference.clear();
        r.discount = 0; // a reason without a discount is hidden too
        r.changeDue = 0;
        printer_->taxInvoiceProvider = [](int) { return TaxInvoiceInfo{{}, QStringLiteral("https://x.test")}; };
        const QString text = textAt(r, 42);
        for (const char* gone : {"Customer:", "Cashier:", "Ref:", "Discount:", "Loyal customer", "Change:", "x.test"})
            QVERIFY2(!text.contains(QLatin1String(gone)), gone);
        // An invoice with no lines adds nothing, not even its rule.
        QVERIFY(text.contains(QStringLiteral("Paid:                         KSh 4,000.00\n\n=====")));
    }

    void headerAndFooterEdges()
    {
        printer_->setCompanyInfo(QStringLiteral("A company name far longer than the roll is wide"), QString(),
                                 QString(), QString());
        printer_->setReceiptFooter(QStringLiteral("Top\n\nBottom"));
        const QString text = textAt(fixedSale(false), 24);
        // A name wider than the roll is wrapped at its spaces, each piece centred.
        QVERIFY(text.startsWith(QStringLiteral("   A company name far\n"
                                               "longer than the roll is\n"
                                               "          wide\n"
                                               "            \n" // empty address: W/2 spaces
                                               "         Tel: \n"
                                               "========================\n")));
        QVERIFY(text.endsWith(QStringLiteral("          Top\n            \n         Bottom\n")));
    }

    void htmlLayoutMatchesGolden_data()
    {
        QTest::addColumn<bool>("twoRates");
        QTest::addColumn<QString>("golden");
        QTest::newRow("one rate, no invoice") << false << "receipt_one_rate.html";
        QTest::newRow("two rates, invoice") << true << "receipt_two_rates.html";
    }

    void htmlLayoutMatchesGolden()
    {
        QFETCH(bool, twoRates);
        QFETCH(QString, golden);
        if (twoRates)
            printer_->taxInvoiceProvider = [](int) { return invoice(); };
        QVERIFY(matchesGolden(printer_->generateReceiptHTML(fixedSale(twoRates)).toUtf8(), golden));
    }

    void htmlEscapesNamesAndTexts()
    {
        currencySymbolStore() = QStringLiteral("<i>$");
        printer_->setCompanyInfo(QStringLiteral("Tom & Jerry's <Shop>"), QStringLiteral("\"Main\" St"), QString(), QString());
        printer_->taxLabel = QStringLiteral("T&T");
        Receipt r = fixedSale(false);
        r.customerName = QStringLiteral("<script>alert(1)</script>");
        r.paymentMethod = QStringLiteral("Cash & <Card>");
        const QString html = printer_->generateReceiptHTML(r);
        QVERIFY(html.contains(QStringLiteral("Tom &amp; Jerry's &lt;Shop&gt;")));
        QVERIFY(html.contains(QStringLiteral("&quot;Main&quot; St")));
        QVERIFY(html.contains(QStringLiteral("Crème brûlée &amp; &lt;tart&gt;")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
        QVERIFY(html.contains(QStringLiteral("Cash &amp; &lt;Card&gt;")));
        QVERIFY(html.contains(QStringLiteral("<tr><td>T&amp;T</td>")));
        QVERIFY(html.contains(QStringLiteral("&lt;i&gt;$ 130.00")));
        QVERIFY(!html.contains(QStringLiteral("<script>")) && !html.contains(QStringLiteral("<i>")));
    }

    void htmlHeaderAndInvoiceEdges()
    {
        printer_->setCompanyInfo(QStringLiteral("Duka"), QString(), QString(), QString());
        printer_->setReceiptFooter(QString());
        QString html = printer_->generateReceiptHTML(fixedSale(false));
        QVERIFY(html.contains(QStringLiteral("<div style=\"text-align:center;\"><div style=\"font-size:15pt; font-weight:bold;\">Duka</div></div>")));
        // No provider: the payment table's separator leads straight to the footer.
        QVERIFY(html.endsWith(QStringLiteral("height:0;\"></div><div style=\"text-align:center;\"><div></div>"
                                             "<div style=\"font-size:7.5pt; color:#666; margin-top:6px;\">Powered by QuorvanePOS</div></div></body></html>")));

        printer_->taxInvoiceProvider = [](int) { return TaxInvoiceInfo{{QStringLiteral("Line one"), QStringLiteral("Line two")}, {}}; };
        html = printer_->generateReceiptHTML(fixedSale(false));
        QVERIFY(html.contains(QStringLiteral("<div style=\"text-align:center; font-size:8pt;\"><div style=\"font-weight:bold;\">Line one</div><div>Line two</div></div>")));
        QVERIFY(!html.contains(QStringLiteral("<img")) && !html.contains(QStringLiteral("Verify")));

        const QString tooLong = QStringLiteral("https://x.test/?a=") + QString(700, u'a') + QStringLiteral("&b=\"1\"");
        printer_->taxInvoiceProvider = [tooLong](int) { return TaxInvoiceInfo{{}, tooLong}; };
        html = printer_->generateReceiptHTML(fixedSale(false));
        QVERIFY(!html.contains(QStringLiteral("<img")));
        QVERIFY(html.contains(QStringLiteral("&amp;b=&quot;1&quot;\">Verify this invoice</a>")));
    }

    void htmlQrPictureDecodesToTheInvoiceAddress()
    {
        printer_->taxInvoiceProvider = [](int) { return invoice(); };
        const QString html = printer_->generateReceiptHTML(fixedSale(false));
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">")).match(html);
        QVERIFY(m.hasMatch());
        QImage picture;
        QVERIFY(picture.loadFromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG"));
        QCOMPARE(decodeWithZbar(picture), invoice().qrUrl.toUtf8());
    }

    void thermalStreamOfFixedSaleMatchesGolden()
    {
        ByteSink printer;
        saveConfig(1, 2, printer.port(), false, true);
        printer_->taxInvoiceProvider = [](int) { return invoice(); };
        QVERIFY2(printer_->printReceipt(fixedSale(true)), qPrintable(printer_->getLastError()));
        QVERIFY(printer_->getLastError().isEmpty());
        const QByteArray bytes = printer.take();
        QVERIFY(bytes.startsWith(QByteArray::fromHex("1b401b74131b700019fa")));
        QVERIFY(bytes.endsWith(QByteArray::fromHex("1b61000a0a0a1d564200")));
        QVERIFY(matchesGolden(bytes, QStringLiteral("receipt_thermal.bin")));
        QVERIFY(!QFile::exists(receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf")));
    }

    // Every printed line fits the roll, amounts whole on one line, names
    // holding a line break on one line.
    void largeAmountsFitThePaper_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("twoRates");
        QTest::addColumn<QString>("golden");
        QTest::newRow("58 mm, one rate") << 32 << false << "receipt_large_32_one_rate.bin";
        QTest::newRow("58 mm, two rates") << 32 << true << "receipt_large_32_two_rates.bin";
        QTest::newRow("80 mm, one rate") << 48 << false << "receipt_large_48_one_rate.bin";
        QTest::newRow("80 mm, two rates") << 48 << true << "receipt_large_48_two_rates.bin";
        QTest::newRow("narrowest, two rates") << 24 << true << "receipt_large_24_two_rates.bin";
    }

    void largeAmountsFitThePaper()
    {
        QFETCH(int, columns);
        QFETCH(bool, twoRates);
        QFETCH(QString, golden);
        printer_->setCompanyInfo(QStringLiteral("Duka Bora Supermarket & Wholesale Centre"),
                                 QStringLiteral("Moi Avenue 12,\nNairobi"), QStringLiteral("+254 700 000 111"),
                                 QStringLiteral("P051234567X"));
        printer_->taxInvoiceProvider = [](int) {
            return TaxInvoiceInfo{{QStringLiteral("KRA eTIMS Invoice"),
                                   QStringLiteral("Invoice No: 0100000001/2077 CU KRACU0100000001")},
                                  {}};
        };
        ByteSink sink;
        saveConfig(1, 2, sink.port(), false, false, columns);
        const Receipt r = bigSale(twoRates);
        QVERIFY2(printer_->printReceipt(r), qPrintable(printer_->getLastError()));
        const QByteArray bytes = sink.take();
        QVERIFY(matchesGolden(bytes, golden));

        const QList<QByteArray> lines = printedLines(bytes);
        QVERIFY(!lines.isEmpty());
        for (const QByteArray& line : lines)
            QVERIFY2(line.size() <= columns, line.constData());
        QStringList amounts = {formatMoney(r.subtotal), formatMoney(r.taxTotal), formatMoney(r.total),
                               formatMoney(r.amountPaid), formatMoney(r.changeDue), formatMoney(r.discount)};
        for (const CartItem& line : r.items)
            amounts << formatMoney(line.price * line.quantity) << formatMoney(line.price);
        for (const QString& amount : amounts) {
            const bool whole = std::any_of(lines.cbegin(), lines.cend(),
                                           [&amount](const QByteArray& l) { return l.contains(amount.toLatin1()); });
            QVERIFY2(whole, qPrintable(amount));
        }
        QCOMPARE(lines.count("Customer: Wanjiku Kamau"), 1);
        const bool nameBroken = std::any_of(lines.cbegin(), lines.cend(),
                                            [](const QByteArray& l) { return l.startsWith("Long Grain"); });
        QVERIFY(!nameBroken);
    }

    // What the customer's credit and points paid stands between TOTAL and
    // Paid on every form of the receipt, so the lines add up.
    void creditAndPointsAddUpToTheTotal()
    {
        const Receipt r = creditAndPointsSale();
        QCOMPARE(r.amountPaid - r.changeDue + r.storeCreditUsed + r.loyaltyPointsValue, r.total);
        const QString text = textAt(r, 42);
        QVERIFY(matchesGolden(text.toUtf8(), QStringLiteral("receipt_42_credit_points.txt")));
        QVERIFY(matchesGolden(printer_->generateReceiptHTML(r).toUtf8(), QStringLiteral("receipt_credit_points.html")));

        ByteSink thermal;
        saveConfig(1, 2, thermal.port(), false);
        QVERIFY2(printer_->printReceipt(r), qPrintable(printer_->getLastError()));
        const QByteArray bytes = thermal.take();
        for (const char* line : {"Store Credit:                 KSh 300.00\n",
                                 "Points (2027 pts):            KSh 202.70\n",
                                 "Paid:                         KSh 3,000.00\n"})
            QVERIFY2(bytes.contains(line), line);
    }

    void cashDrawerOpensOnlyForCash_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("pulse");
        QTest::newRow("Cash") << "Cash" << true << true;
        QTest::newRow("cash + m-pesa") << "cash + m-pesa" << true << true;
        QTest::newRow("CASH") << "CASH" << true << true;
        QTest::newRow("Card") << "Card" << true << false;
        QTest::newRow("Cash, drawer off") << "Cash" << false << false;
    }

    void cashDrawerOpensOnlyForCash()
    {
        QFETCH(QString, method);
        QFETCH(bool, allowed);
        QFETCH(bool, pulse);
        ByteSink printer;
        saveConfig(1, 2, printer.port(), false, allowed);
        Receipt r = fixedSale(false);
        r.paymentMethod = method;
        QVERIFY(printer_->printReceipt(r));
        QCOMPARE(printer.take().contains(QByteArray::fromHex("1b700019fa")), pulse);
    }

    void printerAndPdfFailures_data()
    {
        QTest::addColumn<bool>("printerUp");
        QTest::addColumn<bool>("pdfOk");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("both fail") << false << false << false << "Receipt printer: Can't reach the printer at 127.0.0.1:";
        QTest::newRow("pdf fails") << true << false << true << "Could not create the receipts folder: ";
        QTest::newRow("both good") << true << true << true << "";
        QTest::newRow("printer fails") << false << true << false << "Receipt printer: Can't reach";
    }

    void printerAndPdfFailures()
    {
        QFETCH(bool, printerUp);
        QFETCH(bool, pdfOk);
        ByteSink printer;
        saveConfig(1, 2, printerUp ? printer.port() : ByteSink::closedPort(), true);
        if (!pdfOk)
            blockReceiptsFolder();
        const bool ok = printer_->printReceipt(fixedSale(false));
        QTEST(ok, "result");
        QFETCH(QString, errorStart);
        if (errorStart.isEmpty())
            QVERIFY2(printer_->getLastError().isEmpty(), qPrintable(printer_->getLastError()));
        else
            QVERIFY2(printer_->getLastError().startsWith(errorStart), qPrintable(printer_->getLastError()));
        QCOMPARE(printer_->getLastReceipt().saleId, 1042); // kept even when printing failed
        unblockReceiptsFolder();
    }

    void pdfReceiptReadsBack()
    {
        saveConfig(0, 1, 0, false);
        printer_->taxInvoiceProvider = [](int) { return invoice(); };
        QVERIFY2(printer_->printReceipt(fixedSale(true)), qPrintable(printer_->getLastError()));
        const QString path = receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf");
        QVERIFY(QFile::exists(path));

        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (const QString& expected : {QStringLiteral("Duka Bora Supermarket"), QStringLiteral("Receipt #1042"),
                                        QStringLiteral("Crème brûlée &"), QStringLiteral("<tart> [B]"),
                                        QStringLiteral("TOTAL                      KSh 3,501.50"),
                                        QStringLiteral("[A] VAT 16%"), QStringLiteral("Verify this invoice"),
                                        QStringLiteral("Asante sana!"), QStringLiteral("Powered by QuorvanePOS")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));

        // A reprint writes the same file again.
        QVERIFY(QFile::remove(path));
        QVERIFY(printer_->reprintLastReceipt());
        QVERIFY(QFile::exists(path));
        QCOMPARE(QDir(receiptsFolder()).entryList(QDir::Files).size(), 1);

        // A reprint that cannot write its new copy keeps the earlier one.
        const QByteArray earlier = readAll(path);
        QVERIFY(!earlier.isEmpty());
        QVERIFY(QDir().mkpath(path + QStringLiteral(".partial")));
        QVERIFY(!printer_->reprintLastReceipt());
        QCOMPARE(readAll(path), earlier);
        QVERIFY(QDir().rmdir(path + QStringLiteral(".partial")));
        QVERIFY(printer_->reprintLastReceipt());
        QVERIFY(!QFile::exists(path + QStringLiteral(".partial")));
        QCOMPARE(QDir(receiptsFolder()).entryList(QDir::Files).size(), 1);
    }

    // A reprint onto a full disk is cut short: it fails (so the checkout
    // says the receipt didn't print), the earlier copy keeps its bytes and
    // no temporary is left beside it.
    void fullDiskReprintKeepsTheEarlierCopy()
    {
        saveConfig(0, 1, 0, false);
        printer_->taxInvoiceProvider = [](int) { return invoice(); };
        QVERIFY(QDir().mkpath(receiptsFolder()));
        SmallDisk disk(1024, receiptsFolder());
        if (!disk.ok())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        QVERIFY2(printer_->printReceipt(fixedSale(true)), qPrintable(printer_->getLastError()));
        const QString path = receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf");
        const QByteArray earlier = readAll(path);
        QVERIFY(earlier.size() > 8192 && earlier.trimmed().endsWith("%%EOF"));

        QVERIFY(disk.fill(earlier.size() / 3));
        QVERIFY(!printer_->reprintLastReceipt());
        QVERIFY2(printer_->getLastError().startsWith(QStringLiteral("The receipt PDF could not be saved")),
                 qPrintable(printer_->getLastError()));
        QCOMPARE(readAll(path), earlier);
        QCOMPARE(QDir(receiptsFolder()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

        disk.empty();
        QVERIFY2(printer_->reprintLastReceipt(), qPrintable(printer_->getLastError()));
        QVERIFY(readAll(path).trimmed().endsWith("%%EOF"));
    }

    // On the 80 mm page every amount stays whole on its line, however many
    // digits it has: the amount column is as wide as the largest amount, and
    // each unit price has the line's width below its name.
    void pdfAmountsNeverWrap_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QChar>("group");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("quantity");
        QTest::newRow("two decimals") << 2 << QChar(u',') << "KSh" << 20;
        QTest::newRow("three decimals, large quantity") << 3 << QChar(u'\'') << "CHF" << 1000;
    }

    void pdfAmountsNeverWrap()
    {
        QFETCH(int, decimals);
        QFETCH(QChar, group);
        QFETCH(QString, symbol);
        QFETCH(int, quantity);
        moneyFormatStore() = MoneyFormat{decimals, QLatin1Char('.'), group, false};
        currencySymbolStore() = symbol;
        saveConfig(0, 1, 0, false);
        Receipt r = fixedSale(true);
        r.items = {item(QStringLiteral("Sembe"), 123450, 1, 1600),
                   item(QStringLiteral("Mchele Pishori Long Grain Rice 25kg bag"), 123456750, 1, 1600),
                   item(QStringLiteral("Tea"), 5000, quantity, 0)};
        r.subtotal = 123450 + 123456750 + 5000 * quantity;
        r.discount = 0;
        r.total = r.subtotal;
        r.amountPaid = r.total;
        r.changeDue = 0;
        QVERIFY2(printer_->printReceipt(r), qPrintable(printer_->getLastError()));
        const QString path = receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf");

        const QStringList lines = pdfText(path).split(QLatin1Char('\n'));
        QStringList amounts = {formatMoney(r.total)};
        for (const CartItem& line : r.items)
            amounts << formatMoney(line.price * line.quantity) << QStringLiteral("@ ") + formatMoney(line.price);
        for (const QString& amount : amounts) {
            const bool whole = std::any_of(lines.cbegin(), lines.cend(),
                                           [&amount](const QString& l) { return l.contains(amount); });
            QVERIFY2(whole, qPrintable(amount + QStringLiteral(" is cut across lines:\n") + lines.join(u'\n')));
        }
        QVERIFY(QFile::remove(path));
    }

    // The quantity heading keeps its three letters on one line however wide
    // the amounts beside it grow.
    void pdfQtyHeadingStaysWhole_data()
    {
        QTest::addColumn<qint64>("price");
        QTest::newRow("six digits") << qint64(12345675);
        QTest::newRow("seven digits") << qint64(123456789);
    }

    void pdfQtyHeadingStaysWhole()
    {
        QFETCH(qint64, price);
        saveConfig(0, 1, 0, false);
        Receipt r = fixedSale(false);
        r.items = {item(QStringLiteral("Mchele Pishori Long Grain Rice 25kg bag"), price, 1, -1),
                   item(QStringLiteral("Tea"), 5000, 125, -1)};
        QVERIFY2(printer_->printReceipt(r), qPrintable(printer_->getLastError()));
        const QString text = pdfText(receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf"));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Item +Qty +Amount"))), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral(" 125 +KSh 6,250.00"))), qPrintable(text));
    }

    // A receipt names its customer: the file is its owner's only, in an
    // owner-only folder; a folder set stricter by its user stays so.
    void pdfIsOwnerOnly_data()
    {
        QTest::addColumn<int>("existing"); // octal mode of an existing folder, -1 for none
        QTest::addColumn<int>("expected");
        QTest::newRow("new folder") << -1 << 0700;
        QTest::newRow("open to all") << 0777 << 0700;
        QTest::newRow("readable by others") << 0755 << 0700;
        QTest::newRow("group only") << 0750 << 0700;
        QTest::newRow("owner only") << 0700 << 0700;
        QTest::newRow("read-only for its owner") << 0500 << 0500;
    }

    void pdfIsOwnerOnly()
    {
        QFETCH(int, existing);
        QFETCH(int, expected);
        const auto toPermissions = [](int mode) {
            QFile::Permissions p;
            const QFile::Permission bits[] = {QFile::ExeOther, QFile::WriteOther, QFile::ReadOther,
                                              QFile::ExeGroup, QFile::WriteGroup, QFile::ReadGroup,
                                              QFile::ExeOwner, QFile::WriteOwner, QFile::ReadOwner};
            for (int i = 0; i < 9; ++i)
                if (mode & (1 << i))
                    p |= bits[i];
            return p;
        };
        const QString folder = receiptsFolder();
        if (existing >= 0) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, toPermissions(existing)));
        }
        saveConfig(0, 1, 0, false);
        const bool saved = printer_->printReceipt(fixedSale(false));
        QCOMPARE(modeOf(folder), toPermissions(expected));
        if (expected == 0700) {
            QVERIFY2(saved, qPrintable(printer_->getLastError()));
            QCOMPARE(modeOf(folder + QStringLiteral("/Receipt_1042_20260314_150926.pdf")), kOwnerFile);
        }
        QFile::setPermissions(folder, kOwnerFolder);
    }

    // A till run with "--instance back" (as QuorvanePOS-back) keeps its
    // receipts in a folder of its own, also owner-only.
    void eachInstanceHasItsOwnReceiptsFolder()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir(documents + QStringLiteral("/QuorvanePOS-back")).removeRecursively();
        saveConfig(0, 1, 0, false);
        QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS-back"));
        const bool saved = printer_->printReceipt(fixedSale(false));
        QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
        QVERIFY2(saved, qPrintable(printer_->getLastError()));
        const QString own = documents + QStringLiteral("/QuorvanePOS-back/Receipts");
        QVERIFY(QFile::exists(own + QStringLiteral("/Receipt_1042_20260314_150926.pdf")));
        QVERIFY(!QFile::exists(receiptsFolder()));
        QCOMPARE(modeOf(own), kOwnerFolder);
        QCOMPARE(modeOf(documents + QStringLiteral("/QuorvanePOS-back")), kOwnerFolder);

        QVERIFY(printer_->printReceipt(fixedSale(false)));
        QVERIFY(QFile::exists(receiptsFolder() + QStringLiteral("/Receipt_1042_20260314_150926.pdf")));
    }

    void pdfModeFailureIsTheResult()
    {
        saveConfig(0, 2, ByteSink::closedPort(), false);
        blockReceiptsFolder();
        QVERIFY(!printer_->printReceipt(fixedSale(false)));
        QVERIFY(printer_->getLastError().startsWith(QStringLiteral("Could not create the receipts folder: ")));
        unblockReceiptsFolder();
    }

    void standardModeWithoutPrinter()
    {
        saveConfig(2, 1, 0, false);
        QVERIFY(!printer_->printReceipt(fixedSale(false)));
        QCOMPARE(printer_->getLastError(),
                 QStringLiteral("Receipt printer: No printer selected (Settings > Preferences > Receipt > Printer)."));
    }

    void reprint()
    {
        QVERIFY(!printer_->reprintLastReceipt());
        QCOMPARE(printer_->getLastError(), QStringLiteral("No previous receipt to reprint"));
        QCOMPARE(printer_->getLastReceipt().saleId, 0);

        // A changed width applies to the reprint.
        ByteSink first;
        saveConfig(1, 2, first.port(), false, false, 42);
        QVERIFY(printer_->printReceipt(fixedSale(false)));
        QVERIFY(first.take().contains("\n==========================================\n"));
        ByteSink second;
        saveConfig(1, 2, second.port(), false, false, 30);
        QVERIFY(printer_->reprintLastReceipt());
        const QByteArray again = second.take();
        QVERIFY(again.contains("\n==============================\n"));
        QVERIFY(!again.contains("==============================="));
    }

    void testPage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("pdf mode") << 0 << "Choose a printer mode (Thermal or Standard) first.";
        QTest::newRow("standard, no printer") << 2 << "No printer selected (Settings > Preferences > Receipt > Printer).";
    }

    void testPage()
    {
        QFETCH(int, mode);
        QVERIFY(!printer_->reprintLastReceipt()); // sets lastError, which the test page leaves alone
        PrinterConfig c;
        c.mode = mode;
        QString error;
        QVERIFY(!printer_->printTestPage(c, &error));
        QTEST(error, "error");
        QCOMPARE(printer_->getLastError(), QStringLiteral("No previous receipt to reprint"));
    }

    void thermalTestPageMatchesGolden()
    {
        ByteSink sink;
        PrinterConfig c = thermalOverNetwork(QStringLiteral("127.0.0.1"), sink.port()); // unsaved: the store says PDF
        QString error;
        QVERIFY2(printer_->printTestPage(c, &error), qPrintable(error));
        QVERIFY(matchesGolden(sink.take(), QStringLiteral("testpage_thermal.bin")));

        c.port = ByteSink::closedPort();
        QVERIFY(!printer_->printTestPage(c, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Can't reach the printer at 127.0.0.1:")), qPrintable(error));
    }

    // A printer given by name is looked up first; the name is this machine's.
    void printerFoundByItsName()
    {
        ByteSink sink;
        const PrinterConfig c = thermalOverNetwork(QStringLiteral("localhost"), sink.port());
        QString error;
        QVERIFY2(printer_->printTestPage(c, &error), qPrintable(error));
        QVERIFY(matchesGolden(sink.take(), QStringLiteral("testpage_thermal.bin")));
    }

    void companyAndFooterAreKeptInTheStore()
    {
        {
            QSettings s(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter"));
            QCOMPARE(s.value(QStringLiteral("company/name")).toString(), QStringLiteral("Duka Bora Supermarket"));
            QCOMPARE(s.value(QStringLiteral("company/taxId")).toString(), QStringLiteral("P051234567X"));
            QCOMPARE(s.value(QStringLiteral("receipt/footer")).toString(), QStringLiteral("Asante sana!\nKaribu tena"));
        }
        ReceiptPrinter second;
        QVERIFY(second.generateReceiptText(fixedSale(false)).startsWith(QStringLiteral("          Duka Bora Supermarket\n")));

        TestEnv::clearSettings();
        ReceiptPrinter fresh;
        const QString text = fresh.generateReceiptText(fixedSale(false));
        QVERIFY(text.startsWith(QStringLiteral("               Quorvane POS\n")));
        QVERIFY(text.endsWith(QStringLiteral("       Thank you for your purchase!\n               Come again!\n")));
        QCOMPARE(fresh.taxLabel, QStringLiteral("Tax"));
        QCOMPARE(fresh.smtpConfig.port, 587);
        QCOMPARE(fresh.smtpConfig.security, 1);
        SmtpConfig mail;
        mail.host = QStringLiteral("smtp.test");
        fresh.setSmtpConfig(mail);
        QCOMPARE(fresh.smtpConfig.host, QStringLiteral("smtp.test"));
    }
};

QUORVANE_TEST_MAIN(TestReceiptPrinter)
#include "tst_receiptprinter.moc"
