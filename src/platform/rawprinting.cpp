/*
 * Passes ready-made printer bytes to a named queue, through the Windows spooler or through CUPS,
 * chosen at compile time. In both branches send first opens or looks up the queue and reports
 * OpenFailed if that does not work; trouble after that point is SendFailed, and a default Result
 * means sent. The error number belongs to the spooler in use, which is why its name is offered
 * alongside.
 */
#include "platform/rawprinting.h"

#ifdef Q_OS_WIN

#include <string>

#include <windows.h>
#include <winspool.h>

namespace RawPrinting {

QString defaultPrinterName()
{
    DWORD needed = 0;
    // This first call has no buffer and is made only for the size, which counts the terminating
    // null.
    GetDefaultPrinterW(nullptr, &needed);
    if (needed == 0)
        return {};
    std::wstring name(needed, L'\0');
    if (!GetDefaultPrinterW(name.data(), &needed))
        return {};
    // Converting from c_str() stops at the first null, so the terminator does not end up in the
    // QString.
    return QString::fromWCharArray(name.c_str());
}

QString spoolerName()
{
    return QStringLiteral("Windows");
}

Result send(const QString& printerName, const QByteArray& bytes, const QString& documentName)
{
    std::wstring name = printerName.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return {Result::OpenFailed, static_cast<long>(GetLastError())};

    std::wstring docName = documentName.toStdWString();
    std::wstring dataType = L"RAW";
    DOC_INFO_1W info{};
    info.pDocName = docName.data();
    info.pOutputFile = nullptr;
    info.pDatatype = dataType.data();

    // Level 1 tells the spooler that the structure is a DOC_INFO_1; a job number of 0 means the
    // document was not started.
    const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    const bool pageStarted = job != 0 && StartPagePrinter(printer);
    DWORD written = 0;
    const bool wrote = pageStarted
        && WritePrinter(printer, const_cast<char*>(bytes.constData()), static_cast<DWORD>(bytes.size()), &written);
    Result result;
    // A write that took fewer bytes than given counts as failed.
    if (wrote && written == static_cast<DWORD>(bytes.size())) {
        EndPagePrinter(printer);
        EndDocPrinter(printer);
    } else {
        // Ends only what was started: the page if it began, the document if it has a job number.
        if (pageStarted)
            EndPagePrinter(printer);
        if (job != 0)
            EndDocPrinter(printer);
        result = {Result::SendFailed, static_cast<long>(GetLastError())};
    }
    ClosePrinter(printer);
    return result;
}

} // namespace RawPrinting

#else

#include <cups/cups.h>

namespace RawPrinting {

QString defaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QString name;
    // Null for name and instance asks CUPS for the default destination.
    if (cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests))
        name = QString::fromUtf8(dest->name);
    // The name was copied into a QString first, because dest points into the list freed here.
    cupsFreeDests(count, dests);
    return name;
}

QString spoolerName()
{
    return QStringLiteral("CUPS");
}

Result send(const QString& printerName, const QByteArray& bytes, const QString& documentName)
{
    // These arrays stay in named variables because the CUPS calls below use pointers into them.
    const QByteArray name = printerName.toUtf8();
    const QByteArray title = documentName.toUtf8();

    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return {Result::OpenFailed, static_cast<long>(cupsLastError())};
    // The lookup only proves that the queue exists; later calls address it by name.
    cupsFreeDests(1, dest);

    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (job == 0)
        return {Result::SendFailed, static_cast<long>(cupsLastError())};

    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
    // ready for data.
    bool ok = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(),
                                CUPS_FORMAT_RAW, 1)
        == HTTP_STATUS_CONTINUE;
    ok = ok
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()))
            == HTTP_STATUS_CONTINUE;
    // Finishing also ends a document that failed half-way.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    // IPP success codes form a range that ends at this value; higher ones are errors.
    ok = ok && finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!ok) {
        // Read before cancelling, since the cancel request sets a last error of its own.
        const long code = static_cast<long>(cupsLastError());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return {Result::SendFailed, code};
    }
    return {};
}

} // namespace RawPrinting

#endif
