/*
 * Checks how receipt text is fitted to a paper width: wrapping long lines, flattening names to one
 * line and setting a label against its amount. Wrapping depends on the currency symbol and money
 * format, which are shared state reached through references, so init() sets both again before each
 * test row. The expected lines are written out in full, because their spaces are part of the
 * result.
 */
#include "access/moneyformat.h"
#include "output/receiptlayout.h"
#include "support/testenv.h"

#include <QTest>

using namespace ReceiptLayout;

class TestReceiptLayout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        currencySymbolStore() = QStringLiteral("KSh");
        moneyFormatStore() = MoneyFormat{2, QLatin1Char('.'), QLatin1Char(','), false};
    }

    // An amount and its currency symbol must stay together although a space parts them. In the row
    // with the symbol after the number, "Paid: 1,234,567.89" is 18 wide and would fit in 20, but
    // that would leave KSh alone on the next line, so the whole amount moves down.
    void wrapsAtSpacesKeepingAmountsWhole_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("symbolAfter");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "Paid:   KSh 1,234.00" << 20 << false << QStringList{"Paid:   KSh 1,234.00"};
        QTest::newRow("amount moves down whole")
            << "Store credit (Wanjiku Kamau):  KSh 1,234,567.89" << 32 << false
            << QStringList{"Store credit (Wanjiku Kamau):", "KSh 1,234,567.89"};
        QTest::newRow("negative amount") << "Points redeemed: -KSh 12,500.00" << 20 << false
                                         << QStringList{"Points redeemed:", "-KSh 12,500.00"};
        QTest::newRow("symbol after the number") << "Paid: 1,234,567.89 KSh" << 20 << true
                                                 << QStringList{"Paid:", "1,234,567.89 KSh"};
        // Continuation lines repeat the indent, and it counts towards the width: the second line
        // is 15 of 16 columns.
        QTest::newRow("indent kept") << "  (customer returned two)" << 16 << false
                                     << QStringList{"  (customer", "  returned two)"};
        // A word is cut only when it can't fit on a line of its own. It starts on a fresh line,
        // and 26 letters at width 12 split into 12, 12 and 2.
        QTest::newRow("word wider than the paper") << "Ref: ABCDEFGHIJKLMNOPQRSTUVWXYZ" << 12 << false
                                                   << QStringList{"Ref:", "ABCDEFGHIJKL", "MNOPQRSTUVWX", "YZ"};
    }

    void wrapsAtSpacesKeepingAmountsWhole()
    {
        QFETCH(QString, line);
        QFETCH(int, width);
        QFETCH(bool, symbolAfter);
        // Changes the shared format for this row, and init() puts it back before the next.
        moneyFormatStore().symbolAfter = symbolAfter;
        QTEST(wrapWords(line, width), "lines");
    }

    void namesOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("line feed") << "Mchele\nPishori" << "Mchele Pishori";
        // The pair counts as one break and gives one space, not two.
        QTest::newRow("carriage return and line feed") << "Mchele\r\nPishori" << "Mchele Pishori";
        QTest::newRow("tab") << "Tea\t100g" << "Tea 100g";
        QTest::newRow("line separator") << QStringLiteral("Tea\u2028100g") << "Tea 100g";
        QTest::newRow("plain") << "Crème brûlée" << "Crème brûlée";
    }

    void namesOnOneLine()
    {
        QFETCH(QString, text);
        QTEST(oneLine(text), "line");
    }

    void rowsFitTheWidth_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("lines");
        // With a width of 24 and an amount column of 16, the label has 8 columns. "TOTAL:" takes 6
        // and is padded by two, and the amount fills the rest.
        QTest::newRow("label and amount") << "TOTAL:" << "KSh 1,234,567.89"
                                          << QStringList{"TOTAL:  KSh 1,234,567.89"};
        QTest::newRow("label too long") << "Subtotal:" << "KSh 1,234,567.89"
                                        << QStringList{"Subtotal:", "        KSh 1,234,567.89"};
        // A label that would touch its amount goes above it.
        QTest::newRow("label filling its room") << "Balance:" << "KSh 1,234,567.89"
                                                << QStringList{"Balance:", "        KSh 1,234,567.89"};
        // An amount wider than its column takes the room it needs.
        QTest::newRow("amount wider than the column") << "Paid:" << "KSh 12,345,678.90"
                                                      << QStringList{"Paid:  KSh 12,345,678.90"};
    }

    void rowsFitTheWidth()
    {
        QFETCH(QString, label);
        QFETCH(QString, amount);
        Columns columns;
        columns.width = 24;
        columns.amount = 16;
        QTEST(columns.amountRow(label, amount), "lines");
    }
};

QUORVANE_TEST_MAIN(TestReceiptLayout)
#include "tst_receiptlayout.moc"
