/*
 * Tests the stored printer settings and the sending of raw receipt bytes over each link: network,
 * serial port and CUPS queue. Settings are checked both through PrinterConfig and directly in the
 * store, so a value corrected on reading can't hide what was written. For sending, the test plays
 * the printer, with a local socket, a pseudo-terminal or a private cupsd that passes jobs to a
 * ByteSink, and compares what arrives with the golden stream. Without cupsd just the spooler tests
 * are skipped.
 */
#include "bytesink.h"
#include "support/goldenfile.h"
#include "output/receiptoutput.h"
#include "privatecupsd.h"
#include "support/testenv.h"

#include <QSerialPort>
#include <QSettings>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Opens the store that PrinterConfig reads and writes, so tests can plant raw values and inspect
// them. QSettings can't be copied; returning it this way works because the object is built
// directly in the caller.
QSettings printerStore()
{
    return QSettings(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter"));
}

// Returns an empty array when the file can't be read. initTestCase() rules that out first, as
// otherwise a send that delivered nothing would match.
QByteArray goldenStream()
{
    QFile f(TestEnv::goldenPath(QStringLiteral("escpos_stream.bin")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pseudo-terminal pair: the sender opens the slave as its serial port,
// the test reads what arrives on the master.
struct PtyPair
{
    int master = -1;
    // Kept open for the life of the pair. Once the last slave descriptor closes, reads on the
    // master report an error, and the sender closes its own when it is done.
    int slave = -1;
    QString slaveName;

    PtyPair()
    {
        char name[256] = {};
        // On failure slaveName stays empty, which the test using it for sending checks before
        // going on.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            slaveName = QString::fromLocal8Bit(name);
        // Raw mode on the slave keeps the bytes as they are (no NL -> CRNL).
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }

    ~PtyPair()
    {
        ::close(slave);
        ::close(master);
    }

    // Collects bytes until the expected number has arrived. The 3000 ms limit applies to each
    // wait, not to the whole read, and on a timeout or a closed line the shorter result is
    // returned for the caller to compare. Extra bytes that arrive in the last read are kept, so
    // they show up as a difference.
    QByteArray read(qsizetype expected)
    {
        QByteArray out;
        char buffer[4096];
        while (out.size() < expected) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }
};

} // namespace

class TestReceiptOutput : public QObject
{
    Q_OBJECT

    PrivateCupsd cupsd_;
    // Created in initTestCase() when cupsd is installed and deleted in cleanupTestCase(). It stays
    // null otherwise, which delete accepts.
    ByteSink* cupsDevice_ = nullptr;
    // Empty when the spooler tests can run, otherwise the reason they are skipped.
    QString cupsProblem_;

private slots:
    // A missing cupsd is a reason to skip, but one that is installed and won't start fails the
    // whole class.
    void initTestCase()
    {
        QVERIFY(!goldenStream().isEmpty());
        if (!PrivateCupsd::available()) {
            cupsProblem_ = QStringLiteral("cupsd is not installed (scripts/setup.sh installs it)");
            return;
        }
        cupsDevice_ = new ByteSink;
        if (!cupsd_.start(QStringLiteral("receipt"), cupsDevice_->port(), &cupsProblem_))
            QFAIL(qPrintable(QStringLiteral("private cupsd did not start: ") + cupsProblem_));
        cupsProblem_.clear();
    }

    void cleanupTestCase() { delete cupsDevice_; }

    // Runs before every test row, so settings saved by one row never reach the next.
    void init() { TestEnv::clearSettings(); }

    // These defaults are also what unreadable values fall back to in the tests below: mode 0 is
    // pdf, link 1 is windows and the port is 9100.
    void emptyStoreGivesDefaults()
    {
        const PrinterConfig c = PrinterConfig::load();
        QCOMPARE(c.mode, 0);
        QCOMPARE(c.link, 1);
        QCOMPARE(c.comPort, QStringLiteral("COM1"));
        QCOMPARE(c.baud, 9600);
        QCOMPARE(c.printerName, QString());
        QCOMPARE(c.host, QString());
        QCOMPARE(c.port, 9100);
        QCOMPARE(c.columns, 42);
        QVERIFY(c.alsoPdf);
        QVERIFY(c.cut);
        QVERIFY(!c.openDrawer);
    }

    // Words map to numbers: thermal is mode 1 and standard 2; serial is link 0 and network 2. They
    // are matched exactly, so "Thermal" counts as unknown and gives the default. Column counts are
    // instead pulled to the nearest limit, 10 to 24 and 100 to 64.
    void storedWordsAreRead_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("expectedMode");
        QTest::addColumn<int>("expectedLink");
        QTest::addColumn<int>("expectedColumns");
        QTest::newRow("thermal over serial") << "thermal" << "serial" << 32 << 1 << 0 << 32;
        QTest::newRow("standard over network") << "standard" << "network" << 48 << 2 << 2 << 48;
        QTest::newRow("capital letters are not the words") << "Thermal" << "Network" << 42 << 0 << 1 << 42;
        QTest::newRow("unknown words") << "laser" << "usb" << 42 << 0 << 1 << 42;
        QTest::newRow("columns below the range") << "pdf" << "windows" << 10 << 0 << 1 << 24;
        QTest::newRow("columns above the range") << "pdf" << "windows" << 100 << 0 << 1 << 64;
    }

    // A port outside 1 to 65535 is replaced by 9100, not moved to the nearest limit as columns
    // are. The column type is QVariant so that a row can also store text.
    void storedPortIsChecked_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("in range") << QVariant(9101) << 9101;
        QTest::newRow("highest") << QVariant(65535) << 65535;
        QTest::newRow("zero") << QVariant(0) << 9100;
        QTest::newRow("negative") << QVariant(-5) << 9100;
        QTest::newRow("beyond 16 bits") << QVariant(70000) << 9100;
        QTest::newRow("not a number") << QVariant(QStringLiteral("http")) << 9100;
    }

    void storedPortIsChecked()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, read);
        printerStore().setValue(QStringLiteral("print/port"), stored);
        QCOMPARE(PrinterConfig::load().port, read);
    }

    void portOutOfRangeIsNotSaved()
    {
        PrinterConfig c;
        c.port = 9200;
        c.save();
        c.port = 70000;
        c.save();
        QCOMPARE(PrinterConfig::load().port, 9200);
        // Reads the store directly as well. load() would turn a stored 70000 into 9100, so this
        // shows that save() left the earlier 9200 in place.
        QCOMPARE(printerStore().value(QStringLiteral("print/port")).toInt(), 9200);
    }

    void storedWordsAreRead()
    {
        QFETCH(QString, mode);
        QFETCH(QString, link);
        // The inner block below ends the life of the QSettings object, which writes out its
        // changes before load() reads them.
        QFETCH(int, columns);
        {
            QSettings s = printerStore();
            s.setValue(QStringLiteral("print/mode"), mode);
            s.setValue(QStringLiteral("print/link"), link);
            s.setValue(QStringLiteral("print/columns"), columns);
        }
        const PrinterConfig c = PrinterConfig::load();
        QTEST(c.mode, "expectedMode");
        QTEST(c.link, "expectedLink");
        QTEST(c.columns, "expectedColumns");
    }

    // Saving and loading treat bad values differently. An unknown mode is replaced while saving,
    // but 100 columns are written as they are and limited to 64 by load(), so the store holds 64
    // only after a second save.
    void saveWritesWordsAndRoundTrips()
    {
        PrinterConfig c;
        c.mode = 7; // not a mode: stored as pdf
        c.link = 2;
        c.comPort = QStringLiteral("/dev/ttyUSB0");
        c.baud = 19200;
        c.printerName = QStringLiteral("Front counter");
        c.host = QStringLiteral("10.0.0.9");
        c.port = 9101;
        c.columns = 100;
        c.alsoPdf = false;
        c.cut = false;
        c.openDrawer = true;
        c.save();
        {
            QSettings s = printerStore();
            QCOMPARE(s.value(QStringLiteral("print/mode")).toString(), QStringLiteral("pdf"));
            QCOMPARE(s.value(QStringLiteral("print/link")).toString(), QStringLiteral("network"));
            QCOMPARE(s.value(QStringLiteral("print/columns")).toInt(), 100); // written unchanged
        }
        PrinterConfig back = PrinterConfig::load();
        QCOMPARE(back.columns, 64);
        back.save();
        QCOMPARE(printerStore().value(QStringLiteral("print/columns")).toInt(), 64);
        QCOMPARE(back.link, 2);
        QCOMPARE(back.comPort, c.comPort);
        QCOMPARE(back.baud, 19200);
        QCOMPARE(back.printerName, c.printerName);
        QCOMPARE(back.host, c.host);
        QCOMPARE(back.port, 9101);
        QVERIFY(!back.alsoPdf && !back.cut && back.openDrawer);

        // Mode 7 above ended as pdf, so the other two modes get their own round trip, together
        // with the serial link.
        for (const int mode : {1, 2}) {
            PrinterConfig m;
            m.mode = mode;
            m.link = 0;
            m.save();
            QCOMPARE(PrinterConfig::load().mode, mode);
            QCOMPARE(PrinterConfig::load().link, 0);
        }
    }

    void networkPrinterReceivesExactBytes()
    {
        ByteSink printer;
        PrinterConfig c;
        c.link = 2;
        // The spaces around the address must be trimmed before connecting.
        c.host = QStringLiteral("  127.0.0.1 ");
        c.port = printer.port();
        // A successful send must leave the caller's error text alone.
        QString error = QStringLiteral("untouched");
        QVERIFY(sendThermal(c, goldenStream(), &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(printer.take(), goldenStream());
    }

    void networkFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces only")
            << "   " << 9100 << "No printer address set (Settings > Preferences > Receipt > Printer).";
        // Needs a port where nothing listens, so that the connection is refused at once.
        const int closed = ByteSink::closedPort();
        QTest::newRow("refused") << "127.0.0.1" << closed
                                 << QStringLiteral("Can't reach the printer at 127.0.0.1:%1 (Connection refused)")
                                        .arg(closed);
        // 65536 + 9100 would wrap round to 9100.
        QTest::newRow("port beyond 16 bits") << "127.0.0.1" << 65536 + 9100
                                             << "The printer port 74636 is not between 1 and 65535.";
        QTest::newRow("port 0") << "127.0.0.1" << 0 << "The printer port 0 is not between 1 and 65535.";
    }

    void networkFailures()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        PrinterConfig c;
        c.link = 2;
        c.host = host;
        c.port = port;
        QString error;
        QVERIFY(!sendThermal(c, "x", &error));
        QTEST(error, "expected");
        QVERIFY(!sendThermal(c, "x", nullptr)); // a null error pointer is fine
    }

    void unknownLinkFailsWithoutText()
    {
        PrinterConfig c;
        // Links run from 0 to 2. Any caller showing the error must expect a false result with an
        // empty text in this case.
        c.link = 3;
        QString error;
        QVERIFY(!sendThermal(c, "x", &error));
        QVERIFY(error.isEmpty());
    }

    void serialPrinterReceivesExactBytes()
    {
        PtyPair pty;
        QVERIFY(!pty.slaveName.isEmpty());
        PrinterConfig c;
        c.link = 0;
        c.comPort = pty.slaveName;
        c.baud = 19200;
        QString error;
        QVERIFY2(sendThermal(c, goldenStream(), &error), qPrintable(error));
        // Reading starts after sendThermal() has returned, so the bytes wait in the terminal until
        // then.
        QCOMPARE(pty.read(goldenStream().size()), goldenStream());
    }

    void serialPortFailures()
    {
        PrinterConfig c;
        c.link = 0;
        c.comPort = QStringLiteral("/dev/quorvane-no-such-port");
        QString error;
        QVERIFY(!sendThermal(c, "x", &error));
        // Just the start of the message is compared, as the reason after the colon comes from the
        // system or the serial library.
        QVERIFY2(error.startsWith(QStringLiteral("Can't open /dev/quorvane-no-such-port: ")), qPrintable(error));

        // Another program holding the port.
        PtyPair pty;
        QSerialPort holder;
        holder.setPortName(pty.slaveName);
        // QSerialPort opens a port for exclusive use, so the sender's own attempt on the same name
        // must fail while holder has it.
        QVERIFY(holder.open(QIODevice::ReadWrite));
        c.comPort = pty.slaveName;
        error.clear();
        QVERIFY(!sendThermal(c, "x", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Can't open %1: ").arg(pty.slaveName)), qPrintable(error));
    }

    void spoolerQueueReceivesExactBytes()
    {
        if (!cupsProblem_.isEmpty())
            QSKIP(qPrintable(cupsProblem_));
        // Despite the name, the list holds the CUPS queues here, among them the one that
        // initTestCase() set up.
        QVERIFY(availableWindowsPrinters().contains(QStringLiteral("receipt")));
        PrinterConfig c;
        c.link = 1;
        c.printerName = QStringLiteral("receipt");
        QString error;
        QVERIFY2(sendThermal(c, goldenStream(), &error), qPrintable(error));
        // The job still has to pass through cupsd before it reaches the device, hence the large
        // limit. When the bytes differ, the job log goes into the failure message.
        const QByteArray arrived = cupsDevice_->take(30000);
        QVERIFY2(arrived == goldenStream(), qPrintable(cupsd_.jobLog()));
    }

    void spoolerFailures()
    {
        if (!cupsProblem_.isEmpty())
            QSKIP(qPrintable(cupsProblem_));
        PrinterConfig c;
        c.link = 1;
        c.printerName = QStringLiteral("nosuch");
        QString error;
        QVERIFY(!sendThermal(c, "x", &error));
        // 1030 is IPP's client-error-not-found.
        QCOMPARE(error, QStringLiteral("Can't open the printer \"nosuch\" (CUPS error 1030)."));

        // The private server has no default queue.
        c.printerName.clear();
        QVERIFY(!sendThermal(c, "x", &error));
        QCOMPARE(error, QStringLiteral("No printer selected (Settings > Preferences > Receipt > Printer)."));
    }
};

QUORVANE_TEST_MAIN(TestReceiptOutput)
#include "tst_receiptoutput.moc"
