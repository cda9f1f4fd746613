#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// This till's receipt printer set-up, kept in the per-till settings store
// (organisation "QuorvanePOS", application "ReceiptPrinter").
struct PrinterConfig
{
    int mode = 0;       // 0 PDF, 1 thermal, 2 standard
    int link = 1;       // 0 serial, 1 spooler printer, 2 network
    QString comPort = QStringLiteral("COM1");
    int baud = 9600;
    QString printerName; // empty: the system's default printer
    QString host;
    int port = 9100;
    int columns = 42;   // clamped to 24 .. 64 when read
    bool alsoPdf = true;
    bool cut = true;
    bool openDrawer = false;

    // Reads the stored set-up; a stored port outside 1-65535 reads as 9100.
    static PrinterConfig load();
    void save() const;
};

// Names of the installed printers.
QStringList availableWindowsPrinters();

// A TCP port a network printer can listen on.
inline bool isValidPrinterPort(int port)
{
    return port >= 1 && port <= 65535;
}

// Names of the serial ports present, in the platform's order.
QStringList availableComPorts();

// Sends a finished ESC/POS stream over the configured link. True when every
// byte was handed over; on failure fills error (which may be null).
bool sendThermal(const PrinterConfig& config, const QByteArray& bytes, QString* error);
