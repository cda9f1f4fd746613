#include "output/pdffile.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QtTest>

namespace {

// A PDF of a few pages as the printer writes one.
QByteArray printedPdf(const QString& path, int pages = 3)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QPainter painter;
    if (!painter.begin(&printer))
        return {};
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            printer.newPage();
        for (int line = 0; line < 60; ++line)
            painter.drawText(200, 200 + line * 160, QStringLiteral("Page %1 line %2 Crème brûlée").arg(page).arg(line));
    }
    painter.end();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF of `target` under way through a redirected printer, one line drawn.
struct RedirectedPdf
{
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<PdfFile::Redirect> redirect;
    QPainter painter;
    bool begun = false;

    RedirectedPdf(const QString& target, const QString& text)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        redirect = std::make_unique<PdfFile::Redirect>(printer);
        begun = painter.begin(&printer);
        if (begun)
            painter.drawText(200, 200, text);
    }

    bool finish(QString* error) { return redirect->commit(painter.end(), error); }
};

} // namespace

class TestPdfFile : public QObject
{
    Q_OBJECT

    QByteArray pdf_;

private slots:
    void initTestCase()
    {
        pdf_ = printedPdf(TestEnv::newFolder(QStringLiteral("pdf")) + QStringLiteral("/whole.pdf"));
        QVERIFY(pdf_.size() > 4096);
    }

    // Any file cut short, or with bytes lost in between, is not whole.
    void wholeOnlyWhenComplete_data()
    {
        QTest::addColumn<int>("keep");      // bytes kept from the start; -1 all
        QTest::addColumn<int>("dropAt");    // where bytes go missing; -1 none
        QTest::addColumn<bool>("whole");
        QTest::newRow("as printed") << -1 << -1 << true;
        QTest::newRow("the last line end lost") << int(pdf_.size() - 1) << -1 << true;
        QTest::newRow("end marker cut") << int(pdf_.size() - 3) << -1 << false;
        QTest::newRow("cross-reference table cut") << int(pdf_.lastIndexOf("trailer") - 10) << -1 << false;
        QTest::newRow("first 4 KB") << 4096 << -1 << false;
        QTest::newRow("half") << int(pdf_.size() / 2) << -1 << false;
        QTest::newRow("empty") << 0 << -1 << false;
        QTest::newRow("a block lost in the middle") << -1 << int(pdf_.size() / 3) << false;
    }
    void wholeOnlyWhenComplete()
    {
        QFETCH(int, keep);
        QFETCH(int, dropAt);
        QByteArray bytes = keep < 0 ? pdf_ : pdf_.left(keep);
        if (dropAt >= 0)
            bytes.remove(dropAt, 64);
        QTEST(PdfFile::isWhole(bytes), "whole");
    }

    void notAPdfIsNotWhole()
    {
        QVERIFY(!PdfFile::isWhole("hello\nstartxref\n0\n%%EOF\n"));
        QByteArray lying = pdf_;
        lying.replace(lying.lastIndexOf("startxref"), 15, "startxref\n9999"); // the table is not where it says
        QVERIFY(!PdfFile::isWhole(lying));
    }

    // On a full disk the printer's file is cut short: the earlier copy
    // keeps its bytes, the temporary goes, and the error says why.
    void fullDiskKeepsTheEarlierCopy()
    {
        SmallDisk disk(512);
        if (!disk.ok())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString target = disk.file(QStringLiteral("report.pdf"));
        const QByteArray earlier = printedPdf(target, 1);
        QVERIFY(PdfFile::isWhole(earlier));

        QVERIFY(disk.fill(4096));
        const QString partial = PdfFile::partialPath(target);
        const QByteArray cut = printedPdf(partial, 12);
        QVERIFY2(!cut.isEmpty() && !PdfFile::isWhole(cut), "the printer's file should be cut short");
        QString error;
        QVERIFY(!PdfFile::commit(partial, target, true, &error));
        QCOMPARE(readAll(target), earlier);
        QVERIFY(!QFile::exists(partial));
        QVERIFY2(error.contains(QLatin1String("the disk is full")) && error.contains(QLatin1String("earlier copy was kept")),
                 qPrintable(error));

        // With room again the same steps put the new file in place.
        disk.empty();
        const QByteArray fresh = printedPdf(partial, 12);
        QVERIFY2(PdfFile::commit(partial, target, true, &error), qPrintable(error));
        QCOMPARE(readAll(target), fresh);
        QVERIFY(!QFile::exists(partial));
    }

