// Every accounting export opens in a spreadsheet with its amounts as
// numbers: read back with the RFC 4180 reader (amount cells bare and
// numeric), and, where LibreOffice is installed, converted headless by Calc
// and its cells' value types read.
#include "accounting/ledgerjournal.h"
#include "accounting/ukvatreturn.h"
#include "data/ledger.h"
#include "ledgerfixture.h"
#include "support/csvreader.h"
#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A cell of the exported file: row and column, counted from 0.
struct Cell
{
    int row;
    int column;
};

// Pairs a written file with the places a test must check, so both tests can treat the exports
// alike.
struct Export
{
    QString path;
    QList<Cell> amounts; // every cell that holds an amount
};

// Boxes 3 and 4 are chosen to differ by little: 90745 - 90740 = 5, a reclaim, so box 5 is a very
// small amount. Box 7 is negative, to cover the minus sign as well.
Export ukReturn(const QString& folder)
{
    UkVatReturn r;
    r.box1 = r.box3 = 90740;
    r.box4 = 90745;
    r.reclaim = true;
    r.box5 = 5;
    r.box6 = 4549;
    r.box7 = -60;
    Export e{folder + QStringLiteral("/uk.csv"), {}};
    QString error;
    if (!writeUkVatReturnCsv(e.path, r, QDate(2026, 1, 1), QDate(2026, 3, 31), &error))
        qWarning() << error;
    // The nine boxes stand in rows 2 to 10, one to a row, with the amount in column 2.
    for (int row = 2; row <= 10; ++row)
        e.amounts.append({row, 2});
    return e;
}

// Posts to Qt's default database connection, so the caller must have its TestDatabase open first.
// A sale and an expense give the export several lines.
Export journal(const QString& folder)
{
    Ledger ledger(QSqlDatabase::database());
    ledger.initSchema();
    LedgerFixture::postSale(ledger, 1, QDate(2026, 3, 2), 11600, 1600, 5000);
    LedgerFixture::postExpense(ledger, QDate(2026, 3, 3), QStringLiteral("Utilities"), 4505);
    Export e{folder + QStringLiteral("/journal.csv"), {}};
    const JournalExport done = exportJournalCsv(QDate(2026, 3, 1), QDate(2026, 3, 31), e.path, {});
    if (!done.ok)
        qWarning() << done.error;
    // Row 0 holds the headings, so the journal lines run from 1 to done.lines. Columns 4 and 5 are
    // both listed for each line, so neither may be left blank.
    for (int row = 1; row <= done.lines; ++row)
        e.amounts << Cell{row, 4} << Cell{row, 5};
    return e;
}

Export exportOf(const QString& which, const QString& folder)
{
    return which == QLatin1String("journal") ? journal(folder) : ukReturn(folder);
}

// The value type Calc gave each cell of the first sheet.
QList<QStringList> calcValueTypes(const QString& fods)
{
    QFile file(fods);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("table-row")) {
            rows.append(QStringList());
        } else if (xml.name() == QLatin1String("table-cell") && !rows.isEmpty()) {
            const QString type = xml.attributes().value(QLatin1String("office:value-type")).toString();
            // Calc writes a run of equal cells as one element with a repeat count. Each is
            // unrolled to keep the column numbers right: a count of 3 appends the type three
            // times. A missing attribute reads as 0 and is raised to 1.
            const int repeat = qMax(1, xml.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
            // The empty rest of a row can be one cell repeated thousands of times. The cap keeps
            // the lists short and still lies far beyond the amount columns.
            for (int i = 0; i < qMin(repeat, 64); ++i)
                rows.last().append(type);
        }
    }
    return rows;
}

} // namespace

class TestExportNumbers : public QObject
{
    Q_OBJECT

private slots:
    void exports_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("UK nine-box return") << "uk";
        QTest::newRow("journal for QuickBooks/Xero") << "journal";
    }

    // Qt Test finds a test's rows by its name plus "_data", so each test needs its own function to
    // reach the shared table.
    void amountsReadAsNumbers_data() { exports_data(); }

    void amountsReadAsNumbers()
    {
        QFETCH(QString, which);
        TestDatabase t;
        QTemporaryDir dir;
        const Export e = exportOf(which, dir.path());
        QFile file(e.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QList<QStringList> rows = readCsv(text);
        // The raw lines keep the quotes that readCsv() removes. Row and line numbers match as long
        // as no field contains a line break.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // With no cells listed, the loop below would pass without checking anything.
        QVERIFY(!e.amounts.isEmpty());
        for (const Cell& c : e.amounts) {
            QVERIFY2(c.row < rows.size() && c.column < rows[c.row].size(), qPrintable(text));
            const QString cell = rows[c.row][c.column];
            bool number = false;
            // The C locale keeps the decimal point fixed whatever the machine's language. An empty
            // cell fails here too.
            QLocale::c().toDouble(cell, &number);
            QVERIFY2(number, qPrintable(QStringLiteral("row %1: %2").arg(c.row).arg(cell)));
            // Bare in the file: a quoted amount would open as text.
            QVERIFY2(lines[c.row].split(u',').contains(cell), qPrintable(lines[c.row]));
        }
    }

    void opensInCalcWithNumbers_data() { exports_data(); }

    void opensInCalcWithNumbers()
    {
        QFETCH(QString, which);
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        TestDatabase t;
        QTemporaryDir dir;
        const Export e = exportOf(which, dir.path());
        QProcess calc;
        // A profile inside the temporary folder keeps this run apart from the user's own
        // LibreOffice, which might be open and would otherwise share its profile.
        calc.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("fods"),
                             QStringLiteral("--outdir"), dir.path(), e.path});
        // Allows three minutes, since a first start has to build the new profile; Qt's default is
        // 30 seconds.
        QVERIFY(calc.waitForFinished(180000));
        QCOMPARE(calc.exitCode(), 0);
        QString fods = e.path;
        fods.replace(QStringLiteral(".csv"), QStringLiteral(".fods"));
        const QList<QStringList> types = calcValueTypes(fods);
        // "float" is the OpenDocument type for plain numbers. value() gives an empty text for a
        // row or column that isn't there, so a missing cell fails the comparison instead of
        // crashing.
        for (const Cell& c : e.amounts)
            QCOMPARE(types.value(c.row).value(c.column), QStringLiteral("float"));
    }
};

QUORVANE_TEST_MAIN(TestExportNumbers)
#include "tst_exportnumbers.moc"
