#include "reports/reportoutput.h"
#include "reporttools.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QtTest>

namespace {

enum class Writer { Text, PdfFile, PdfPrinter };

// A report of `rows` rows: 600 run over several pages and well past a few
// KB; 40 stay inside a file's write buffer, so only its flush meets the
// full disk.
QString longReport(const QString& title, int rows = 600)
{
    QString html = QStringLiteral("<h2>") + title + QStringLiteral("</h2><table>");
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>Row %1</td><td>Crème brûlée &amp; tea</td><td>KSh %2.00</td></tr>")
                    .arg(i)
                    .arg(i * 7);
    return html + QStringLiteral("</table>");
}

bool write(Writer writer, const QString& path, const QString& html, QString* error)
{
    switch (writer) {
    case Writer::Text:
        return ReportOutput::saveText(path, html, error);
    case Writer::PdfFile:
        return ReportOutput::writePdf(html, path, error);
    case Writer::PdfPrinter: {
        // "Print to file" in the print dialog.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        const bool ok = ReportOutput::printHtml(html, printer, error);
        return ok && printer.outputFileName() == path;
    }
    }
    return false;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestReportOutput : public QObject
{
    Q_OBJECT

private slots:
    // Each writer of report files, onto a disk that fills part way: it
    // says failed with a reason, and the earlier file of that name keeps
    // its bytes with nothing left beside it. With room again it writes.
    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("room"); // bytes left on the disk
        QTest::newRow("Z-report export") << Writer::Text << QStringLiteral("ZReport_20260310.html") << 600 << 4096;
        QTest::newRow("Z-report export, buffered")
            << Writer::Text << QStringLiteral("ZReport_20260310.html") << 40 << 0;
        QTest::newRow("report PDF") << Writer::PdfFile << QStringLiteral("Sales_Report.pdf") << 600 << 4096;
        QTest::newRow("print to a PDF file") << Writer::PdfPrinter << QStringLiteral("ZReport.pdf") << 600 << 4096;
    }
    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(Writer, writer);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(int, room);
        SmallDisk disk(2048);
        if (!disk.ok())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString path = disk.file(name);
        QString error;
        QVERIFY2(write(writer, path, QStringLiteral("<h2>Earlier</h2><p>Monday</p>"), &error), qPrintable(error));
        const QByteArray earlier = readAll(path);
        QVERIFY(!earlier.isEmpty());

        QVERIFY(disk.fill(room));
        error.clear();
        QVERIFY(!write(writer, path, longReport(QStringLiteral("Later"), rows), &error));
        // The reason is the full disk, however far the write got.
        QVERIFY2(error.contains(QLatin1String("No space left on device"))
                     || error.contains(QLatin1String("the disk is full")),
                 qPrintable(error));
        QCOMPARE(readAll(path), earlier);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{name});

        disk.empty();
        QVERIFY2(write(writer, path, longReport(QStringLiteral("Later"), rows), &error), qPrintable(error));
        if (writer == Writer::Text)
            QVERIFY(readAll(path).endsWith("</table>"));
        else
            QVERIFY(ReportTools::pdfText(path).contains(QStringLiteral("Row %1").arg(rows - 1)));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{name});
    }
};

QUORVANE_TEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
