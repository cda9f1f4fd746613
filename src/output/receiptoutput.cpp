/*
 * Loads and saves the printer set-up and carries a finished byte stream to the printer.
 * sendThermal() picks the route by link: a serial port, the system's spooler or a TCP socket. The
 * serial and network routes open a connection of their own for one stream, write it, wait within a
 * time limit until it has gone out and close again. The spooler route leaves that to RawPrinting.
 * The calls block, and the set-up passes from one call to the next only through the settings
 * store.
 */
#include "output/receiptoutput.h"

#include "platform/rawprinting.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QPrinterInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

constexpr int kSerialWriteMs = 5000;
constexpr int kConnectMs = 3000;
constexpr int kNetworkWriteMs = 5000;
constexpr int kDisconnectMs = 2000;

// ReceiptPrinter keeps its "company/" and "receipt/" keys in this same store, so the keys used
// here stay under "print/".
std::unique_ptr<QSettings> printerStore()
{
    return std::make_unique<QSettings>(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter"));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Waits until the device has written everything or the time is up.
template<typename Device>
bool drain(Device& device, int timeoutMs)
{
    // One deadline covers the whole loop, so a device that takes a few bytes at a time does not
    // get a fresh limit for each portion.
    QDeadlineTimer deadline(timeoutMs);
    while (device.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !device.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

bool sendSerial(const PrinterConfig& config, const QByteArray& bytes, QString* error)
{
    QSerialPort port;
    port.setPortName(config.comPort);
    port.setBaudRate(config.baud, QSerialPort::AllDirections);
    if (!port.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Can't open %1: %2").arg(config.comPort, port.errorString()));
        return false;
    }
    // write() only puts the bytes into a buffer. Without drain() the port would close at the
    // return with data still waiting.
    if (port.write(bytes) != bytes.size() || !drain(port, kSerialWriteMs)) {
        setError(error, QStringLiteral("Writing to %1 failed: %2").arg(config.comPort, port.errorString()));
        return false;
    }
    return true;
}

// The addresses of a printer's host within the connect limit. A name given
// to the socket itself would be looked up with a blocking call that no
// time-out covers, freezing the till while the network's name server is away.
QList<QHostAddress> lookUpWithin(const QString& host, const QDeadlineTimer& deadline, QString* why)
{
    // An IP address needs no look-up and returns before any event loop runs.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return {literal};
    // The callback writes to these locals by reference. The loop is its context object, so the
    // callback cannot run once this function has returned and the loop is gone.
    QEventLoop loop;
    QHostInfo found;
    bool answered = false;
    const int lookup = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo& info) {
        found = info;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
    // If the answer is there already, quit() came before exec() and would not end it, so the loop
    // must not start. User input is held back during the wait, so no click can start another
    // action in the middle of a print.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Both failures below return an empty list, which makes sendNetwork() skip its connection loop
    // and report the text in why.
    if (!answered) {
        QHostInfo::abortHostLookup(lookup);
        *why = QStringLiteral("looking up the name took too long");
        return {};
    }
    if (found.error() != QHostInfo::NoError || found.addresses().isEmpty()) {
        *why = found.errorString();
        return {};
    }
    return found.addresses();
}

bool sendNetwork(const PrinterConfig& config, const QByteArray& bytes, QString* error)
{
    const QString host = config.host.trimmed();
    if (host.isEmpty()) {
        setError(error, QStringLiteral("No printer address set (Settings > Preferences > Receipt > Printer)."));
        return false;
    }
    // A port beyond 16 bits would wrap round to some other port.
    if (!isValidPrinterPort(config.port)) {
        setError(error, QStringLiteral("The printer port %1 is not between 1 and 65535.").arg(config.port));
        return false;
    }
    // One limit covers the look-up and all addresses together: a look-up of 2000 ms leaves 1000 ms
    // for connecting.
    const QDeadlineTimer deadline(kConnectMs);
    QString why;
    const QList<QHostAddress> addresses = lookUpWithin(host, deadline, &why);
    QTcpSocket socket;
    bool connected = false;
    for (const QHostAddress& address : addresses) {
        // Brings the socket back to the unconnected state after a failed attempt, so the next
        // address can be tried.
        socket.abort();
        socket.connectToHost(address, static_cast<quint16>(config.port));
        // Once the limit has passed, each remaining address still gets an attempt of 1 ms.
        connected = socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())));
        if (connected)
            break;
        // Each failure replaces the one before it, so the message names the reason of the last
        // address tried.
        why = socket.errorString();
    }
    if (!connected) {
        setError(error, QStringLiteral("Can't reach the printer at %1:%2 (%3)").arg(config.host, QString::number(config.port), why));
        return false;
    }
    if (socket.write(bytes) != bytes.size() || !drain(socket, kNetworkWriteMs)) {
        setError(error, QStringLiteral("Sending to the network printer failed: ") + socket.errorString());
        return false;
    }
    socket.disconnectFromHost();
    // The connection may be closed already, and waiting on an unconnected socket gives only a
    // warning. The outcome of the wait is not tested, because the bytes have been written by now.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kDisconnectMs);
    return true;
}

bool sendWindowsPrinter(const PrinterConfig& config, const QByteArray& bytes, QString* error)
{
    QString name = config.printerName;
    if (name.isEmpty())
        name = RawPrinting::defaultPrinterName();
    // Still empty here means that neither the set-up nor the system names a printer.
    if (name.isEmpty()) {
        setError(error, QStringLiteral("No printer selected (Settings > Preferences > Receipt > Printer)."));
        return false;
    }
    const RawPrinting::Result result = RawPrinting::send(name, bytes, QStringLiteral("QuorvanePOS receipt"));
    switch (result.stage) {
    case RawPrinting::Result::Sent:
        return true;
    case RawPrinting::Result::OpenFailed:
        setError(error, QStringLiteral("Can't open the printer \"%1\" (%2 error %3).")
                            .arg(name, RawPrinting::spoolerName(), QString::number(result.systemError)));
        return false;
    // Leaves the switch for the message below it.
    case RawPrinting::Result::SendFailed:
        break;
    }
    setError(error, QStringLiteral("Sending to \"%1\" failed (%2 error %3).")
                        .arg(name, RawPrinting::spoolerName(), QString::number(result.systemError)));
    return false;
}

} // namespace

