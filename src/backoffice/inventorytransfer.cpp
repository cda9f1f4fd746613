#include "backoffice/inventorytransfer.h"

#include "access/moneyformat.h"
#include "backoffice/inventorystockwrite.h"
#include "data/boundquery.h"
#include "data/csvwriter.h"
#include "data/database.h"
#include "selling/inventorymanager.h"

#include <QFileInfo>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextDocument>
#include <cmath>

namespace {

constexpr double kMoneyLimit = 9.2e18; // hundredths

// One record of an RFC 4180 file and the line it starts on.
struct Record
{
    int line = 0;
    QStringList fields;
    QString raw;
};

QList<Record> readRecords(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<Record> out;
    Record current;
    QString field;
    bool quoted = false;
    int line = 1;
    current.line = 1;
    qsizetype start = 0;
    auto finish = [&](qsizetype end) {
        current.fields << field;
        current.raw = text.mid(start, end - start);
        out.append(current);
        current = Record();
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            current.fields << field;
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            finish(i);
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            current.line = line;
            start = i + 1;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !current.fields.isEmpty() || start < text.size())
        finish(text.size());
    return out;
}

// Undoes the spreadsheet guard the export puts before a formula-like text.
QString unguarded(const QString& cell)
{
    const QString t = cell.trimmed();
    if (t.size() >= 2 && t.at(0) == u'\'') {
        const QChar next = t.at(1);
        if (next == u'=' || next == u'+' || next == u'-' || next == u'@' || next == u'\t' || next == u'\r')
            return t.mid(1);
    }
    return t;
}

QString shortLine(const QString& raw)
{
    const QString t = raw.trimmed();
    return t.size() > 60 ? t.left(60) : t;
}

bool readReal(const QString& text, double* out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool exportInventoryCsv(Database& database, const QString& path, QString* error, const TransferProgress& progress)
{
    QSqlQuery count(database.connection());
    const int total = count.exec(QStringLiteral("SELECT COUNT(*) FROM products WHERE is_active = 1")) && count.next()
                          ? count.value(0).toInt()
                          : 0;
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, name, category, barcode, cost_price, profit_margin, price, "
                               "stock_quantity, reorder_level FROM products WHERE is_active = 1 ORDER BY name ASC"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    CsvWriter writer(path);
    if (!writer.open()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    writer.writeTextRow({QStringLiteral("Product ID"), QStringLiteral("Product Name"), QStringLiteral("Category"),
                         QStringLiteral("Barcode"), QStringLiteral("Cost Price"), QStringLiteral("Profit %"),
                         QStringLiteral("Selling Price"), QStringLiteral("Stock Quantity"), QStringLiteral("Status")});
    int done = 0;
    while (q.next()) {
        const int stock = q.value(7).toInt();
        const InventoryStatus status = InventoryManager::calculateStatus(stock, q.value(8).toInt());
        writer.writeRow({Csv::number(q.value(0).toLongLong()), Csv::text(q.value(1).toString()),
                         Csv::text(q.value(2).toString()), Csv::text(q.value(3).toString()),
                         Csv::money(q.value(4).toLongLong()), QString::number(q.value(5).toDouble(), 'g', 6),
                         Csv::money(q.value(6).toLongLong()), Csv::number(qint64(stock)),
                         Csv::text(InventoryManager::getStatusText(status))});
        if (progress && (++done % 1000 == 0))
            progress(done, total);
    }
    if (q.lastError().isValid()) {
        writer.cancel();
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!writer.commit()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

ImportPlan parseInventoryCsv(const QString& text)
{
    ImportPlan plan;
    const QList<Record> records = readRecords(text);
    if (records.isEmpty())
        return plan;
    const bool exportLayout =
        records.first().fields.value(0).trimmed().compare(QStringLiteral("Product ID"), Qt::CaseInsensitive) == 0;
    // Positions of name, category, cost, profit, stock and barcode.
    const int pos[6] = {exportLayout ? 1 : 0, exportLayout ? 2 : 1, exportLayout ? 4 : 2,
                        exportLayout ? 5 : 3, exportLayout ? 7 : 4, exportLayout ? 3 : 5};
    const int needed = exportLayout ? 8 : 5;

    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record& rec = records.at(r);
        if (rec.raw.trimmed().isEmpty())
            continue;
        const int n = rec.line;
        auto refuse = [&](const QString& why) {
            ++plan.invalid;
            plan.details << QStringLiteral("Line %1: %2").arg(n).arg(why);
        };
        if (rec.fields.size() < needed) {
            ++plan.skipped;
            plan.details << QStringLiteral("Line %1: skipped (too few columns): %2").arg(n).arg(shortLine(rec.raw));
            continue;
        }
        const QString name = unguarded(rec.fields.at(pos[0]));
        QString category = unguarded(rec.fields.at(pos[1]));
        const QString barcode = rec.fields.size() > pos[5] ? unguarded(rec.fields.at(pos[5])) : QString();
        double cost = 0;
        double margin = 0;
        bool stockOk = false;
        const int stock = rec.fields.at(pos[4]).trimmed().toInt(&stockOk);
        if (name.isEmpty()) {
            refuse(QStringLiteral("the product name is empty"));
            continue;
        }
        if (!readReal(rec.fields.at(pos[2]), &cost)) {
            refuse(QStringLiteral("the cost price is not a number: %1").arg(rec.fields.at(pos[2]).trimmed()));
            continue;
        }
        if (!std::isfinite(cost)) {
            refuse(QStringLiteral("the cost price is not a finite number"));
            continue;
        }
        if (cost < 0) {
            refuse(QStringLiteral("the cost price is negative"));
            continue;
        }
        if (cost * 100.0 >= kMoneyLimit) {
            refuse(QStringLiteral("the cost price is beyond the money range"));
            continue;
        }
        if (!readReal(rec.fields.at(pos[3]), &margin) || !std::isfinite(margin)) {
            refuse(QStringLiteral("the profit % is not a finite number: %1").arg(rec.fields.at(pos[3]).trimmed()));
            continue;
        }
        const Money costCents = moneyFromMajor(cost);
        const double priceCents = double(costCents) * (100.0 + margin) / 100.0;
        if (priceCents < 0) {
            refuse(QStringLiteral("the selling price would be negative"));
            continue;
        }
        if (priceCents >= kMoneyLimit) {
            refuse(QStringLiteral("the selling price is beyond the money range"));
            continue;
        }
        if (!stockOk) {
            refuse(QStringLiteral("the stock quantity is not a whole number: %1").arg(rec.fields.at(pos[4]).trimmed()));
            continue;
        }
        if (stock < 0) {
            refuse(QStringLiteral("the stock quantity is negative"));
            continue;
        }
        if (category.isEmpty())
            category = QStringLiteral("Uncategorized");
        ImportLine line;
        line.line = n;
        line.product.name = name;
        line.product.category = category;
        line.product.costPrice = costCents;
        line.product.profitMargin = margin;
        line.product.price = derivedSellingPrice(costCents, margin, 0);
        line.product.stockQuantity = stock;
        line.product.barcode = barcode;
        line.product.reorderLevel = 20;
        line.product.taxRateBp = -1;
        plan.lines.append(line);
    }
    return plan;
}

ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress)
{
    ImportResult result;
    result.skipped = plan.skipped;
    result.errors = plan.invalid;
    result.details = plan.details;
    QSqlDatabase db = database.connection();
    if (!db.transaction()) {
        result.fatal = db.lastError().text();
        return result;
    }
    PreparedStatements statements(db);
    const QString categorySql = QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)");
    const QString insertSql = QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, price, "
                                             "stock_quantity, reorder_level, barcode, tax_rate_bp) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)");
    QStringList dbDetails;
    const int total = int(plan.lines.size());
    int done = 0;
    ProductRepository* repo = database.products();
    for (const ImportLine& l : plan.lines) {
        const Product& p = l.product;
        RowSavepoint row(statements);
        QString error;
        bool ok = row.isOpen();
        if (ok) {
            QSqlQuery& q = statements.run(categorySql, {p.category}, &ok);
            if (!ok)
                error = q.lastError().databaseText();
        }
        int id = 0;
        if (ok) {
            QSqlQuery& q = statements.run(insertSql,
                                          {p.name, p.category, p.costPrice, p.profitMargin, p.price, p.stockQuantity,
                                           p.reorderLevel, textOrNull(p.barcode)},
                                          &ok);
            if (ok) {
                id = q.lastInsertId().toInt();
            } else {
                const Product holder = p.barcode.isEmpty() ? Product() : repo->getProductByBarcode(p.barcode);
                error = holder.id > 0 ? QStringLiteral("barcode %1 already used by product #%2").arg(p.barcode).arg(holder.id)
                                      : q.lastError().databaseText();
            }
        }
        if (ok && p.stockQuantity != 0)
            ok = logOpeningStock(statements, id, p.name, p.stockQuantity, QStringLiteral("Imported"), adjustedBy, &error);
        if (ok && row.release()) {
            ++result.imported;
        } else {
            ++result.errors;
            dbDetails << QStringLiteral("Line %1: not imported, %2 (%3)").arg(l.line).arg(error, p.name);
        }
        if (progress && (++done % 500 == 0))
            progress(done, total);
    }
    if (!db.commit()) {
        result.fatal = db.lastError().text();
        db.rollback();
        result.errors += result.imported;
        result.imported = 0;
        return result;
    }
    result.details << dbDetails;
    if (progress)
        progress(total, total);
    return result;
}

QString importSummary(const ImportResult& result)
{
    QString text = QStringLiteral("Import complete:\n  Imported: %1\n  Skipped: %2\n  Errors: %3")
                       .arg(result.imported)
                       .arg(result.skipped)
                       .arg(result.errors);
    if (!result.details.isEmpty())
        text += QStringLiteral("\n\nDetails:\n") + result.details.mid(0, 10).join(u'\n');
    return text;
}

QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated)
{
    QString html = QStringLiteral("<html><body><h1>Inventory Report</h1><p>Generated: %1</p>"
                                  "<table border='1' cellpadding='6'><tr><th>Product</th><th>Category</th>"
                                  "<th>Price</th><th>Stock</th><th>Status</th></tr>")
                       .arg(generated.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    html.reserve(html.size() + products.size() * 120);
    for (const Product& p : products) {
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(p.name.toHtmlEscaped(), p.category.toHtmlEscaped(), formatMoney(p.price).toHtmlEscaped(),
                         QString::number(p.stockQuantity),
                         InventoryManager::getStatusText(
                             InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel)));
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

bool printInventoryReport(const QString& html, QPrinter* printer, QString* error)
{
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(printer);
    if (printer->printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error");
        return false;
    }
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo file(printer->outputFileName());
        if (!file.exists() || file.size() == 0) {
            if (error)
                *error = QStringLiteral("The PDF file %1 was not written").arg(printer->outputFileName());
            return false;
        }
    }
    return true;
}
