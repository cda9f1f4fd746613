#pragma once

#include <QByteArray>
#include <QString>

// Raw printing through the platform's print spooler: the bytes reach the
// printer untouched (a RAW document on Windows, a raw CUPS job elsewhere).
namespace RawPrinting {

struct Result
{
    enum Stage { Sent, OpenFailed, SendFailed };
    Stage stage = Sent;
    long systemError = 0; // the spooler's error code when not sent
};

// The system's default printer queue, empty when there is none.
QString defaultPrinterName();

// Short name of the spooler whose codes Result::systemError carries.
QString spoolerName();

Result send(const QString& printerName, const QByteArray& bytes, const QString& documentName);

} // namespace RawPrinting