    // A painter that did not end cleanly never replaces the file, whole or not.
    void unfinishedPainterKeepsTheEarlierCopy()
    {
        const QString folder = TestEnv::newFolder(QStringLiteral("unfinished"));
        const QString target = folder + QStringLiteral("/r.pdf");
        const QByteArray earlier = printedPdf(target, 1);
        printedPdf(PdfFile::partialPath(target), 2);
        QString error;
        QVERIFY(!PdfFile::commit(PdfFile::partialPath(target), target, false, &error));
        QCOMPARE(readAll(target), earlier);
        QVERIFY(error.contains(QLatin1String("did not finish")));
    }

    // The redirect writes a PDF printer's file beside it and leaves other
    // printers alone.
    void redirectPointsThePrinterAtTheTemporary()
    {
        const QString target = TestEnv::newFolder(QStringLiteral("redirect")) + QStringLiteral("/z.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        {
            PdfFile::Redirect redirect(printer);
            QVERIFY(redirect.active());
            QCOMPARE(printer.outputFileName(), PdfFile::partialPath(target));
            QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
        }
        QCOMPARE(printer.outputFileName(), target);
        QVERIFY(!QFile::exists(PdfFile::partialPath(target)));

        QPrinter paper(QPrinter::HighResolution);
        paper.setOutputFormat(QPrinter::NativeFormat);
        PdfFile::Redirect none(paper);
        QVERIFY(!none.active());
        QVERIFY(none.commit(true, nullptr));
    }

    // Two copies of the program writing the same file each write their own
    // temporary: neither spoils the other's, both end with a whole file.
    void twoWritersOfOneFileBothFinish()
    {
        const QString target = TestEnv::newFolder(QStringLiteral("two")) + QStringLiteral("/r.pdf");
        QString error;
        {
            RedirectedPdf first(target, QStringLiteral("first"));
            QVERIFY(first.begun);
            {
                // The second copy starts and finishes while the first is at work.
                RedirectedPdf second(target, QStringLiteral("second"));
                QVERIFY(second.begun);
                QVERIFY2(second.finish(&error), qPrintable(error));
            }
            QVERIFY2(first.finish(&error), qPrintable(error));
        }
        QVERIFY(PdfFile::isWhole(readAll(target)));
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("r.pdf")});
    }

    // A temporary left by a copy killed while writing is cleared by the
    // next writer of that file.
    void aKilledWritersTemporaryIsCleared()
    {
        const QString folder = TestEnv::newFolder(QStringLiteral("killed"));
        const QString target = folder + QStringLiteral("/r.pdf");
        const QByteArray cut = printedPdf(PdfFile::partialPath(target), 2).left(2000);
        QFile left(PdfFile::partialPath(target));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(cut);
        left.close();
        {
            RedirectedPdf again(target, QStringLiteral("again"));
            QString error;
            QVERIFY2(again.finish(&error), qPrintable(error));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("r.pdf")});
    }

    // A file its owner made read-only is not replaced behind their back.
    void aReadOnlyFileKeepsItsBytes()
    {
        const QString target = TestEnv::newFolder(QStringLiteral("readonly")) + QStringLiteral("/r.pdf");
        const QByteArray earlier = printedPdf(target, 1);
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        printedPdf(PdfFile::partialPath(target), 2);
        QString error;
        QVERIFY(!PdfFile::commit(PdfFile::partialPath(target), target, true, &error));
        QCOMPARE(readAll(target), earlier);
        QVERIFY(!QFile::exists(PdfFile::partialPath(target)));
        QVERIFY2(error.contains(target) && error.contains(QLatin1String("read-only"))
                     && error.contains(QLatin1String("earlier copy was kept")),
                 qPrintable(error));
    }

    // A folder where the file should be is never called an earlier copy.
    void aFolderInThePlaceIsNotAnEarlierCopy()
    {
        const QString target = TestEnv::newFolder(QStringLiteral("folder")) + QStringLiteral("/r.pdf");
        QVERIFY(QDir().mkpath(target));
        printedPdf(PdfFile::partialPath(target), 1);
        QString error;
        QVERIFY(!PdfFile::commit(PdfFile::partialPath(target), target, true, &error));
        QVERIFY(QFileInfo(target).isDir());
        QVERIFY2(error.contains(target) && !error.contains(QLatin1String("earlier copy")), qPrintable(error));
    }
};

QUORVANE_TEST_MAIN(TestPdfFile)
#include "tst_pdffile.moc"