PrinterConfig PrinterConfig::load()
{
    const auto store = printerStore();
    // The struct's own defaults serve as the fallback for each key that was never stored.
    PrinterConfig c;
    const QString mode = store->value(QStringLiteral("print/mode"), QStringLiteral("pdf")).toString();
    // An unknown word reads as 0, the PDF mode; an unknown link below reads as 1, the spooler.
    c.mode = mode == QLatin1String("thermal") ? 1 : mode == QLatin1String("standard") ? 2 : 0;
    const QString link = store->value(QStringLiteral("print/link"), QStringLiteral("windows")).toString();
    c.link = link == QLatin1String("serial") ? 0 : link == QLatin1String("network") ? 2 : 1;
    c.comPort = store->value(QStringLiteral("print/comPort"), c.comPort).toString();
    c.baud = store->value(QStringLiteral("print/baud"), c.baud).toInt();
    c.printerName = store->value(QStringLiteral("print/printerName"), c.printerName).toString();
    c.host = store->value(QStringLiteral("print/host"), c.host).toString();
    const int port = store->value(QStringLiteral("print/port"), c.port).toInt();
    if (isValidPrinterPort(port))
        c.port = port;
    // A stored 100 reads as 64, and a text that is not a number counts as 0 and reads as 24.
    c.columns = qBound(24, store->value(QStringLiteral("print/columns"), c.columns).toInt(), 64);
    c.alsoPdf = store->value(QStringLiteral("print/alsoPdf"), c.alsoPdf).toBool();
    c.cut = store->value(QStringLiteral("print/cut"), c.cut).toBool();
    c.openDrawer = store->value(QStringLiteral("print/openDrawer"), c.openDrawer).toBool();
    return c;
}

void PrinterConfig::save() const
{
    const auto store = printerStore();
    // Mode and link are stored as words that load() must know. A number outside the known ones is
    // written as the word for the default.
    store->setValue(QStringLiteral("print/mode"),
                    mode == 1   ? QStringLiteral("thermal")
                    : mode == 2 ? QStringLiteral("standard")
                                : QStringLiteral("pdf"));
    store->setValue(QStringLiteral("print/link"),
                    link == 0   ? QStringLiteral("serial")
                    : link == 2 ? QStringLiteral("network")
                                : QStringLiteral("windows"));
    store->setValue(QStringLiteral("print/comPort"), comPort);
    store->setValue(QStringLiteral("print/baud"), baud);
    store->setValue(QStringLiteral("print/printerName"), printerName);
    store->setValue(QStringLiteral("print/host"), host);
    // A port out of range is not stored; the last good one stays.
    if (isValidPrinterPort(port))
        store->setValue(QStringLiteral("print/port"), port);
    store->setValue(QStringLiteral("print/columns"), columns);
    store->setValue(QStringLiteral("print/alsoPdf"), alsoPdf);
    store->setValue(QStringLiteral("print/cut"), cut);
    store->setValue(QStringLiteral("print/openDrawer"), openDrawer);
}

QStringList availableWindowsPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

QStringList availableComPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

bool sendThermal(const PrinterConfig& config, const QByteArray& bytes, QString* error)
{
    switch (config.link) {
    case 0:
        return sendSerial(config, bytes, error);
    case 1:
        return sendWindowsPrinter(config, bytes, error);
    case 2:
        return sendNetwork(config, bytes, error);
    default:
        return false;
    }
}
