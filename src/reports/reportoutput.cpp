/*
 * Turns report tables and HTML into printed pages, PDF files, CSV files and plain text files. A
 * table goes to paper or PDF through tableHtml, whose string writePdf hands to printHtml with a
 * printer set up for PDF output; writeTableCsv works from the raw cell values instead. The table
 * functions go through the rows already held and never read more, so a paged table must be read to
 * its end first. Failures come back as false, with the reason in *error when the caller passed
 * one.
 */
#include "reports/reportoutput.h"

#include "data/csvwriter.h"
#include "data/diskroom.h"
#include "output/pdffile.h"
#include "reports/reporttable.h"

#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

namespace ReportOutput {

bool printHtml(const QString& html, QPrinter& printer, QString* error)
{
    // A PDF goes into a temporary first, so a file cut short never takes
    // the place of the earlier one.
    PdfFile::Redirect pdf(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    QTextDocument doc;
    doc.setHtml(html);
    // Laid out at 96 dots per inch and scaled to the printer, as a screen
    // would show it; the layout breaks pages between lines and table rows.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // At 1200 dots per inch the scale is 12.5, so a page 9600 dots wide is laid out 768 units wide
    // and painted back at full size.
    const qreal scale = printer.logicalDpiY() / 96.0;
    const QSizeF pageSize(page.width() / scale, page.height() / scale);
    doc.setPageSize(pageSize);
    // An empty document still gives one page.
    const int pages = qMax(1, doc.pageCount());
    painter.scale(scale, scale);
    bool paged = true;
    for (int i = 0; i < pages; ++i) {
        // The first page is there once the painter has begun; calling newPage for it too would put
        // a blank sheet in front.
        if (i > 0 && !printer.newPage()) {
            paged = false;
            break;
        }
        // Save and restore undo the shift after every page, otherwise the shifts would add up.
        // With pages 1000 units high, page index 2 is moved up by 2000 so that the slice from 2000
        // to 3000 lands at the top of the sheet.
        painter.save();
        painter.translate(0, -i * pageSize.height());
        doc.drawContents(&painter, QRectF(QPointF(0, i * pageSize.height()), pageSize));
        painter.restore();
    }
    // The painter has to end before the commit below, since ending it is what finishes the output.
    const bool ended = painter.end();
    if (printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error.");
        return false;
    }
    if (!pdf.active())
        return true;
    // A failed page break or a failed end goes into the commit as false, so a PDF missing its last
    // pages does not count as stored.
    return pdf.commit(ended && paged, error);
}

bool writePdf(const QString& html, const QString& path, QString* error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Portrait);
    return printHtml(html, printer, error);
}

bool saveText(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The order matters: commit is reached only when the byte count matches and the flush
    // succeeded, and only commit puts the new file in place of the old one.
    if (file.write(bytes) != bytes.size() || !DiskRoom::flushed(file) || !file.commit()) {
        if (error)
            *error = DiskRoom::writeFailure(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeTableCsv(const ReportTable& table, const QString& path, QString* error)
{
    CsvWriter csv(path);
    if (!csv.open()) {
        if (error)
            *error = csv.lastError();
        return false;
    }
    csv.writeTextRow(table.headers());
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        QStringList cells;
        cells.reserve(table.columns.size());
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            // A row shorter than the column list gives an empty value here, written as empty text
            // or as zero by the column's kind.
            const QVariant& v = table.rows.at(r).value(c);
            switch (table.columns.at(c).kind) {
            case CellKind::Text:
                cells << Csv::text(v.toString());
                break;
            case CellKind::Integer:
                cells << Csv::number(v.toLongLong());
                break;
            case CellKind::Amount:
            case CellKind::Currency:
                cells << Csv::money(v.toLongLong());
                break;
            case CellKind::Tenths:
                // A stored 125 is written as 12.5, without the percent sign that cellText adds on
                // screen.
                cells << Csv::number(static_cast<double>(v.toLongLong()) / 10.0, 1);
                break;
            }
        }
        csv.writeRow(cells);
    }
    if (!csv.commit()) {
        if (error)
            *error = csv.lastError();
        return false;
    }
    return true;
}

QString tableHtml(const ReportTable& table, const QString& headerColor)
{
    QString h;
    // A size hint only: 100 rows reserve 8256 characters, and the string still grows when cells
    // are longer.
    h.reserve(256 + int(table.rows.size()) * 80);
    h += QStringLiteral("<html><head><style>table { border-collapse: collapse; width: 100%; }th, td { border: 1px "
                        "solid black; padding: 8px; text-align: left; }th { background-color: ");
    h += headerColor.toHtmlEscaped();
    h += QStringLiteral("; color: white; }h2 { color: #333333; }</style></head><body>");
    h += QStringLiteral("<h2>") + table.title.toHtmlEscaped() + QStringLiteral("</h2>");
    h += QStringLiteral("<p>") + table.banner.toHtmlEscaped() + QStringLiteral("</p>");
    h += QStringLiteral("<table><tr>");
    for (const ReportColumn& c : table.columns)
        h += QStringLiteral("<th>") + c.header.toHtmlEscaped() + QStringLiteral("</th>");
    h += QStringLiteral("</tr>");
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        h += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < table.columns.size(); ++c)
            h += QStringLiteral("<td>") + table.cellText(int(r), int(c)).toHtmlEscaped() + QStringLiteral("</td>");
        h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</table></body></html>");
    return h;
}

} // namespace ReportOutput
