/*
 * Pins the bytes that EscPos produces for a thermal printer, from a single character up to a whole
 * receipt. The table-driven tests take rows from their _data slot, and each row compares hex text,
 * so a failure shows the bytes. Later tests build on the encoding rule of one byte per visible
 * character: receipt lines from ReceiptPrinter must come out as wide on paper as they were laid
 * out. Two tests compare against golden files, which must be changed together with any intended
 * change of the output.
 */
#include "support/goldenfile.h"
#include "output/escpos.h"
#include "output/receiptprinter.h"
#include "selling/cartservice.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include "support/testenv.h"

class TestEscPos : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the order of the stream: reset and code page selection, drawer pulse, text, QR
    // commands, three line feeds, cut. In the second row the pulse 1b700019fa stands before the
    // letter 41 and the cut 1d564200 comes last.
    void buildReceiptFraming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<QString>("qr");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("bare") << QString() << false << false << QString() << QByteArray("1b401b74130a0a0a");
        QTest::newRow("cut and drawer") << QStringLiteral("A\n") << true << true << QString()
                                        << QByteArray("1b401b74131b700019fa410a0a0a0a1d564200");
        // Ten data bytes are announced as 0d00, low byte first, because the length also counts the
        // three bytes 315030 before the data: 10 + 3 = 13. The text is empty here, yet one line
        // feed still precedes the centred code.
        QTest::newRow("qr ten bytes")
            << QString() << false << false << QStringLiteral("0123456789")
            << QByteArray("1b401b74130a" "1b6101" "1d286b0400314132001d286b03003143051d286b0300314531"
                          "1d286b0d00315030" "30313233343536373839" "1d286b0300315130" "1b6100" "0a0a0a");
    }

    void buildReceiptFraming()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(bool, drawer);
        QFETCH(QString, qr);
        QFETCH(QByteArray, hex);
        QCOMPARE(EscPos::buildReceipt(text, cut, drawer, qr).toHex(), hex);
    }

    void encodeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("accent, dash, euro") << QStringLiteral("Café – 5€") << QByteArray("43616682202d2035d5");
        // A carriage return has no mapping and prints as a question mark, while the line feed
        // passes through as 0a.
        QTest::newRow("crlf") << QStringLiteral("\r\n") << QByteArray("3f0a");
        QTest::newRow("tab and nbsp") << QStringLiteral("a\tb\u00a0c") << QByteArray("6120622063");
        QTest::newRow("typographic quotes") << QStringLiteral("\u2018x\u2019 \u201Cy\u201D \u2014")
                                            << QByteArray("27782720227922202d");
        QTest::newRow("low-9 quotes unmapped") << QStringLiteral("\u201A\u201B") << QByteArray("3f3f");
        // One byte per character the layout counted.
        QTest::newRow("ellipsis") << QStringLiteral("a\u2026") << QByteArray("612e");
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << QByteArray("3f");
        QTest::newRow("combining accent composed") << QStringLiteral("Cafe\u0301") << QByteArray("43616682");
        // A cluster that can't be composed into one character gives one question mark for the
        // whole cluster, not one for each code point. So x with its accent becomes 3f and the
        // following y stays 79.
        QTest::newRow("mark without a composed form") << QStringLiteral("x\u0301y") << QByteArray("3f79");
        QTest::newRow("flag of two code points") << QStringLiteral("\U0001F1F0\U0001F1EA!") << QByteArray("3f21");
        QTest::newRow("pound, yen, degree") << QStringLiteral("£¥°ßÑ") << QByteArray("9cbef8e1a5");
        QTest::newRow("capitals, guillemets, half, section") << QStringLiteral("CAFÉ ÀLA CRÈME «½» §")
                                                             << QByteArray("4341469020b74c41204352d44d4520aeabaf20f5");
        QTest::newRow("greek is not on the code page") << QStringLiteral("Ω") << QByteArray("3f");
        QTest::newRow("other control") << QStringLiteral("\x01\x7f") << QByteArray("3f3f");
    }

    void encodeText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, hex);
        QCOMPARE(EscPos::encodeText(text).toHex(), hex);
    }

    // Every character the printer's code page draws (bytes 0x80 to 0xFE,
    // written out as text) reaches the roll as its own byte.
    void everyCodePageCharacterPrints()
    {
        QFile text(TestEnv::goldenPath(QStringLiteral("cp858_printable.txt")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString characters = QString::fromUtf8(text.readAll());
        // 0x80 to 0xFE is 127 positions. A stray line end in the text file would make the count
        // 128 and fail here, before the bytes are compared.
        QCOMPARE(characters.size(), 127);
        QVERIFY(matchesGolden(EscPos::encodeText(characters), QStringLiteral("cp858_printable.bin")));
    }

    // A receipt line laid out at 42 columns prints as 42 bytes, whatever
    // the names hold.
    void thermalLinesFitTheRoll_data()
    {
        // The first two names have more UTF-16 units than visible characters: the accented one is
        // 11 units but 10 columns. A layout that padded by QString::size() would come out short on
        // paper.
        QTest::addColumn<QString>("name");
        QTest::newRow("combining accent") << QStringLiteral("Cafe\u0301 latte");
        QTest::newRow("emoji") << QStringLiteral("Gift \U0001F381 box");
        QTest::newRow("plain") << QStringLiteral("Bread");
    }

    void thermalLinesFitTheRoll()
    {
        QFETCH(QString, name);
        ReceiptPrinter printer;
        Receipt receipt;
        receipt.saleId = 7;
        receipt.dateTime = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
        CartItem item;
        item.productName = name;
        item.quantity = 1;
        item.price = 25000;
        receipt.items << item;
        receipt.subtotal = receipt.total = receipt.amountPaid = 25000;
        const QString text = printer.generateReceiptText(receipt);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QByteArray bytes = EscPos::encodeText(text);
        // Line feeds survive the encoding, so line i of the text and line i of the bytes are the
        // same receipt line.
        const QList<QByteArray> printed = bytes.split('\n');
        QCOMPARE(printed.size(), lines.size());
        bool sawName = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lines.at(i));
            int columns = 0;
            // toNextBoundary() returns -1 at the end, so an empty line counts as zero columns.
            while (finder.toNextBoundary() > 0)
                ++columns;
            QCOMPARE(printed.at(i).size(), columns);
            QVERIFY(columns <= 42);
            sawName = sawName || lines.at(i).startsWith(name.left(4));
        }
        // Proves that the loop measured a line holding the product name. Without it the test would
        // also pass on a receipt that left the item out.
        QVERIFY(sawName);
    }

    void everyTableCharacterHasItsCodePagePosition()
    {
        // The code page 858 positions, walked in byte order.
        const QString chars = QStringLiteral("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑ¿®¡©¢¥€ß±°·");
        // The expected bytes are written out here, so this check works without a golden file.
        const QByteArray bytes = QByteArray::fromHex(
            "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a8a9adb8bdbed5e1f1f8fa");
        QCOMPARE(chars.size(), 49);
        QCOMPARE(EscPos::encodeText(chars), bytes);
    }

    // An empty lengthBytes means that no QR commands are expected, which covers both no data and
    // data over 700 bytes. For 700 the stored length is 703, or 0x02BF, sent as bf 02.
    void qrLengthLimits_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("lengthBytes");
        QTest::newRow("empty") << 0 << QByteArray();
        QTest::newRow("one") << 1 << QByteArray("0400");
        QTest::newRow("700") << 700 << QByteArray("bf02");
        QTest::newRow("701") << 701 << QByteArray();
    }

    void qrLengthLimits()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, lengthBytes);
        const QString data(length, u'x');
        const QByteArray commands = EscPos::qrCommands(data);
        const QByteArray stream = EscPos::buildReceipt(QStringLiteral("T"), false, false, data);
        if (lengthBytes.isEmpty()) {
            QVERIFY(commands.isEmpty());
            // With no code to print, the T is followed by just the three closing line feeds.
            QCOMPARE(stream.toHex(), QByteArray("1b401b7413540a0a0a"));
            return;
        }
        // The sum walks over the commands before the length: centring (3), model (9), module size
        // (8), error correction (8) and the three-byte prefix of the store command. That puts the
        // length at offset 31.
        QCOMPARE(commands.mid(3 + 9 + 8 + 8 + 3, 2).toHex(), lengthBytes);
        QCOMPARE(commands.size(), 3 + 9 + 8 + 8 + 3 + 2 + 3 + length + 8 + 3);
        // The text has no line end of its own, so one is added to keep the code off the last text
        // line.
        QVERIFY(stream.contains(QByteArray("T\n") + commands));
    }

    void qrLengthCountsUtf8Bytes()
    {
        // 350 two-byte letters are 700 bytes; one more is too many.
        QCOMPARE(EscPos::qrCommands(QString(350, QChar(0x00E9))).mid(31, 2).toHex(), QByteArray("bf02"));
        QVERIFY(EscPos::qrCommands(QString(351, QChar(0x00E9))).isEmpty());
    }

    // Covers text, drawer, QR code and cut in one stream. The receipt output tests send this same
    // golden file to their printers, so a change here changes their payload too.
    void fullStreamMatchesGolden()
    {
        const QString text = QStringLiteral("      Café Ünïcode – Shop\n"
                                            "Item          Qty   Total\n"
                                            "Crème brûlée…  2     €7.50\n"
                                            "Thank you!\r\n");
        const QByteArray stream = EscPos::buildReceipt(text, true, true,
                                                       QStringLiteral("https://example.test/i?n=7"));
        QVERIFY(matchesGolden(stream, QStringLiteral("escpos_stream.bin")));
    }
};

QUORVANE_TEST_MAIN(TestEscPos)
#include "tst_escpos.moc"
