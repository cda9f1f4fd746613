/*
 * Pins down the CSV cell formats, the file a CsvWriter leaves behind, and the conversion between
 * local days and UTC stamps. The cell tests are table driven: a _data slot fills the rows and Qt
 * Test runs the slot of the same name once for each. The file tests go through open, rows and
 * commit in that order, then read the result back without the writer. Commit and lastError are
 * where a failed write has to show, as the row calls are not checked.
 */
#include "data/csvwriter.h"
#include "data/localdays.h"
#include "support/csvreader.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <optional>

namespace {

// Gives an empty array for an unreadable file as well as for an empty one, so a caller that
// compares two results must first check that one holds bytes.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void textCells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Milk" << "\"Milk\"";
        QTest::newRow("empty") << "" << "\"\"";
        QTest::newRow("quote doubled") << "12\" pipe" << "\"12\"\" pipe\"";
        QTest::newRow("comma kept inside") << "Eggs, tray" << "\"Eggs, tray\"";
        QTest::newRow("newline kept inside") << "two\r\nlines" << "\"two\r\nlines\"";
        // A leading character that a spreadsheet could take for the start of a formula gets an
        // apostrophe, placed inside the quotes.
        QTest::newRow("formula =") << "=SUM(A1)" << "\"'=SUM(A1)\"";
        QTest::newRow("formula +") << "+254700" << "\"'+254700\"";
        QTest::newRow("formula -") << "-5" << "\"'-5\"";
        QTest::newRow("formula @") << "@cmd" << "\"'@cmd\"";
        QTest::newRow("tab") << "\tx" << "\"'\tx\"";
        QTest::newRow("carriage return") << "\rx" << "\"'\rx\"";
        QTest::newRow("inner = untouched") << "a=b" << "\"a=b\"";
    }
    void textCells()
    {
        QFETCH(QString, value);
        QFETCH(QString, cell);
        QCOMPARE(Csv::text(value), cell);
    }

    void moneyCells_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("cell");
        QTest::newRow("zero") << qint64(0) << "0.00";
        QTest::newRow("cents") << qint64(5) << "0.05";
        // The whole part of -5 cents is 0, which carries no sign, so the minus has to be written
        // separately.
        QTest::newRow("negative cents") << qint64(-5) << "-0.05";
        QTest::newRow("whole") << qint64(123400) << "1234.00";
        QTest::newRow("negative") << qint64(-123456) << "-1234.56";
        // The lowest qint64 has no positive counterpart: negating it overflows, so the digits must
        // be reached another way.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
    }
    void moneyCells()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, cell);
        QCOMPARE(Csv::money(cents), cell);
    }

    // What a spreadsheet or a standard reader gets back is the typed text,
    // with the guard only on the cell that needs it; numbers stay bare.
    void fileRoundTripsThroughAReader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        CsvWriter writer(path);
        QVERIFY(writer.open());
        writer.writeTextRow({QStringLiteral("Name"), QStringLiteral("Price")});
        // One cell with a formula sign, quotes, a comma and a line feed. The line feed sits inside
        // quotes, so a reader must still count three rows.
        const QString awkward = QStringLiteral("=\"Big\", box\nof 12");
        writer.writeRow({Csv::text(awkward), Csv::money(-5)});
        writer.writeRow({Csv::text(QStringLiteral("Café")), Csv::number(qint64(7))});
        QVERIFY(writer.commit());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll()));
        QCOMPARE(rows.size(), 3);
        // The apostrophe is part of the data for a plain reader. The money cell also begins with a
        // minus but stays unguarded, being a number.
        QCOMPARE(rows.at(1), (QStringList{QStringLiteral("'") + awkward, QStringLiteral("-0.05")}));
        QCOMPARE(rows.at(2), (QStringList{QStringLiteral("Café"), QStringLiteral("7")}));
    }

    void failedWriteIsReportedAndLeavesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/folder/out.csv"));
        CsvWriter writer(path);
        QVERIFY(!writer.open());
        // Writing after a failed open must be harmless, and the commit must still report the
        // failure.
        writer.writeTextRow({QStringLiteral("x")});
        QVERIFY(!writer.commit());
        QVERIFY(!writer.lastError().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // Rows a full disk could not take fail the export, and the file of that
    // name from the last export keeps its bytes.
    void aFullDiskFailsAndKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<int>("rows"); // 400 stay under the write buffer: only the flush meets the full disk
        QTest::addColumn<bool>("filledFirst"); // else the rows themselves fill the disk part way through
        QTest::newRow("small file system") << true << 400 << true;
        QTest::newRow("small file system filled by the rows") << true << 40000 << false;
        QTest::newRow("file size limit") << false << 400 << true;
    }

    void aFullDiskFailsAndKeepsTheEarlierFile()
    {
        QFETCH(bool, mounted);
        QFETCH(int, rows);
        QFETCH(bool, filledFirst);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Declared after dir, so it is destroyed first, while the folder it was given still
        // exists.
        std::optional<SmallDisk> disk;
        if (mounted && !disk.emplace(64, dir.path()).ok())
            QSKIP("no small file system can be mounted here");
        const QString path = dir.filePath(QStringLiteral("inventory.csv"));
        {
            CsvWriter earlier(path);
            QVERIFY(earlier.open());
            earlier.writeTextRow({QStringLiteral("Name"), QStringLiteral("Stock")});
            earlier.writeRow({Csv::text(QStringLiteral("Milk")), Csv::number(qint64(12))});
            QVERIFY(earlier.commit());
        }
        // Taken before space runs out. The check for content keeps the last comparison from
        // passing on two empty arrays.
        const QByteArray before = bytesOf(path);
        QVERIFY(!before.isEmpty());
        std::optional<FileSizeLimit> limit;
        // With a mounted disk and filledFirst false neither branch runs, and the 40000 rows use up
        // the space themselves.
        if (mounted && filledFirst)
            QVERIFY(disk->fill());
        else if (!mounted)
            QVERIFY(limit.emplace().ok());

        CsvWriter writer(path);
        // Opening must succeed even with no space left; the failure is due at commit.
        QVERIFY(writer.open());
        for (int i = 0; i < rows; ++i)
            writer.writeRow({Csv::text(QStringLiteral("Product %1").arg(i)), Csv::number(qint64(i))});
        QVERIFY(!writer.commit());
        QVERIFY2(writer.lastError().contains(path), qPrintable(writer.lastError()));
        // Only the mounted cases run out of space; a file size limit fails with a different system
        // error.
        if (mounted)
            QVERIFY2(writer.lastError().contains(QLatin1String("No space left")), qPrintable(writer.lastError()));
        QCOMPARE(bytesOf(path), before);
        // No partly written file may stay listed beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("inventory.csv")});
    }

    // Holds only while the process runs in a UTC+3 local zone. The end is the midnight after the
    // last day: 3 March 00:00 local is 2 March 21:00 UTC.
    void localDaysAreUtcBounds()
    {
        // Nairobi is UTC+3 all year.
        const StampRange range = localDaysAsUtc(QDate(2026, 3, 1), QDate(2026, 3, 2));
        QCOMPARE(range.start, QStringLiteral("2026-02-28 21:00:00"));
        QCOMPARE(range.end, QStringLiteral("2026-03-02 21:00:00"));
        // Dated 28 February in UTC, yet it belongs to 1 March locally: 21:30 plus three hours is
        // 00:30.
        const QDateTime stamp = parseUtcStamp(QStringLiteral("2026-02-28 21:30:00"));
        QCOMPARE(stamp.timeZone(), QTimeZone::utc());
        QCOMPARE(stamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2026-03-01 00:30"));
        QCOMPARE(utcStampText(stamp), QStringLiteral("2026-02-28 21:30:00"));
        QVERIFY(!parseUtcStamp(QStringLiteral("yesterday")).isValid());
    }
};

QUORVANE_TEST_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
