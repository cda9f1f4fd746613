/*
 * Checks the QR encoder from several sides: version choice by byte count, single modules at
 * positions fixed by the QR standard, and whole symbols read back by zbarimg. The decoder is a
 * separate program, so a mistake shared by the encoder and its own checks would still show. Text
 * that is too long gives a code with version 0, no modules and a null image, and the tests hold
 * every accessor to that.
 */
#include "output/qrcode.h"
#include "support/testenv.h"
#include "zbardecode.h"

#include <QStandardPaths>

class TestQrCode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() stops the test functions from running, so a machine without
        // the decoder reports an error instead of a pass.
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QFAIL("zbarimg (Debian package zbar-tools) is needed by this test");
    }

    // The rows sit on both sides of capacity limits at error correction level M. Bytes of UTF-8
    // count, not characters: 13 letters and one é are 15 bytes and need version 2. Version 0
    // stands for text beyond the 666 bytes of version 20.
    void versionFollowsByteCapacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("14 bytes") << QString(14, u'a') << 1;
        QTest::newRow("15 bytes") << QString(15, u'a') << 2;
        QTest::newRow("14 chars, one two-byte") << (QString(13, u'a') + QChar(0x00E9)) << 2;
        QTest::newRow("180 bytes") << QString(180, u'b') << 9;
        QTest::newRow("181 bytes") << QString(181, u'b') << 10;
        QTest::newRow("666 bytes") << QString(666, u'c') << 20;
        QTest::newRow("667 bytes") << QString(667, u'c') << 0;
    }

    void versionFollowsByteCapacity()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        const QrCode code = QrCode::encode(text);
        QCOMPARE(code.version, version);
        // Each version adds four modules a side, so version 1 is 21 wide and version 20 is 97. A
        // failed encode must report 0 and not 17.
        QCOMPARE(code.size, version == 0 ? 0 : 4 * version + 17);
        QCOMPARE(code.modules.size(), qsizetype(code.size) * code.size);
    }

    void independentDecoderReadsTheExactInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("border");
        const QString url = QStringLiteral("https://etims.kra.go.ke/common/link/etims/receipt/indexEtimsReceiptData?Data=P051234567X00KSAE2025");
        QTest::newRow("one byte v1") << QStringLiteral("A") << 4 << 4;
        QTest::newRow("14 bytes v1") << QStringLiteral("12345678901234") << 4 << 4;
        QTest::newRow("15 bytes v2") << QStringLiteral("123456789012345") << 4 << 4;
        QTest::newRow("receipt size v6") << url << 3 << 2;
        QTest::newRow("utf8 text") << QStringLiteral("Café – 5€ über ñandú") << 4 << 4;
        // Swaps three letters for three markup characters, so the length stays at 110 bytes and
        // the symbol stays at version 7, the first with version information blocks.
        QTest::newRow("v7 with version info") << QString(110, u'x').replace(7, 3, QStringLiteral("<&>")) << 4 << 4;
        QTest::newRow("180 bytes v9") << QString(180, u'9') << 3 << 4;
        QTest::newRow("181 bytes v10") << QString(181, u'Z') << 3 << 4;
        QString mixed;
        // Steps of 7 modulo 90 visit 90 different ASCII characters from '!' to 'z' before
        // repeating, one byte each. The data starts '!', '(', '/'.
        for (int i = 0; i < 400; ++i)
            mixed += QChar(u'!' + (i * 7) % 90);
        QTest::newRow("400 bytes v15") << mixed << 3 << 4;
        QTest::newRow("666 bytes v20") << mixed.repeated(2).left(666) << 3 << 4;
    }

    void independentDecoderReadsTheExactInput()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QFETCH(int, border);
        const QrCode code = QrCode::encode(text);
        // Stops here when encoding failed, so the decoder isn't handed a null image.
        QVERIFY(code.version > 0);
        QCOMPARE(decodeWithZbar(code.toImage(scale, border)), text.toUtf8());
    }

    void versionInformationBlocks()
    {
        // Version 7's 18-bit word is 0x07C94: the bits sit at both corners.
        const QrCode code = QrCode::encode(QString(110, u'v'));
        QCOMPARE(code.version, 7);
        const int word = 0x07C94;
        for (int i = 0; i < 18; ++i) {
            const bool bit = (word >> i) & 1;
            // Version 7 is 45 modules wide, so the first block covers columns 34 to 36 and rows 0
            // to 5, beside the top-right finder. Bit 2 of the word is set, which makes module (36,
            // 0) dark. The second check is the same block with column and row swapped.
            QCOMPARE(code.dark(code.size - 11 + i % 3, i / 3), bit);
            QCOMPARE(code.dark(i / 3, code.size - 11 + i % 3), bit);
        }
    }

    void fixedModulesAndBounds()
    {
        for (const int length : {0, 20, 300}) {
            const QrCode code = QrCode::encode(QString(length, u'q'));
            // This module is dark in every QR symbol, whatever the data or mask. Arguments are
            // column, then row.
            QVERIFY(code.dark(8, code.size - 8));
            // Positions outside the symbol read as light, so callers may look past the edge.
            QVERIFY(!code.dark(-1, 0));
            QVERIFY(!code.dark(code.size, 0));
            QVERIFY(!code.dark(0, code.size));
            // Finder corners and the separator ring.
            QVERIFY(code.dark(0, 0) && code.dark(code.size - 1, 0) && code.dark(0, code.size - 1));
            QVERIFY(!code.dark(7, 7) && !code.dark(code.size - 8, 7));
        }
        const QrCode none = QrCode::encode(QString(700, u'x'));
        QVERIFY(!none.dark(0, 0));
        QVERIFY(none.modules.isEmpty());
        QCOMPARE(none.mask, 0);
    }

    void emptyTextIsVersionOneWithFormatForItsMask()
    {
        const QrCode code = QrCode::encode(QString());
        QCOMPARE(code.size, 21);
        // Format word for level M and the chosen mask, read from beside the
        // top-left finder (bits 0-5 on column 8).
        int rem = code.mask;
        // Works out the ten check bits by dividing by the generator 0x537. Level M has indicator
        // 00, so the mask number alone is the data. For mask 1 the remainder is 0x137, and the
        // word becomes 0x537 ^ 0x5412 = 0x5125.
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = ((code.mask << 10) | rem) ^ 0x5412;
        for (int i = 0; i <= 5; ++i)
            QCOMPARE(code.dark(8, i), bool((bits >> i) & 1));
        // The second copy of the low eight bits runs along row 8 from the right edge inwards.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(code.dark(code.size - 1 - i, 8), bool((bits >> i) & 1));
    }

    void imagesAndDataUri()
    {
        const QrCode v1 = QrCode::encode(QStringLiteral("hi"));
        const QImage image = v1.toImage(3, 2);
        // The border counts in modules and is added on both sides: (21 + 2 * 2) * 3 = 75 pixels.
        QCOMPARE(image.size(), QSize(75, 75));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // The border takes 2 * 3 = 6 pixels, so module (0, 0) covers pixels 6 to 8 each way. The
        // next line tests its far corner.
        QCOMPARE(image.pixelColor(6, 6), QColor(Qt::black)); // module (0, 0)
        QCOMPARE(image.pixelColor(8, 8), QColor(Qt::black));

        const QrCode v4 = QrCode::encode(QString(60, u'4'));
        QCOMPARE(v4.version, 4);
        QCOMPARE(v4.toImage(3, 2).size(), QSize(111, 111));

        const QString uri = v1.toPngDataUri(3, 2);
        QVERIFY(uri.startsWith(QStringLiteral("data:image/png;base64,")));
        QImage back;
        // The prefix checked above is 22 characters long, and the rest is the Base64 of the PNG.
        QVERIFY(back.loadFromData(QByteArray::fromBase64(uri.mid(22).toLatin1()), "PNG"));
        QCOMPARE(back.size(), QSize(75, 75));

        const QrCode none = QrCode::encode(QString(667, u'x'));
        QVERIFY(none.toImage(3, 2).isNull());
        QVERIFY(none.toPngDataUri(3, 2).isEmpty());
    }

    // The mask is compared as well as the modules, so the choice among masks must also repeat for
    // equal text.
    void encodingIsDeterministic()
    {
        const QString text = QStringLiteral("https://example.test/verify?id=42");
        const QrCode a = QrCode::encode(text);
        const QrCode b = QrCode::encode(text);
        QCOMPARE(a.modules, b.modules);
        QCOMPARE(a.mask, b.mask);
    }
};

QUORVANE_TEST_MAIN(TestQrCode)
#include "tst_qrcode.moc"
