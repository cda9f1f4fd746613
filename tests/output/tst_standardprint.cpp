/*
 * Sends a sample receipt through a real print queue and reads the text back out of the bytes that
 * arrive. The listener supplies the port that the private cupsd prints to, so both are started
 * once and shared by the cases. One case follows a job from saved settings to extracted text, the
 * other checks the refusal of a queue name that cupsd does not have.
 */
#include "access/moneyformat.h"
#include "bytesink.h"
#include "output/receiptoutput.h"
#include "output/receiptprinter.h"
#include "privatecupsd.h"
#include "support/testenv.h"

#include <QProcess>

// Standard-mode printing through the platform's printer list and print
// system: a private cupsd whose only queue hands the job to a listener.
class TestStandardPrint : public QObject
{
    Q_OBJECT

    PrivateCupsd cupsd_;
    std::unique_ptr<ByteSink> device_;

    // Pipes the PDF through pdftotext, "-" standing for stdin and then stdout. If the tool cannot
    // start, the result is empty and the caller's text checks fail.
    static QString pdfText(const QByteArray& pdf)
    {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
        pdftotext.write(pdf);
        // End of input: without it pdftotext would go on waiting for more data.
        pdftotext.closeWriteChannel();
        pdftotext.waitForFinished(30000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the cases below as well.
        if (!PrivateCupsd::available())
            QSKIP("cupsd is not installed (scripts/setup.sh installs it)");
        device_ = std::make_unique<ByteSink>();
        QString why;
        QVERIFY2(cupsd_.start(QStringLiteral("frontdesk"), device_->port(), &why), qPrintable(why));
    }

    void receiptPrintsOnTheNamedPrinter()
    {
        // The printer below is handed no configuration, so the choice of queue has to reach it
        // through the saved settings.
        TestEnv::clearSettings();
        PrinterConfig c;
        c.mode = 2;
        c.printerName = QStringLiteral("frontdesk");
        c.alsoPdf = false;
        c.save();
        QVERIFY(availableWindowsPrinters().contains(QStringLiteral("frontdesk")));

        ReceiptPrinter printer;
        printer.setCompanyInfo(QStringLiteral("Duka Bora"), QStringLiteral("Moi Avenue"), QString(), QString());
        Receipt r;
        r.saleId = 77;
        r.dateTime = QDateTime(QDate(2026, 5, 1), QTime(9, 30));
        CartItem line;
        line.productName = QStringLiteral("Chapati & beans");
        line.price = 12000;
        line.quantity = 2;
        r.items = {line};
        r.subtotal = r.total = r.amountPaid = 24000;
        r.paymentMethod = QStringLiteral("Card");
        QVERIFY2(printer.printReceipt(r), qPrintable(printer.getLastError()));

        const QByteArray job = device_->take(30000);
        // Qt hands CUPS a PDF; the raw queue passes it on untouched.
        QVERIFY2(job.startsWith("%PDF"), qPrintable(cupsd_.jobLog()));
        const QString text = pdfText(job);
        QVERIFY2(text.contains(QStringLiteral("Receipt #77")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Chapati & beans")));
        QVERIFY(text.contains(formatMoney(24000)));
    }

    // Here the configuration is passed in directly and not saved.
    void unknownPrinterName()
    {
        PrinterConfig c;
        c.mode = 2;
        c.printerName = QStringLiteral("backoffice");
        ReceiptPrinter printer;
        QString error;
        QVERIFY(!printer.printTestPage(c, &error));
        QCOMPARE(error, QStringLiteral("No printer selected (Settings > Preferences > Receipt > Printer)."));
    }
};

QUORVANE_TEST_MAIN(TestStandardPrint)
#include "tst_standardprint.moc"
