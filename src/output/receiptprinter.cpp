/*
 * Turns a Receipt into plain text and HTML and sends them to the configured output. printReceipt()
 * is the main path: it remembers the receipt, loads the printer set-up, sets the line width for
 * the text and then sends text to a thermal printer or HTML to a standard printer, a PDF file or
 * both. The two generators read the same company details, tax label and invoice provider. On this
 * path a failure leaves its reason in lastError_, while printTestPage() works on the configuration
 * it is given and reports through its error pointer.
 */
#include "output/receiptprinter.h"

#include "access/moneyformat.h"
#include "data/privatefiles.h"
#include "output/escpos.h"
#include "output/pdffile.h"
#include "output/qrcode.h"
#include "output/receiptlayout.h"
#include "output/receiptoutput.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextStream>


using namespace ReceiptLayout;

namespace {

const QString kNoPrinter = QStringLiteral("No printer selected (Settings > Preferences > Receipt > Printer).");

// "Points (150 pts)": the points a sale redeemed, shown with their value.
QString pointsLabel(const Receipt& r)
{
    return QStringLiteral("Points (%1 pts)").arg(r.loyaltyPointsRedeemed);
}

QString rule(QChar c, int width)
{
    return QString(qMax(width, 0), c);
}

// 1600 -> "16", 1650 -> "16.5", 1625 -> "16.25", 805 -> "8.05".
QString rateText(int rateBp)
{
    if (rateBp % 100 == 0)
        return QString::number(rateBp / 100);
    // Only one zero can trail here, because whole percents have returned already: 1650 gives
    // "16.50" and then "16.5".
    QString text = QString::number(rateBp / 100.0, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

// Rate letters appear from two tax rates on. Below that the receipt shows one tax line with
// taxTotal.
bool multiRate(const Receipt& r)
{
    return r.taxes.size() >= 2;
}

QString rateLetter(const Receipt& r, const CartItem& item)
{
    if (!multiRate(r))
        return {};
    // A negative rate means the receipt's default, while 0 is a rate of its own. With taxes of
    // 1600 and 800 and a default of 1600, an item at -1 gets A and an item at 800 gets B.
    const int rate = item.taxRateBp < 0 ? r.defaultRateBp : item.taxRateBp;
    // The letter is the position in r.taxes. The tax lines take their letters from the same order
    // through letterAt(), so both must walk the list alike. An item whose rate is not in the list
    // gets no letter.
    for (qsizetype i = 0; i < r.taxes.size() && i < 26; ++i)
        if (r.taxes.at(i).rateBp == rate)
            return QString(QChar(u'A' + int(i)));
    return {};
}

QString letterAt(qsizetype i)
{
    return QString(QChar(u'A' + int(i)));
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Amounts carry the shop's own currency symbol, so they are escaped too.
QString money(Money amount)
{
    return esc(formatMoney(amount));
}

// A receipt names its customer: it is for the till's own user only. Missing
// folders are made owner-only; an existing one only loses what others may
// do, so a mode its user set stricter stays. A disk that keeps no modes
// still takes the receipt: the file itself is owner-only where it can be.
bool makeOwnerOnlyFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions now = QFile::permissions(path);
        // Takes away the group and other bits alone: 0755 becomes 0700, and 0500 stays as it is.
        if (now & others)
            QFile::setPermissions(path, now & ~others);
        return true;
    }
    // The folder gets its permissions as it is made, with no second step that could fail. mkdir()
    // makes one level, so the parent must exist already; a plain file at this path gives false.
    return !info.exists() && QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Documents/<application>/Receipts: a till started with "--instance NAME"
// runs as "QuorvanePOS-NAME" and keeps its receipts apart from the others.
QString receiptsFolderName()
{
    const QString application = QCoreApplication::applicationName();
    return application.startsWith(QLatin1String("QuorvanePOS-")) ? application : QStringLiteral("QuorvanePOS");
}

QString receiptsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + receiptsFolderName() + QStringLiteral("/Receipts");
}

bool makeReceiptsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString own = documents + QLatin1Char('/') + receiptsFolderName();
    const bool ownIsNew = !QFileInfo::exists(own);
    // The folders are made from the outside in, one level at a time. The documents folder and an
    // application folder that exists already keep their permissions; only a new application folder
    // is made owner-only. The last test turns down a plain file that has the folder's name.
    if (!QDir().mkpath(documents) || (ownIsNew && !makeOwnerOnlyFolder(own)) || !QFileInfo(own).isDir())
        return false;
    return makeOwnerOnlyFolder(receiptsFolder());
}

bool printHtmlOn(const QString& printerName, const QString& html, QString* error)
{
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                    : QPrinterInfo::printerInfo(printerName);
    // Both a system without a default printer and a name that is not installed give a null info,
    // so both end in the same message.
    if (info.isNull()) {
        if (error)
            *error = kNoPrinter;
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    QTextDocument document;
    document.setHtml(html);
    // The document is paginated here for the printable area in points, not left to print() to lay
    // out with margins of its own.
    document.setPageSize(printer.pageRect(QPrinter::Point).size());
    document.print(&printer);
    // print() returns nothing, so the printer's state is what tells of a failure.
    if (printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error.");
        return false;
    }
    return true;
}

} // namespace

ReceiptPrinter::ReceiptPrinter()
    : companyName_(QStringLiteral("Quorvane POS")),
      companyAddress_(QStringLiteral("Shop address not set")),
      companyPhone_(QStringLiteral("000 000 000")),
      companyTaxId_(QStringLiteral("TAX-000000")),
      receiptFooter_(QStringLiteral("Thank you for your purchase!\nCome again!")),
      settings_(std::make_unique<QSettings>(QStringLiteral("QuorvanePOS"), QStringLiteral("ReceiptPrinter")))
{
    // Each member already holds its default and passes it as the fallback, so a key that was never
    // stored leaves the member unchanged.
    companyName_ = settings_->value(QStringLiteral("company/name"), companyName_).toString();
    companyAddress_ = settings_->value(QStringLiteral("company/address"), companyAddress_).toString();
    companyPhone_ = settings_->value(QStringLiteral("company/phone"), companyPhone_).toString();
    companyTaxId_ = settings_->value(QStringLiteral("company/taxId"), companyTaxId_).toString();
    receiptFooter_ = settings_->value(QStringLiteral("receipt/footer"), receiptFooter_).toString();
}

void ReceiptPrinter::setCompanyInfo(const QString& name, const QString& address, const QString& phone,
                                    const QString& taxId)
{
    // Members and store change together, so the next receipt shows the new details without loading
    // them again.
    companyName_ = name;
    companyAddress_ = address;
    companyPhone_ = phone;
    companyTaxId_ = taxId;
    settings_->setValue(QStringLiteral("company/name"), name);
    settings_->setValue(QStringLiteral("company/address"), address);
    settings_->setValue(QStringLiteral("company/phone"), phone);
    settings_->setValue(QStringLiteral("company/taxId"), taxId);
}

void ReceiptPrinter::setReceiptFooter(const QString& footer)
{
    receiptFooter_ = footer;
    settings_->setValue(QStringLiteral("receipt/footer"), footer);
}

void ReceiptPrinter::setSmtpConfig(const SmtpConfig& config)
{
    // Held in memory only; unlike the company details it is not written to settings_.
    smtpConfig = config;
}

Receipt ReceiptPrinter::getLastReceipt() const
{
    return lastReceipt_;
}

QString ReceiptPrinter::getLastError() const
{
    return lastError_;
}

TaxInvoiceInfo ReceiptPrinter::invoiceFor(int saleId) const
{
    // Without a provider the result is a default-constructed TaxInvoiceInfo, so the caller needs
    // no test of its own.
    return taxInvoiceProvider ? taxInvoiceProvider(saleId) : TaxInvoiceInfo{};
}

QString ReceiptPrinter::taxIdLabel() const
{
    // The comparison is exact: "VAT" changes the wording, "vat" does not.
    return taxLabel == QLatin1String("VAT") ? QStringLiteral("VAT No: ") : QStringLiteral("TAX ID: ");
}

bool ReceiptPrinter::printReceipt(const Receipt& receipt)
{
    // Remembered before anything is printed, so a receipt whose printing failed can still be
    // printed again.
    lastReceipt_ = receipt;
    lastError_.clear();

    const PrinterConfig config = PrinterConfig::load();
    // generateReceiptText() lays its lines out to lineWidth_, so the width must be set before the
    // text is made.
    lineWidth_ = config.columns;
    const QString html = generateReceiptHTML(receipt);
    // The name is made from the sale and the sale's own time, not the time of printing. A reprint
    // therefore gets the same name and takes the place of the earlier PDF.
    const QString fileName = QStringLiteral("Receipt_%1_%2.pdf")
                                 .arg(receipt.saleId)
                                 .arg(receipt.dateTime.toString(QStringLiteral("yyyyMMdd_hhmmss")));

    bool result = true;
    if (config.mode == 1) {
        const TaxInvoiceInfo info = invoiceFor(receipt.saleId);
        // The drawer opens for a payment method that contains "Cash" in upper or lower case, so
        // "Cash + Card" counts as well. The other two modes do not open it.
        const bool drawer = config.openDrawer
            && receipt.paymentMethod.contains(QLatin1String("Cash"), Qt::CaseInsensitive);
        result = printToThermal(generateReceiptText(receipt), drawer, info.qrUrl);
    } else if (config.mode == 2) {
        result = printToStandard(html);
    }

    if (config.mode == 0 || config.alsoPdf) {
        // A printer failure stays the reported one even if the PDF fails too.
        const QString printerError = lastError_;
        const bool saved = saveToPDF(html, fileName);
        // saveToPDF() clears lastError_ when it succeeds, so without this step a good PDF would
        // wipe out the printer's message.
        if (!printerError.isEmpty())
            lastError_ = printerError;
        // The PDF decides the result only in PDF mode. As a copy beside a printer, its failure
        // shows in lastError_ while the result stays the printer's.
        if (config.mode == 0)
            result = saved;
    }
    return result;
}

bool ReceiptPrinter::reprintLastReceipt()
{
    // A sale id of 0 counts as no receipt yet. The last receipt is a member that is not stored, so
    // it does not outlive this object.
    if (lastReceipt_.saleId == 0) {
        lastError_ = QStringLiteral("No previous receipt to reprint");
        return false;
    }
    // printReceipt() assigns its argument to lastReceipt_. The copy keeps it from reading and
    // replacing the same object.
    const Receipt again = lastReceipt_;
    return printReceipt(again);
}

bool ReceiptPrinter::printToThermal(const QString& text, bool openDrawer, const QString& qrUrl)
{
    const PrinterConfig config = PrinterConfig::load();
    QString error;
    if (!sendThermal(config, EscPos::buildReceipt(text, config.cut, openDrawer, qrUrl), &error)) {
        lastError_ = QStringLiteral("Receipt printer: ") + error;
        qWarning().noquote() << lastError_;
        return false;
    }
    return true;
}

bool ReceiptPrinter::printToStandard(const QString& html)
{
    const PrinterConfig config = PrinterConfig::load();
    QString error;
    if (!printHtmlOn(config.printerName, html, &error)) {
        lastError_ = QStringLiteral("Receipt printer: ") + error;
        qWarning().noquote() << lastError_;
        return false;
    }
    return true;
}

bool ReceiptPrinter::saveToPDF(const QString& html, const QString& fileName)
{
    const QString folder = receiptsFolder();
    if (!makeReceiptsFolder()) {
        lastError_ = QStringLiteral("Could not create the receipts folder: ") + folder;
        qWarning().noquote() << lastError_;
        return false;
    }
    const QString path = folder + QLatin1Char('/') + fileName;
    // Written under another name first: a reprint that fails half way
    // leaves the earlier copy of the receipt as it was.
    const PdfFile::Partial temporary(path);
    const QString partial = temporary.path();
    // Made owner-only before the printer writes into it; the rename keeps it so.
    if (!PrivateFiles::prepareFile(partial)) {
        lastError_ = QStringLiteral("Could not open the receipt PDF for writing: ") + path;
        qWarning().noquote() << lastError_;
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    printer.setOutputFileName(partial);
    // resolution() is in dots per inch, and an inch has 25.4 mm: 1200 dots per inch are about 47.2
    // dots per mm.
    const double dotsPerMm = printer.resolution() / 25.4;

    QTextDocument document;
    // The layout measures with the printer's resolution from here on. Measured for the screen, the
    // text would come out far too small against a width given in printer dots.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDocumentMargin(0);
    document.setDefaultFont(QFont(QStringLiteral("Courier New"), 9));
    document.setHtml(html);
    // The 80 mm page less 5 mm on each side leaves 70 mm for the text.
    document.setTextWidth(70 * dotsPerMm);

    // The page grows with the text, so the receipt is not cut into pages: a text 180 mm high gives
    // a page of 190 mm, with 5 mm free above and below. The height is known only after the text
    // width is set, and the page size must be in place before the painter begins the first page.
    const double heightMm = document.size().height() / dotsPerMm + 10;
    printer.setPageSize(QPageSize(QSizeF(80, heightMm), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(&printer)) {
        // prepareFile() has already made the partial file, so it is removed when painting cannot
        // start.
        QFile::remove(partial);
        lastError_ = QStringLiteral("Could not open the receipt PDF for writing: ") + path;
        qWarning().noquote() << lastError_;
        return false;
    }
    // The document and the page both have margins of 0, so this shift alone makes the left and top
    // margins.
    painter.translate(5 * dotsPerMm, 5 * dotsPerMm);
    document.drawContents(&painter);
    // The PDF is finished only when the painter ends, so this must come before commit(), which is
    // told how it went.
    const bool ended = painter.end();

    QString error;
    if (PdfFile::commit(partial, path, ended, &error)) {
        lastError_.clear();
        qDebug().noquote() << "Receipt saved to:" << path;
        return true;
    }
    lastError_ = QStringLiteral("The receipt PDF could not be saved: ") + error;
    qWarning().noquote() << lastError_;
    return false;
}

// Uses the configuration passed in, not the stored one, so a set-up can be tried before it is
// saved. It leaves lineWidth_, lastError_ and the last receipt alone.
bool ReceiptPrinter::printTestPage(const PrinterConfig& config, QString* error)
{
    if (config.mode == 0) {
        if (error)
            *error = QStringLiteral("Choose a printer mode (Thermal or Standard) first.");
        return false;
    }
    const int w = config.columns;
    QString text;
    QTextStream out(&text);
    // The title has 12 characters, so at 42 columns 15 spaces centre it.
    out << QString(qMax((w - 12) / 2, 0), QLatin1Char(' ')) << "PRINTER TEST\n"
        << rule(u'=', w) << "\n"
        << "QuorvanePOS test print\n"
        << "Width: " << w << " columns\n"
        << "Amount: " << formatMoney(moneyFromMajor(1234.56)) << "\n"
        << QStringLiteral("Accents: é è ü ñ  £ €") << "\n"
        << rule(u'=', w)
        << "\nIf you can read this clearly,\nthe printer is set up correctly.\n";
    out.flush();
    // The fixed lines can be wider than a narrow roll: at 24 columns "If you can read this
    // clearly," has 29 characters and breaks before its last word.
    text = fitLines(text, w);

    // The drawer stays shut in a test whatever openDrawer says, while the cut setting is followed.
    if (config.mode == 1)
        return sendThermal(config, EscPos::buildReceipt(text, config.cut, false, QString()), error);
    // HTML would merge the spaces that centre the title into one; the pre element keeps them and
    // the line breaks.
    const QString html = QStringLiteral("<pre style=\"font-family:Consolas,monospace;font-size:10pt;\">")
        + esc(text) + QStringLiteral("</pre>");
    return printHtmlOn(config.printerName, html, error);
}

QString ReceiptPrinter::generateReceiptText(const Receipt& r) const
{
    const int w = lineWidth_;
    const bool lettered = multiRate(r);

    // The amount column takes the widest amount of the receipt; below the
    // usual 12 it never shrinks, so ordinary receipts keep their columns.
    Columns columns;
    columns.width = w;
    // One column for a space and one for the letter.
    columns.letter = lettered ? 2 : 0;
    // Each amount that goes into the amount column below must be in this list. One left out could
    // be wider than the column and would then start further left than the others.
    QStringList amounts = {formatMoney(r.subtotal), formatMoney(r.taxTotal), formatMoney(r.total),
                           formatMoney(r.amountPaid), formatMoney(r.changeDue)};
    for (const TaxBreakdown& tax : r.taxes)
        amounts << formatMoney(tax.tax);
    if (r.discount > 0)
        amounts << QStringLiteral("-") + formatMoney(r.discount);
    if (r.storeCreditUsed > 0)
        amounts << formatMoney(r.storeCreditUsed);
    if (r.loyaltyPointsRedeemed > 0)
        amounts << formatMoney(r.loyaltyPointsValue);
    for (const CartItem& item : r.items) {
        amounts << formatMoney(moneyMul(item.price, item.quantity));
        // One column more than the digits keeps a space behind the quantity: the usual 6 columns
        // serve up to 5 digits, and 123456 widens them to 7.
        columns.quantity = qMax(columns.quantity, int(QString::number(item.quantity).size()) + 1);
    }
    for (const QString& amount : amounts)
        columns.amount = qMax(columns.amount, int(charCount(amount)));

    QString text;
    QTextStream out(&text);
    const auto lines = [&out](const QStringList& rows) {
        for (const QString& row : rows)
            out << row << "\n";
    };
    lines(centred(companyName_, w));
    lines(centred(companyAddress_, w));
    lines(centred(QStringLiteral("Tel: ") + companyPhone_, w));
    if (!companyTaxId_.isEmpty())
        lines(centred(taxIdLabel() + companyTaxId_, w));
    out << rule(u'=', w) << "\n";
    out << "Sale #: " << r.saleId << "\n";
    out << "Date: " << r.dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << "\n";
    if (!r.customerName.isEmpty())
        out << "Customer: " << oneLine(r.customerName) << "\n";
    if (!r.cashierName.isEmpty())
        out << "Cashier: " << oneLine(r.cashierName) << "\n";
    out << rule(u'=', w) << "\n\n";

    lines(columns.itemRow(QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Total")));
    out << rule(u'-', w) << "\n";
    for (const CartItem& item : r.items) {
        // The suffix takes the two columns set aside in columns.letter. An item without a rate
        // letter gets just the space.
        lines(columns.itemRow(oneLine(item.productName), QString::number(item.quantity),
                              formatMoney(moneyMul(item.price, item.quantity)),
                              lettered ? QStringLiteral(" ") + rateLetter(r, item) : QString()));
        // The unit price gives up its " each", then its indent, before it
        // would pass the paper.
        const QString price = formatMoney(item.price);
        QString each = QStringLiteral("  @ ") + price + QStringLiteral(" each");
        if (charCount(each) > w)
            each = QStringLiteral("  @ ") + price;
        if (charCount(each) > w)
            each = QStringLiteral("@ ") + price;
        out << each << "\n";
    }
    out << rule(u'-', w) << "\n\n";

    const QString label = oneLine(taxLabel);
    lines(columns.amountRow(QStringLiteral("Subtotal:"), formatMoney(r.subtotal)));
    // With two or more rates each one shows its own tax, in lines such as "A = VAT 16%:", and
    // taxTotal is not printed.
    if (!lettered) {
        lines(columns.amountRow(label + QStringLiteral(":"), formatMoney(r.taxTotal)));
    } else {
        for (qsizetype i = 0; i < r.taxes.size(); ++i) {
            // One arg() call fills all three places, so a percent sign with a digit in the tax
            // label is not taken for a place to fill. The last percent sign has no digit after it
            // and stays.
            const QString rateLabel = QStringLiteral("%1 = %2 %3%:").arg(letterAt(i), label, rateText(r.taxes[i].rateBp));
            lines(columns.amountRow(rateLabel, formatMoney(r.taxes[i].tax)));
        }
    }
    // The discount is a positive amount on the receipt and gets its minus sign here; the widths
    // above counted that sign too.
    if (r.discount > 0) {
        lines(columns.amountRow(QStringLiteral("Discount:"), QStringLiteral("-") + formatMoney(r.discount)));
        // A long reason may pass the width at this point. fitLines() wraps it at the end and keeps
        // the indent of two spaces.
        if (!r.discountReason.isEmpty())
            out << "  (" << oneLine(r.discountReason) << ")\n";
    }
    out << rule(u'=', w) << "\n";
    lines(columns.amountRow(QStringLiteral("TOTAL:"), formatMoney(r.total)));
    out << rule(u'=', w) << "\n\n";

    out << "Payment: " << oneLine(r.paymentMethod) << "\n";
    if (!r.paymentReference.isEmpty())
        out << "Ref: " << oneLine(r.paymentReference) << "\n";
    if (r.storeCreditUsed > 0)
        lines(columns.amountRow(QStringLiteral("Store Credit:"), formatMoney(r.storeCreditUsed)));
    if (r.loyaltyPointsRedeemed > 0)
        lines(columns.amountRow(pointsLabel(r) + QLatin1Char(':'), formatMoney(r.loyaltyPointsValue)));
    lines(columns.amountRow(QStringLiteral("Paid:"), formatMoney(r.amountPaid)));
    if (r.changeDue > 0)
        lines(columns.amountRow(QStringLiteral("Change:"), formatMoney(r.changeDue)));

    if (taxInvoiceProvider) {
        const TaxInvoiceInfo info = taxInvoiceProvider(r.saleId);
        // The text carries the invoice lines alone. The address for the QR code reaches the
        // thermal printer apart from it, through printToThermal().
        if (!info.lines.isEmpty()) {
            out << "\n" << rule(u'-', w) << "\n";
            for (const QString& line : info.lines)
                lines(centred(line, w));
        }
    }

    out << "\n" << rule(u'=', w) << "\n";
    // Each line of the footer is centred by itself, because centred() would turn the line breaks
    // into spaces and join them.
    for (const QString& part : receiptFooter_.split(QLatin1Char('\n')))
        lines(centred(part, w));
    out.flush();
    // Whatever line still passes the paper is wrapped here, not by the
    // printer, which would carry its last characters over alone.
    return fitLines(text, w);
}

QString ReceiptPrinter::generateReceiptHTML(const Receipt& r) const
{
    const QString sep = QStringLiteral("<div style=\"border-top:1px dashed #000; margin:6px 0; height:0;\"></div>");
    // This opens a table, and amountCell below opens a cell. The code that uses them has to write
    // the closing tags.
    const QString sumTable = QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" style=\"font-size:9.5pt;\">");
    const bool lettered = multiRate(r);
    // An amount or a quantity never wraps inside its cell (nor the Qty
    // heading): its column takes the width of its largest text and the
    // names wrap instead.
    const QString amountCell = QStringLiteral("<td valign=\"top\" align=\"right\" style=\"white-space:nowrap;\">");

    QString html;
    QTextStream out(&html);
    // The page is read by QTextDocument, in printHtmlOn() and saveToPDF(). It knows only a part of
    // HTML and CSS, so markup added here has to stay within that part.
    out << "<html><body style=\"font-family:'Courier New',monospace; font-size:10pt; color:#000;\">";

    out << "<div style=\"text-align:center;\">"
        << "<div style=\"font-size:15pt; font-weight:bold;\">" << esc(companyName_) << "</div>";
    // An empty address or phone leaves out its whole line, whereas generateReceiptText() still
    // writes one for it.
    if (!companyAddress_.isEmpty())
        out << "<div>" << esc(companyAddress_) << "</div>";
    if (!companyPhone_.isEmpty())
        out << "<div>Tel: " << esc(companyPhone_) << "</div>";
    if (!companyTaxId_.isEmpty())
        out << "<div style=\"font-size:8pt; color:#444;\">" << taxIdLabel() << esc(companyTaxId_) << "</div>";
    out << "</div>" << sep;

    out << "<div style=\"font-weight:bold;\">Receipt #" << r.saleId << "</div>"
        << "<div style=\"font-size:8pt; color:#444;\">"
        << esc(r.dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) << "</div>";
    if (!r.customerName.isEmpty())
        out << "<div style=\"font-size:8pt;\">Customer: " << esc(r.customerName) << "</div>";
    if (!r.cashierName.isEmpty())
        out << "<div style=\"font-size:8pt;\">Cashier: " << esc(r.cashierName) << "</div>";
    out << sep;

    // The three widths add up to 100 per cent, and the rows below must keep to these three columns
    // or span them.
    out << "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" style=\"font-size:9pt;\">"
        << "<tr style=\"font-weight:bold;\"><td width=\"58%\">Item</td><td width=\"12%\" align=\"center\" style=\"white-space:nowrap;\">Qty</td>"
           "<td width=\"30%\" align=\"right\">Amount</td></tr>";
    for (const CartItem& item : r.items) {
        out << "<tr><td valign=\"top\">" << esc(item.productName);
        const QString letter = rateLetter(r, item);
        // The letter is empty on a receipt with fewer than two rates and for an item whose rate is
        // not listed, so no empty brackets are printed.
        if (!letter.isEmpty())
            out << " <b>[" << letter << "]</b>";
        out << "</td>"
            << "<td valign=\"top\" align=\"center\" style=\"white-space:nowrap;\">" << item.quantity << "</td>"
            << amountCell << money(moneyMul(item.price, item.quantity)) << "</td>"
            << "</tr>"
            // The unit price has the row's whole width below the name, so
            // it stays whole however narrow the amounts leave the name.
            << "<tr><td colspan=\"3\" style=\"white-space:nowrap;\"><span style=\"font-size:7.5pt; color:#555;\">@ "
            << money(item.price) << "</span></td></tr>";
    }
    out << "</table>" << sep;

    out << sumTable << "<tr><td>Subtotal</td>" << amountCell << money(r.subtotal) << "</td></tr>";
    // The same choice as in generateReceiptText(), with lines such as "[A] VAT 16%". The two must
    // change together, or the paper and the PDF of one sale would differ.
    if (!lettered) {
        out << "<tr><td>" << esc(taxLabel) << "</td>" << amountCell << money(r.taxTotal) << "</td></tr>";
    } else {
        for (qsizetype i = 0; i < r.taxes.size(); ++i)
            out << "<tr><td>[" << letterAt(i) << "] " << esc(taxLabel) << " " << rateText(r.taxes[i].rateBp)
                << "%</td>" << amountCell << money(r.taxes[i].tax) << "</td></tr>";
    }
    if (r.discount > 0) {
        out << "<tr><td>Discount";
        if (!r.discountReason.isEmpty())
            out << " <span style=\"font-size:7.5pt; color:#555;\">(" << esc(r.discountReason) << ")</span>";
        out << "</td>" << amountCell << "-" << money(r.discount) << "</td></tr>";
    }
    out << "<tr style=\"font-weight:bold; font-size:12pt;\"><td>TOTAL</td>" << amountCell << money(r.total)
        << "</td></tr></table>" << sep;

    out << sumTable << "<tr><td>Payment</td><td align=\"right\">" << esc(r.paymentMethod) << "</td></tr>";
    if (!r.paymentReference.isEmpty())
        out << "<tr><td>Reference</td><td align=\"right\">" << esc(r.paymentReference) << "</td></tr>";
    if (r.storeCreditUsed > 0)
        out << "<tr><td>Store Credit</td>" << amountCell << money(r.storeCreditUsed) << "</td></tr>";
    // pointsLabel() gives fixed text and a number, so it needs no escaping.
    if (r.loyaltyPointsRedeemed > 0)
        out << "<tr><td>" << pointsLabel(r) << "</td>" << amountCell << money(r.loyaltyPointsValue) << "</td></tr>";
    out << "<tr><td>Amount Paid</td>" << amountCell << money(r.amountPaid) << "</td></tr>";
    if (r.changeDue > 0)
        out << "<tr style=\"font-weight:bold;\"><td>Change</td>" << amountCell << money(r.changeDue)
            << "</td></tr>";
    out << "</table>" << sep;

    if (taxInvoiceProvider) {
        const TaxInvoiceInfo info = taxInvoiceProvider(r.saleId);
        // An address without any lines is enough for this block, while the plain text needs at
        // least one line.
        if (!info.lines.isEmpty() || !info.qrUrl.isEmpty()) {
            out << "<div style=\"text-align:center; font-size:8pt;\">";
            // The first line is set in bold as the heading of the block.
            for (qsizetype i = 0; i < info.lines.size(); ++i)
                out << (i == 0 ? "<div style=\"font-weight:bold;\">" : "<div>") << esc(info.lines[i]) << "</div>";
            if (!info.qrUrl.isEmpty()) {
                // Each module is 3 pixels wide, with a margin of 2 modules. The smallest code has
                // 21 modules a side and gives a picture of (21 + 2 * 2) * 3 = 75 pixels.
                const QString picture = QrCode::encode(info.qrUrl).toPngDataUri(3, 2);
                // An address too long for the code gives an empty picture. The image is then left
                // out, and the link below still leads to the invoice.
                if (!picture.isEmpty())
                    out << "<div><img src=\"" << picture << "\"></div>";
                // Escaping turns "&" and double quotes into entities, so a quote in the address
                // cannot end the attribute early.
                out << "<div style=\"font-size:6.5pt; color:#444;\"><a href=\"" << esc(info.qrUrl)
                    << "\">Verify this invoice</a></div>";
            }
            out << "</div>" << sep;
        }
    }

    out << "<div style=\"text-align:center;\">";
    // HTML treats a line break as a space, so each line of the footer gets an element of its own.
    for (const QString& part : receiptFooter_.split(QLatin1Char('\n')))
        out << "<div>" << esc(part) << "</div>";
    out << "<div style=\"font-size:7.5pt; color:#666; margin-top:6px;\">Powered by QuorvanePOS</div>"
        << "</div></body></html>";
    out.flush();
    return html;
}
